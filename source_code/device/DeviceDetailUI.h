// DeviceDetailUI: the details window of one device: header card, cloud
// identity, firmware version and kind, how the client reaches the device,
// its addresses and, for a hardware device, manufacturer, model and MAC
// address, which the device is asked for when the window opens. One window
// per device: opening the details again closes the earlier window. Closing
// destroys the window.
#pragma once

#include "device/DeviceWindowBase.h"

#include <json/value.h>

#include <string>

class CTextUI;

class DeviceDetailUI : public RegisteredDeviceWindow<DeviceDetailUI> {
public:
    DeviceDetailUI();

    // Checks the connection, registers, builds and shows the window.
    void init(const std::string& deviceId);

    // Fills the three rows that were loading: manufacturer and model from
    // the cloud information, the MAC address from the device's answer.
    void setDeviceInfo(const Json::Value& cloudInfo, const Json::Value& deviceAnswer);
    // The request for those facts failed: the rows of the part that could
    // not be had (manufacturer and model from the cloud, MAC from the
    // device) say so.
    void showInfoFailed(bool cloudPart, bool devicePart);
    static constexpr const wchar_t* kInfoFailedText = L"获取失败";

    CLabelUI* addInfoRow(CContainerUI* container, const std::wstring& caption, const std::wstring& value);
    CTextUI* addManufacturerRow(CContainerUI* container);

    // Fields (null until init builds the window).
    CTextUI* manufacturerValue = nullptr;
    CLabelUI* modelValue = nullptr;
    CLabelUI* macValue = nullptr;
};
