// DeviceRemoteUI: the remote-desktop window of a PC-hosted device: header
// card, name and id, how the client reaches the device and the address the
// remote-desktop client will be given; its button "开启远程" starts that
// client on the address. The address follows the channel: the device's
// local address, its internet address, or a local port of a tunnel to the
// device's remote-desktop port (asked of the engine once, then remembered
// by it). One window per device, built, registered and closed like the
// device details window.
#pragma once

#include "device/DeviceWindowBase.h"

#include <string>

class CommonMainButton;

class DeviceRemoteUI : public RegisteredDeviceWindow<DeviceRemoteUI> {
public:
    DeviceRemoteUI();

    void init(const std::string& deviceId);

    // The tunnel address asked for (empty when it could not be had).
    void setP2pAddress(const std::string& address);

    // The start button's click: the remote-desktop program the setting
    // names, started with "/v:" + this window's address. When there is no
    // address or the program cannot be started, a message box over this
    // window says so at once (naming the program and the setting that
    // chooses it).
    static void startRemoteDesktop(CommonMainButton* button);
    // Shows such a failure over `owner`; tests replace it.
    static void (*showError)(HWND owner, const std::wstring& text);

    CLabelUI* addInfoRow(CContainerUI* container, const std::wstring& caption, const std::wstring& value);

    // Fields (null until init builds the window).
    CommonMainButton* startButton = nullptr;
    // The value of "P2P远程地址:" while an address is asked for.
    CLabelUI* addressValue = nullptr;
    // The address this window's button starts the client with ("" until
    // one is known).
    std::string address;
};
