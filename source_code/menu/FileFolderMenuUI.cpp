/*
 * Builds the rows of the file and folder menu for a device, a tree node, a blank area of a browse
 * view, or a selection, then pops it up. Each show method first calls beginRows, then writes the
 * FileMenuState members the row handlers read, adds rows according to device type, root and system
 * label, and pops up last. Hovering a row closes or opens the view and sort submenus, which are
 * placed beside this menu. The transfer list row is kept so its badge can be updated while the
 * menu is open, and is forgotten when the menu hides.
 */
#include "menu/FileFolderMenuUI.h"
#include "engine/Clipboard.h"

#include "browse/BrowseItems.h"
#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "engine/HttpResult.h"
#include "engine/ProcessHelper.h"
#include "menu/MenuFamily.h"
#include "menu/MenuRows.h"
#include "menu/SortViewMenus.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/ItemJson.h"

#include <climits>

namespace {

// Hardware devices use label "0" as their root and PC-hosted ones the empty path, so on hardware a
// place of L"0" gets no tree menu and only the 查看 row in a blank area.
bool isRoot(const std::string& deviceId, const std::wstring& location)
{
    return IsPcHostedDevice(deviceId) ? location.empty() : location == L"0";
}

// A label type as the device sent it, a number or decimal text; whatever
// else it sent (or an item that is no object) reads as no system type.
int labelTypeOf(const Json::Value& item)
{
    // Values outside int, such as 5000000000, become -1 instead of being truncated into some other
    // type number.
    const std::int64_t type = ItemInt64(item, "type");
    return type < INT_MIN || type > INT_MAX ? -1 : static_cast<int>(type);
}

bool isMediaName(const Json::Value& item)
{
    // Only music and movie names count. This gates the 复制播放链接 row for PC-hosted selections.
    const int kind = MediaKindOf(Utf8ToWide(JsonText(item, "name")));
    return kind == MEDIA_TYPE_MUSIC || kind == MEDIA_TYPE_MOVIE;
}

void closeSubmenusOnEnter(void*) { FileFolderMenuUI::getInstance()->closeSubmenus(); }
void openViewOnEnter(void* row) { FileFolderMenuUI::getInstance()->openViewSubmenu(static_cast<CommonMenuButton*>(row)); }
void openSortOnEnter(void* row) { FileFolderMenuUI::getInstance()->openSortSubmenu(static_cast<CommonMenuButton*>(row)); }

}  // namespace

// A file list put on the clipboard by the system is checked first, then the client's JSON item
// list. Either one shows the paste row; the parsed JSON itself is discarded.
bool clipboardHasPasteable()
{
    SystemClipboard& clipboard = MenuFamily::context().clipboard;
    if (!ReadClipboardFiles(clipboard).empty()) return true;
    Json::Value parsed;
    return ReadClipboardJson(clipboard, parsed);
}

FileFolderMenuUI* FileFolderMenuUI::getInstance()
{
    // Created on the first call and never deleted, so the handlers and the submenu hooks all reach
    // the same menu.
    static FileFolderMenuUI* menu = new FileFolderMenuUI();
    return menu;
}

// The row is its own enter context, so the submenu hooks know which row to place the submenu
// beside. Rows with a null onClick (查看, 排序) work only through hovering, and only they show the
// more icon.
CommonMenuButton* FileFolderMenuUI::addRow(const wchar_t* text, void (*onClick)(void*), Enter enter)
{
    CommonMenuButton* row = newMenuRow(text, onClick);
    row->onMouseEnterContext = row;
    switch (enter) {
    case Enter::Nothing: break;
    case Enter::CloseSubmenus: row->onMouseEnter = &closeSubmenusOnEnter; break;
    case Enter::ViewSubmenu: row->onMouseEnter = &openViewOnEnter; break;
    case Enter::SortSubmenu: row->onMouseEnter = &openSortOnEnter; break;
    }
    if (enter == Enter::ViewSubmenu || enter == Enter::SortSubmenu) cellOf(row->moreIcon)->SetVisible(true);
    addItem(row);
    return row;
}

// Resets only the transfer row and the pane before the rows are cleared, so a new menu neither
// badges an old row nor sorts an old view. The other state members are written by each show
// method.
void FileFolderMenuUI::beginRows()
{
    transferListRow = nullptr;
    pane = nullptr;
    clear();
}

// ----- device menus -----

void FileFolderMenuUI::showDeviceMenu(std::int32_t menuKind, const std::string& device)
{
    beginRows();
    kind = menuKind;
    deviceId = device;
    CommonMenuButton* backup = addRow(L"自动备份设置", &onBackupSettings, Enter::Nothing);
    cellOf(backup->backupIcon)->SetVisible(true);
    addSeparator();
    // Remembered only here, in the device menus, so showTransferCount badges nothing in the other
    // menus.
    transferListRow = addRow(L"传输列表", &onTransferList, Enter::Nothing);
    addSeparator();
    if (IsPcHostedDevice(device)) {
        addRow(L"远程桌面", &onRemoteDesktop, Enter::Nothing);
        addSeparator();
    }
    addRow(L"设备详细信息", &onDeviceDetails, Enter::Nothing);
    popup(-1, -1);
}

void FileFolderMenuUI::showForTreeDevice(const std::string& device) { showDeviceMenu(MENU_KIND_TREE_DEVICE, device); }

void FileFolderMenuUI::showForHomeDevice(const std::string& device) { showDeviceMenu(MENU_KIND_HOME_DEVICE, device); }

// ----- tree node -----

void FileFolderMenuUI::showForTreeNode(const std::string& device, const std::wstring& place, const Json::Value& json,
                                       bool expanded)
{
    // A device's root node gets no menu at all.
    if (isRoot(device, place)) return;
    beginRows();
    deviceId = device;
    node = json;
    kind = MENU_KIND_TREE_NODE;
    location = place;
    const bool pc = IsPcHostedDevice(device);
    const Enter close = Enter::CloseSubmenus;
    if (expanded)
        addRow(L"收起", &onCollapse, Enter::Nothing);
    else
        addRow(L"展开", &onExpand, Enter::Nothing);
    addRow(L"上传", &onUpload, close);
    addRow(L"下载", &onDownload, close);
    addSeparator();
    addRow(L"转存到其他设备", &onTransfer, close);
    addRow(L"复制", &onCopy, close);
    // Cut is withheld from a hardware system label, while copy stays; copyToClipboard still
    // refuses labels 1 and 2.
    if (pc || !isSystemLabel()) addRow(L"剪切", &onCut, close);
    if (clipboardHasPasteable()) addRow(L"粘贴", &onPaste, close);
    addSeparator();
    if (!pc) addRow(L"在这里删除", &onDeleteHere, close);
    addRow(L"彻底删除", &onDeletePermanently, close);
    addSeparator();
    addRow(L"详细信息", &onDetails, close);
    popup(-1, -1);
}

// ----- browse views -----

void FileFolderMenuUI::beginViewMenu(std::int32_t menuKind, const std::string& device, const std::wstring& place,
                                     bool fileView, BrowsePane* view)
{
    // The device is selected in the main window before its state is written.
    MenuFamily::context().mainWindow.selectDevice(device, true);
    beginRows();
    pane = view;
    kind = menuKind;
    deviceId = device;
    location = place;
    isFileView = fileView;
}

void FileFolderMenuUI::showForBlankArea(const std::string& device, const std::wstring& place, bool fileView,
                                        BrowsePane* view)
{
    beginViewMenu(MENU_KIND_BLANK_AREA, device, place, fileView, view);
    const Enter close = Enter::CloseSubmenus;
    const bool root = isRoot(device, place);
    addRow(L"查看", nullptr, Enter::ViewSubmenu);
    if (!root) {
        addRow(L"上传", &onUpload, close);
        addRow(L"排序", nullptr, Enter::SortSubmenu);
        if (clipboardHasPasteable()) {
            addSeparator();
            addRow(L"粘贴", &onPaste, close);
        }
        addFolderRows();
    }
    popup(-1, -1);
}

void FileFolderMenuUI::addFolderRows()
{
    addSeparator();
    addRow(L"新建目录", &onNewFolder, Enter::CloseSubmenus);
    addSeparator();
    addRow(L"刷新", &onRefresh, Enter::CloseSubmenus);
}

void FileFolderMenuUI::showForSelection(const std::string& device, const std::wstring& place,
                                        const std::list<Json::Value>& selected, bool fileView, BrowsePane* view)
{
    beginViewMenu(MENU_KIND_SELECTION, device, place, fileView, view);
    // Copied so the actions keep the selection after the view changes.
    items = selected;
    const Enter close = Enter::CloseSubmenus;
    const bool root = isRoot(device, place);
    const bool pc = IsPcHostedDevice(device);
    const bool one = items.size() == 1;
    const bool systemLabel = isSystemLabel();

    if (one) addRow(L"打开", &onOpen, close);
    if (!root) {
        addRow(L"上传", &onUpload, close);
        addRow(L"下载", &onDownload, close);
        addSeparator();
        addRow(L"转存到其他设备", &onTransfer, close);
        addRow(L"复制", &onCopy, close);
        if (pc) addRow(L"剪切", &onCut, close);
    }
    // Cut appears at most once. For PC-hosted devices it appears only below the root (row 698).
    // For hardware it needs a non-system label and appears even at the root, where a separator
    // stands in for the skipped rows above.
    if (!pc && !systemLabel) {
        if (root) addSeparator();
        addRow(L"剪切", &onCut, close);
    }
    if (!root) {
        if (clipboardHasPasteable()) addRow(L"粘贴", &onPaste, close);
        addSeparator();
        // Renaming takes exactly one item that is not a hardware system label.
        if (one && (pc || !systemLabel)) addRow(L"重命名", &onRename, close);
        if (!pc) addRow(L"在这里删除", &onDeleteHere, close);
        addRow(L"彻底删除", &onDeletePermanently, close);
        if (one) {
            addRow(L"详细信息", &onDetails, close);
            if (pc && isMediaName(items.front())) addRow(L"复制播放链接", &onCopyPlayLink, close);
        }
    }
    // 查看 is always offered; sort and folder rows only below the root.
    addSpacedSeparator();
    addRow(L"查看", nullptr, Enter::ViewSubmenu);
    if (!root) {
        addRow(L"排序", nullptr, Enter::SortSubmenu);
        addFolderRows();
    }
    popup(-1, -1);
}

// PC-hosted devices never have system labels. Only the tree node or the first selected item of a
// label view is checked; a file view and the other kinds pass -1.
bool FileFolderMenuUI::isSystemLabel() const
{
    if (IsPcHostedDevice(deviceId)) return false;
    int type = -1;
    if (kind == MENU_KIND_TREE_NODE)
        type = labelTypeOf(node);
    else if (kind == MENU_KIND_SELECTION && !isFileView && !items.empty())
        type = labelTypeOf(items.front());
    return isSystemLabelType(type, false);
}

// ----- transfer count, submenus, hiding -----

void FileFolderMenuUI::showTransferCount(const std::string& device, std::int64_t unfinished)
{
    // Counts are ignored for other devices, and after the row is forgotten on hide or by
    // beginRows.
    if (transferListRow && device == deviceId) transferListRow->setBadgeCount(unfinished);
}

void FileFolderMenuUI::closeSubmenus()
{
    // This menu is the one on top again (`shown` is cleared while a submenu
    // is, so that only the submenu's close takes both away).
    hideMenuWindow(*ViewMenuUI::getInstance());
    hideMenuWindow(*SortMenuUI::getInstance());
    shown = true;
}

// For example, with a desktop width of 1920, a menu at x 1700 and a width of 200: 1700+402 = 2102
// exceeds 1920, so x = 1700-202 = 1498, at the hovered row's top.
POINT FileFolderMenuUI::submenuOrigin(CommonMenuButton* row) const
{
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    const int desktopWidth = desktop.right - desktop.left;
    // The submenu is taken to be as wide as this menu.
    int x = position.x + width + 2;
    if (position.x + 2 * width + 2 > desktopWidth) x = position.x - width - 2;
    // A desktop narrower than two menus: the submenu covers this menu
    // rather than leave the screen.
    if (x < 0) x = 0;
    return MakePoint(x, getItemTop(row));
}

void FileFolderMenuUI::openViewSubmenu(CommonMenuButton* row)
{
    // The other submenu is hidden first so only one is open. The view menu's deviceId is set
    // before it pops up.
    shown = false;
    hideMenuWindow(*SortMenuUI::getInstance());
    ViewMenuUI::deviceId = deviceId;
    const POINT at = submenuOrigin(row);
    ViewMenuUI::getInstance()->popup(at.x, at.y);
}

void FileFolderMenuUI::openSortSubmenu(CommonMenuButton* row)
{
    // The file or label version of the sort menu is chosen by isFileView and given the view the
    // menu was opened for.
    shown = false;
    hideMenuWindow(*ViewMenuUI::getInstance());
    const POINT at = submenuOrigin(row);
    if (isFileView)
        SortMenuUI::getInstance()->showForFileView(at.x, at.y, pane);
    else
        SortMenuUI::getInstance()->showForLabelView(at.x, at.y, pane);
}

// Called by the row handlers before the action runs.
void FileFolderMenuUI::hideMenu() { hideMenuWindow(*this); }

// Forgets the row so a count that arrives after hiding touches nothing.
void FileFolderMenuUI::OnMenuHidden() { transferListRow = nullptr; }
