// DeviceWindowBase: what the device details window and the remote-desktop
// window share: the copies of the device's cloud entry and connection record
// they are built from, the title bar, the device's header card, separators,
// caption/value rows by the caller's sizes, and the end of a window object
// once its native window is gone.
//
// DeviceWindowRegistry: the one-window-per-device registry of such a window
// class. Registering a device's new window asks its earlier window to close.
//
// RegisteredDeviceWindow<W>: a window class W with its own registry: the
// menu's way of opening one, the look-up of a device's window, and the
// close paths, each of which takes the window out of the registry.
#pragma once

#include "engine/DeviceConnection.h"
#include "ui/base/TwoWayMap.h"
#include "ui/base/WindowBaseUI.h"

#include <json/value.h>

#include <mutex>
#include <string>
#include <vector>

class HomeDeviceItem;

// Sizes of one caption/value row and the gap below it.
struct DeviceInfoRowSizes {
    int rowHeight;
    int captionWidth;
    int gap;
};

// The device as a window is built from it: copies taken once.
struct DeviceWindowInputs {
    Json::Value cloud;  // the device-list entry (an empty object when none)
    DeviceConnection connection;  // the default record when the device has none
};

// A member of a device's or the cloud's answer as text: a string as it is
// (UTF-8), a number or boolean written out; empty when absent, null, or an
// object or array, or when `v` is no object.
std::wstring DeviceValueText(const Json::Value& v, const char* name);

// The first usable channel of the record (1..6, in ascending order), 0 when
// none is usable.
int FirstUsableChannel(const DeviceConnection& connection);

class DeviceWindowBase : public WindowBaseUI {
public:
    CLabelUI* titleLabel = nullptr;
    CControlUI* titleIcon = nullptr;
    HomeDeviceItem* card = nullptr;
    // The caption and value controls of the rows, in order.
    std::vector<CLabelUI*> infoCaptions;
    std::vector<CLabelUI*> infoValues;

    void OnFinalMessage(HWND hWnd) override;

protected:
    DeviceWindowBase();

    static DeviceWindowInputs readInputs(const std::string& deviceId);

    // The error toast of a device that is not connected; false then.
    static bool checkConnected(const std::string& deviceId);

    // The window's frame of that size titled windowTitle, with the title bar
    // (barTitle, onClose), the device's card and a separator; returns the
    // layout the window's rows go into (null when the skin has none).
    CContainerUI* buildFrame(const wchar_t* windowTitle, int width, int height, const wchar_t* barTitle,
                             void (*onClose)(void*), const DeviceWindowInputs& inputs);
    // The title bar; its close button runs onClose with the window as
    // context (a WindowBaseUI*).
    void buildTitleBar(CContainerUI* layout, const wchar_t* title, void (*onClose)(void*));
    void addHeaderCard(CContainerUI* layout, const DeviceWindowInputs& inputs);
    // A 1-pixel line and a 17-pixel gap.
    void addSeparator(CContainerUI* layout);
    CLabelUI* addInfoRow(CContainerUI* container, const std::wstring& caption, const std::wstring& value,
                         const DeviceInfoRowSizes& sizes);
    // Shown in the normal state, not brought to the front.
    void showNormal();

    // The copy of getDpiScaleIndex() taken at construction.
    const int m_dpiIndex;
};

template <class W>
class DeviceWindowRegistry {
public:
    W* find(const std::string& deviceId)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        W* window = nullptr;
        return m_map.findValue(deviceId, window) ? window : nullptr;
    }

    // The earlier window of the device (if any) is asked to close and leaves
    // the registry; `window` takes its place.
    void replace(const std::string& deviceId, W* window)
    {
        W* earlier = nullptr;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_map.findValue(deviceId, earlier)) m_map.eraseByKey(deviceId);
            m_map.insert(deviceId, window);
        }
        // Closed outside the lock: its close comes back to erase (nothing
        // left by then).
        if (earlier) earlier->Close(1);
    }

    void erase(W* window)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_map.eraseByValue(window);
    }

    std::size_t size()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_map.size();
    }

    std::vector<W*> windows()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        std::vector<W*> out;
        for (const auto& [window, id] : m_map.reverse) out.push_back(window);
        return out;
    }

private:
    // Guards m_map; never held while a window closes.
    std::mutex m_mutex;
    TwoWayMap<std::string, W*> m_map;
};

template <class W>
class RegisteredDeviceWindow : public DeviceWindowBase {
public:
    static inline DeviceWindowRegistry<W> registry;

    // A new window for the device (what the menu's row does): W::init
    // either builds it or, for a device that is not connected, shows only
    // the error toast; such a window object is not kept.
    static void open(const std::string& deviceId)
    {
        W* window = new W();
        window->init(deviceId);
        if (!window->GetHWND()) delete window;
    }

    // The window registered for the device, or null.
    static W* findWindow(const std::string& deviceId) { return registry.find(deviceId); }

    // The title bar's close button (context: the window).
    static void onCloseClicked(void* context)
    {
        W* window = static_cast<W*>(static_cast<WindowBaseUI*>(context));
        registry.erase(window);
        window->Close(1);
    }

    // A close by the system (Alt+F4, the taskbar) proceeds.
    bool OnCloseQuery() override
    {
        registry.erase(static_cast<W*>(this));
        return false;
    }

    void OnFinalMessage(HWND hWnd) override
    {
        registry.erase(static_cast<W*>(this));
        DeviceWindowBase::OnFinalMessage(hWnd);
    }

protected:
    // Registers the window for the device after the connection check;
    // false (after the toast) when the device is not connected.
    bool registerConnected(const std::string& deviceId)
    {
        if (!checkConnected(deviceId)) return false;
        registry.replace(deviceId, static_cast<W*>(this));
        return true;
    }
};
