// The browse views (the folder/label pane and the file pane) as the main
// window's commands use them: their selections and the few actions the
// shortcuts start there. The browse views register these when they are
// built; until then both panes read as empty and the actions do nothing.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

struct BrowseSelectionReaders {
    // JSON array of the selected items of the live folder/label pane.
    Json::Value (*labels)() = nullptr;
    // JSON array of the selected items of the live file pane.
    Json::Value (*files)() = nullptr;
    // Whether a label is a system label by its "type" (strict: 2 to 8 or
    // 31 to 34; otherwise any type above 1).
    bool (*isSystemLabel)(const std::string& labelId, bool strict) = nullptr;
    // Inline renaming of one item of the folder/label pane / file pane.
    void (*startLabelRename)(const std::string& itemId) = nullptr;
    void (*startFileRename)(const std::string& itemId) = nullptr;
    // Re-list both panes at the current place (F5).
    void (*refreshLabels)() = nullptr;
    void (*refreshFiles)() = nullptr;
    // Opens the one selected label or folder exactly as a double click does.
    void (*openFolder)() = nullptr;
    // Ctrl+A in the folder/label pane / file pane.
    void (*selectAllLabels)() = nullptr;
    void (*selectAllFiles)() = nullptr;
};
void SetBrowseSelectionReaders(const BrowseSelectionReaders& readers);
// Arrays always (empty when nothing is selected or no pane exists).
Json::Value SelectedLabels();
Json::Value SelectedFiles();
BrowseSelectionReaders GetBrowseSelectionReaders();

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
