// DevicesTreeUI: the device pane of the main window, a tree with the root
// "我的设备" and one row per bound device, greyed while the device is not
// connected. The root goes home; a device that is not connected says so.
#pragma once

#include "ui/base/TwoWayMap.h"
#include "ui/common/CommonTreeUI.h"

#include <json/value.h>

#include <string>

class DevicesTreeUI : public CommonTreeUI {
public:
    static DevicesTreeUI* getInstance();

    CommonTreeItem* root = nullptr;
    TwoWayMap<std::string, CommonTreeItem*> devices;

    void addDevice(const Json::Value& device);
    void removeDevice(const std::string& deviceId);
    void setDeviceOnline(const std::string& deviceId, bool online);
    void refreshAvatar(const std::string& deviceId);
    void selectDevice(const std::string& deviceId, bool expand);
    // The root row selected and expanded.
    void selectRoot();
    // The navigator's loading look, then a navigation request: a hardware
    // device takes the ids as parent label and label, a PC-hosted one as
    // parent path and path.
    static void postNavigateRequest(const std::string& deviceId, const std::wstring& firstId,
                                    const std::wstring& secondId);
    // Lists a device's root in the folder/label pane and the file pane, by
    // name (the stored sort is not read).
    static void postDeviceRootListings(const std::string& deviceId);
    // A connected device's root from its tree row.
    static void openTreeDeviceRoot(const std::string& deviceId);
    CommonTreeItem* itemOf(const std::string& deviceId) const;

    // A device row opens the device menu.
    void OnRightClick() override;
    void OnItemClick(CommonTreeItem* item) override;
    void OnItemExpand(CommonTreeItem* item) override {}
    void OnItemMouseEnter(CommonTreeItem* item) override {}

private:
    DevicesTreeUI();
};
