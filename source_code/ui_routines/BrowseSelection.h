// The rules the main window's commands share on the browse views'
// selections (which they read through the BrowseHost of their context).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// The id an action passes for an item: the decimal "label_id" or "file_id"
// of a hardware item, the reduced path of a PC-hosted one. False when the
// item has no usable id.
bool BrowseItemId(const std::string& deviceId, const Json::Value& item, bool isFile, std::string& out);

// F5 on the home page asks for the device list at most once per 4 seconds:
// true (and `last` := now) when a request is due. A clock that went back
// counts as due, so a changed clock never blocks the refresh.
bool HomeRefreshDue(std::int64_t nowSeconds, std::int64_t& lastSeconds);

struct BrowseLocation;

// Whether the place is a device's root (a hardware device's label "0", a
// PC-hosted device's empty path). The root's menu offers only 打开 and, for
// a hardware device's labels that are no system labels, 剪切; the keys there
// do no more.
bool AtDeviceRoot(const BrowseLocation& here);
// Whether a cut of these root items is offered: a hardware device, at least
// one item, and none of them a system label by its "type".
bool RootCutAllowed(const std::string& deviceId, const Json::Value& labels);

// What a copy or cut of the current selection puts on the clipboard.
struct CopyListOutcome {
    bool write = false;     // false: nothing is written
    Json::Value list;       // the client's item list (when write)
    const wchar_t* refusal = nullptr;  // error toast when refused
};
CopyListOutcome BuildCopyList(const BrowseLocation& here, const Json::Value& labels, const Json::Value& files,
                              bool isCopy);
