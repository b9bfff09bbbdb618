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
    CommonTreeItem* itemOf(const std::string& deviceId) const;

    void OnItemClick(CommonTreeItem* item) override;
    void OnItemExpand(CommonTreeItem* item) override {}
    void OnItemMouseEnter(CommonTreeItem* item) override {}

private:
    DevicesTreeUI();
};
