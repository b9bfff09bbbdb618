// The device cards' host as the shell serves it: the engine's name of a
// device and the store's picture of it, the main window's devices tree and
// the save window's destinations following a card's state, the device's
// queues woken when a card shows it online, and the menus' device menu.
#pragma once

#include "ui/common/DeviceCardHost.h"

class DBHelper;
class MainWindowHost;
class MenuHost;
class ProcessHelper;

class ShellDeviceCards final : public DeviceCardHost {
public:
    ShellDeviceCards(ProcessHelper& engine, DBHelper& store, MainWindowHost& mainWindow, MenuHost& menus)
        : engine_(engine), store_(store), mainWindow_(mainWindow), menus_(menus)
    {
    }

    std::wstring deviceName(const std::string& deviceId) override;
    bool deviceThumbnail(const std::string& deviceId, std::wstring& path) override;
    void deviceShown(const std::string& deviceId, bool online) override;
    void showDeviceMenu(const std::string& deviceId) override;

private:
    ProcessHelper& engine_;
    DBHelper& store_;
    MainWindowHost& mainWindow_;
    MenuHost& menus_;
};
