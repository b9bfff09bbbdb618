// DeviceCardHost: what a device card (HomeDeviceItem) asks of the program
// around it. The home page, the backup windows and the device windows hand
// their cards the one the shell implements (WindowContext::deviceCards); a
// test may hand a card a fake.
#pragma once

#include <string>

class DeviceCardHost {
public:
    virtual ~DeviceCardHost() = default;

    // The device's name as the client shows it.
    virtual std::wstring deviceName(const std::string& deviceId) = 0;
    // The picture kept for the device; false: none.
    virtual bool deviceThumbnail(const std::string& deviceId, std::wstring& path) = 0;
    // A card of the device now shows it online (true) or not (connecting,
    // offline, timed out, failed). The main window's tree and the save
    // window's destinations follow it; a device shown online has its upload
    // queues and automatic backups woken.
    virtual void deviceShown(const std::string& deviceId, bool online) = 0;
    // The device menu of a card (its right click).
    virtual void showDeviceMenu(const std::string& deviceId) = 0;
};
