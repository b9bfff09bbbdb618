// HomeDeviceItem: one device card of the home page (also the device header
// of other windows): picture, name, and either the connection state or the
// storage use. Showing it online wakes the device's upload queues and its
// automatic backups.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"
#include "ui/base/ButtonBaseUI.h"

#include <json/value.h>

#include <cstdint>
#include <string>

class CommonProfileIcon;

class HomeDeviceItem : public ButtonBaseUI {
public:
    HomeDeviceItem();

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
    // Told of every connection-state change of a card (online true only for
    // the online state); the save window's tree follows the devices so.
    static void (*connectionObserver)(const std::string& faccid, bool online);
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
    void setInactive(const wchar_t* text, DWORD textColor, bool spinner, bool greyName);
};
