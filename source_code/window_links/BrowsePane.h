// One browse view as the windows above the views act on it: the file and
// folder menu and its sort submenu on the view they were opened for, the
// view menu on the views the main window hands out for its arrangement.
// The browse views implement it; the menus know no view class.
#pragma once

#include <json/value.h>

#include <string>

// The three browse views: the file pane, the folder/label pane, the
// device-root view.
enum class BrowseKind { Files, Labels, Root };

class BrowsePane {
public:
    virtual BrowseKind paneKind() const = 0;
    // The device whose places the view lists from now on.
    virtual void setDeviceId(const std::string& deviceId) = 0;

    virtual void showWaiting() = 0;
    // Tiles or the table by the view's setting.
    virtual void showByMode() = 0;
    // The navigator's place listed again, waiting first.
    virtual void refresh() = 0;
    virtual std::wstring getSearchKeyword() const = 0;
    // Empties the search box of the views of this kind (the live and the
    // stacked one); the device-root view has none.
    virtual void clearSearch() = 0;
    // Remembers the place of a listing posted for the view: its answer is
    // shown even before the navigator is there.
    virtual void expectListing(const std::string& device, const std::string& label, const std::wstring& place) = 0;
    // The inline rename of a listed item (no effect for an unknown id).
    virtual void startRename(const std::wstring& id) = 0;
    // Opens a file of the device as a double click on it does (the file
    // pane; other views list no files).
    virtual void openFile(const std::string& deviceId, const Json::Value& item) {}

    // The folder/label pane's rules for one of its labels (an unlisted one:
    // the navigator's place); other views have no system labels and allow
    // new folders.
    virtual bool isSystemLabel(const std::string& label, bool strict) const { return false; }
    virtual bool canCreateFolder(const std::string& label) const { return true; }
    // Where an upload from the view goes: the folder/label pane's one
    // selected item, or its place with no selection; false when the
    // selection names no listed item (and in other views).
    virtual bool getTargetFolder(std::string& deviceOut, std::wstring& locationOut) const { return false; }
    // The shared folder a PC-hosted device's breadcrumbs start at, as the
    // folder/label pane keeps it (empty elsewhere).
    virtual std::wstring topPath() const { return {}; }
    virtual void setTopPath(const std::wstring& path) {}

protected:
    ~BrowsePane() = default;
};
