// HomeDeviceItem: one device card of the home page (also the device header
// of other windows): picture, name, and either the connection state or the
// storage use. It reaches the program around it through the DeviceCardHost
// it is made with: showing it online wakes the device's upload queues and
// its automatic backups there.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"
#include "ui/base/ButtonBaseUI.h"
#include "ui/common/DeviceCardHost.h"

#include <json/value.h>

#include <cstdint>
#include <string>

class CommonProfileIcon;

class HomeDeviceItem : public ButtonBaseUI {
public:
    explicit HomeDeviceItem(DeviceCardHost& host);

    CommonProfileIcon* icon = nullptr;
    CLabelUI* nameLabel = nullptr;
    CLabelUI* storageLabel = nullptr;
    CHorizontalLayoutUI* barTrack = nullptr;
    CHorizontalLayoutUI* barFill = nullptr;
    CVerticalLayoutUI* storagePanel = nullptr;
    CControlUI* spinnerColumn = nullptr;
    CLabelUI* statusLabel = nullptr;
    CHorizontalLayoutUI* statusRow = nullptr;
    int barFullWidth = 0;
    void (*onOpen)(const std::string& faccid) = nullptr;
    Json::Value device;

    void buildCard();
    void setDevice(const Json::Value& device);
    void setIcon(const std::wstring& path);
    void setStorageUsage(std::uint64_t used, std::uint64_t total);
    void setConnecting();
    void setOffline();
    void setTimeout();
    void setError(const std::wstring& text);
    void setOnline();

    std::string faccid() const;
    bool isOnline() const;

    void PaintNormal() override;
    void PaintHover() override;
    void PaintPressed() override;
    void PaintDisabled() override;
    void OnDoubleClick() override;
    // The device menu, whatever the card's state.
    void OnRightClick() override;

    // Sizes by DPI index 1..9.
    static SIZE tileSize(int dpiIndex);

private:
    DeviceCardHost& host_;
    void setInactive(const wchar_t* text, DWORD textColor, bool spinner, bool greyName);
};
