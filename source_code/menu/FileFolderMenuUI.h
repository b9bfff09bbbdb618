// FileFolderMenuUI: the one context menu of the file side. It serves a
// device row of the device tree, a device card of the home page, a label or
// folder row of the device tree, a blank area of a browse view and the
// selected items of a browse view, each with its own rows. Moving onto
// "查看" or "排序" opens the view or sort submenu beside it. What a row does
// is in FileFolderActions; the handlers here hide the menu and hand the
// action what the last builder wrote.
#pragma once

#include "menu/FileFolderActions.h"
#include "ui/common/CommonMenuUI.h"

#include <json/value.h>

#include <cstdint>
#include <list>
#include <string>

// What the menu's builders write (FileMenuState) is the menu's own: the
// menu built last (MENU_KIND_*, 0 before the first), the tree node's JSON
// (tree-node menu), the place it acts in (the tree node's own, or the browse
// view's current one), whether the blank-area or selection menu was opened
// in the file pane, the selected items' JSON as the view passed them and
// the view the blank-area or selection menu was opened for.
class FileFolderMenuUI : public CommonMenuUI, public FileMenuState {
public:
    // Made on first use (the process entry makes it at start-up).
    static FileFolderMenuUI* getInstance();

    // The "传输列表" row while a device menu shows it; null otherwise.
    CommonMenuButton* transferListRow = nullptr;

    // A builder writes only the members of its kind and shows the menu at
    // the cursor.
    void showForTreeDevice(const std::string& deviceId);
    void showForHomeDevice(const std::string& deviceId);
    // Nothing at all happens for a device root.
    void showForTreeNode(const std::string& deviceId, const std::wstring& location, const Json::Value& node,
                         bool expanded);
    // `view`: the browse view the menu is opened for (its rows act on it).
    void showForBlankArea(const std::string& deviceId, const std::wstring& location, bool isFileView,
                          BrowsePane* view = nullptr);
    void showForSelection(const std::string& deviceId, const std::wstring& location,
                          const std::list<Json::Value>& items, bool isFileView, BrowsePane* view = nullptr);

    // Whether the menu acts on a system label of a hardware device: the
    // tree node, or the first item of a selection in the folder/label pane.
    bool isSystemLabel() const;

    // The unfinished transfers of a device were counted: the "传输列表" row
    // of that device's menu shows the number (0 hides it).
    void showTransferCount(const std::string& deviceId, std::int64_t unfinished);

    // Hides the view and sort submenus and takes the focus back.
    void closeSubmenus();
    // Opens the submenu beside `row` (mouse entering "查看" / "排序").
    void openViewSubmenu(CommonMenuButton* row);
    void openSortSubmenu(CommonMenuButton* row);
    // Where a submenu opens beside `row`: to the right of this menu, or to
    // its left when it would not fit on the desktop.
    POINT submenuOrigin(CommonMenuButton* row) const;

    // Hides the menu as a row does (the focus-loss hook does not run).
    void hideMenu();

    // What the last builder wrote, as the actions take it.
    FileMenuState state() const;
    // 复制 / 剪切 and 转存到其他设备 on what the menu shows.
    void copyToClipboard(bool isCut);
    void transferToDevice();
    // The pick dialog's answer of 上传.
    static void onUploadPicked(const std::list<std::wstring>& paths);

    // Row handlers (the context is ignored).
    static void onOpen(void* context);
    static void onExpand(void* context);
    static void onCollapse(void* context);
    static void onUpload(void* context);
    static void onDownload(void* context);
    static void onTransfer(void* context);
    static void onCopy(void* context);
    static void onCut(void* context);
    static void onPaste(void* context);
    static void onRename(void* context);
    static void onDeleteHere(void* context);
    static void onDeletePermanently(void* context);
    static void onDetails(void* context);
    static void onCopyPlayLink(void* context);
    static void onRefresh(void* context);
    static void onNewFolder(void* context);
    static void onBackupSettings(void* context);
    static void onTransferList(void* context);
    static void onRemoteDesktop(void* context);
    static void onDeviceDetails(void* context);

    void OnMenuHidden() override;

private:
    FileFolderMenuUI() = default;

    enum class Enter { Nothing, CloseSubmenus, ViewSubmenu, SortSubmenu };
    CommonMenuButton* addRow(const wchar_t* text, void (*onClick)(void*), Enter enter);
    // Steps shared by the builders: rows cleared, and the popup at the
    // cursor.
    void beginRows();
    void showDeviceMenu(std::int32_t kind, const std::string& deviceId);
    // The start of a browse view's menu: the view's device selected in the
    // main window, rows cleared, and what the menu is for remembered.
    void beginViewMenu(std::int32_t kind, const std::string& device, const std::wstring& place, bool fileView,
                       BrowsePane* view);
    // The rows that end a browse view's menu: 新建目录 and 刷新.
    void addFolderRows();
};

// Whether the clipboard holds something to paste: local files, or any text
// that parses as JSON.
bool clipboardHasPasteable();
