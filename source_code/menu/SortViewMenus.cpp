/*
 * Builds the sort and view submenus from the stored browse settings each time they open. On a
 * choice, the code writes the setting back and makes the panes follow. Each row's click context is
 * the row itself, and comparing it with the group's remembered checked row tells a real change
 * from a re-pick. Whether a row is chosen or the submenu is hidden, the file and folder menu is
 * hidden with it. arrangeFor and applyListLook decide from a place whether the device-root view
 * alone is shown or the folder/label and file panes are shown.
 */
#include "menu/SortViewMenus.h"

#include "engine/DeviceConnection.h"
#include "store/DBHelper.h"
#include "menu/MenuFamily.h"
#include "menu/FileFolderMenuUI.h"
#include "menu/MenuRows.h"
#include "platform/ui/UIWin32.h"
#include "ui/common/CommonWindowButtons.h"

// popup tests this to leave out the mode rows on a PC-hosted device.
std::string ViewMenuUI::deviceId;

namespace {

// A row with its check-mark shown, checked or not.
CommonMenuButton* addCheckRow(CommonMenuUI& menu, const wchar_t* text, void (*onClick)(void*), bool checked)
{
    CommonMenuButton* row = newMenuRow(text, onClick);
    row->checkMark->SetVisible(true);
    row->checkMark->setChecked(checked);
    menu.addItem(row);
    return row;
}

void moveCheck(CommonMenuButton*& checked, CommonMenuButton* row)
{
    // The old row of the group, if there is one, is unchecked before the new one is checked, so
    // the group's pointer and its marks agree.
    if (checked) checked->checkMark->setChecked(false);
    row->checkMark->setChecked(true);
    checked = row;
}

// The pane of a kind the main window's layout shows.
BrowsePane* shownPane(BrowseKind kind) { return MenuFamily::context().mainWindow.pane(kind); }

// A row of either submenu was chosen: both menus go.
void hideWithFileMenu(CommonMenuUI& submenu)
{
    // Both menus go through hideMenuWindow, so neither one's focus-loss hook runs.
    hideMenuWindow(*FileFolderMenuUI::getInstance());
    hideMenuWindow(submenu);
}

}  // namespace

// ----- both submenus -----

void FileSubmenuUI::OnMenuHidden() { hideMenuWindow(*FileFolderMenuUI::getInstance()); }

// ----- sort menu -----

SortMenuUI* SortMenuUI::getInstance()
{
    // Made on the first call and kept for the rest of the process.
    static SortMenuUI* menu = new SortMenuUI();
    return menu;
}

void SortMenuUI::build(std::int32_t kind, int x, int y, BrowsePane* view)
{
    // viewKind and pane are kept for choose, which runs later from a row click.
    viewKind = kind;
    pane = view;
    clear();
    // Both pointers are reset before the rows are rebuilt. A stored type that matches neither
    // constant leaves checkedTypeRow null.
    checkedTypeRow = checkedOrderRow = nullptr;
    // The sort as the user stored it for the view's kind.
    DBHelper& store = MenuFamily::context().store;
    // A kind of 1 reads the label pane's settings; any other kind reads the file pane's.
    const std::int32_t type = kind == 1 ? store.getLabelSortType() : store.getFileSortType();
    const bool ascending = kind == 1 ? store.isLabelSortAsc() : store.isFileSortAsc();
    CommonMenuButton* name = addCheckRow(*this, L"名称", &onNameClicked, type == SORT_TYPE_NAME);
    CommonMenuButton* time = addCheckRow(*this, L"修改时间", &onTimeClicked, type == SORT_TYPE_TIME);
    if (type == SORT_TYPE_NAME) checkedTypeRow = name;
    if (type == SORT_TYPE_TIME) checkedTypeRow = time;
    addSeparator();
    CommonMenuButton* up = addCheckRow(*this, L"递增", &onAscendingClicked, ascending);
    CommonMenuButton* down = addCheckRow(*this, L"递减", &onDescendingClicked, !ascending);
    // Exactly one order row is always checked, because ascending and its negation split the two
    // rows.
    checkedOrderRow = ascending ? up : down;
    CommonMenuUI::popup(x, y);
}

void SortMenuUI::showForLabelView(int x, int y, BrowsePane* view) { build(1, x, y, view); }
void SortMenuUI::showForFileView(int x, int y, BrowsePane* view) { build(2, x, y, view); }

void SortMenuUI::choose(CommonMenuButton* row, bool typeGroup, std::int32_t type, bool ascending)
{
    // A re-pick of the checked row stores nothing and reloads nothing, but it still hides both
    // menus.
    CommonMenuButton* checked = typeGroup ? checkedTypeRow : checkedOrderRow;
    if (row != checked) {
        DBHelper& db = MenuFamily::context().store;
        // A viewKind of 1 maps to the label pane. A viewKind of 2, or the 0 of a menu never built,
        // maps to the file pane.
        const BrowseKind kind = viewKind == 1 ? BrowseKind::Labels : BrowseKind::Files;
        if (viewKind == 1) {
            if (typeGroup) db.setLabelSortType(type);
            else db.setLabelSortAsc(ascending);
        } else {
            if (typeGroup) db.setFileSortType(type);
            else db.setFileSortAsc(ascending);
        }
        // The pane the menu was opened for is reloaded only while it is still of the kind being
        // sorted. Otherwise the layout's pane of that kind is reloaded, if there is one.
        BrowsePane* view = pane && pane->paneKind() == kind ? pane : shownPane(kind);
        if (view) view->refresh();
    }
    hideWithFileMenu(*this);
}

void SortMenuUI::onNameClicked(void* row)
{
    // Type rows pass false for ascending, which choose ignores when typeGroup is true.
    getInstance()->choose(static_cast<CommonMenuButton*>(row), true, SORT_TYPE_NAME, false);
}

void SortMenuUI::onTimeClicked(void* row)
{
    getInstance()->choose(static_cast<CommonMenuButton*>(row), true, SORT_TYPE_TIME, false);
}

// Order rows pass a type of 0, which choose ignores for the order group.
void SortMenuUI::onAscendingClicked(void* row) { getInstance()->choose(static_cast<CommonMenuButton*>(row), false, 0, true); }

void SortMenuUI::onDescendingClicked(void* row)
{
    getInstance()->choose(static_cast<CommonMenuButton*>(row), false, 0, false);
}

// ----- view menu -----

ViewMenuUI::ViewMenuUI() { layoutByte = 1; }

ViewMenuUI* ViewMenuUI::getInstance()
{
    static ViewMenuUI* menu = new ViewMenuUI();
    return menu;
}

void ViewMenuUI::popup(int x, int y)
{
    clear();
    checkedLookRow = checkedModeRow = nullptr;
    DBHelper& db = MenuFamily::context().store;
    // The tiles state is read from the file or label list setting, depending on the pane the file
    // menu was last opened in.
    const bool tiles = FileFolderMenuUI::getInstance()->isFileView ? db.isFileListMode() : db.isLabelListMode();
    CommonMenuButton* tileRow = addCheckRow(*this, L"大图显示", &onLookClicked, tiles);
    CommonMenuButton* tableRow = addCheckRow(*this, L"列表显示", &onLookClicked, !tiles);
    checkedLookRow = tiles ? tileRow : tableRow;
    // On a PC-hosted device no mode rows are added and checkedModeRow stays null.
    if (!IsPcHostedDevice(deviceId)) {
        const bool labelMode = db.isLabelMode();
        addSeparator();
        CommonMenuButton* labelRow = addCheckRow(*this, L"标签模式", &onModeClicked, labelMode);
        CommonMenuButton* folderRow = addCheckRow(*this, L"传统模式", &onModeClicked, !labelMode);
        checkedModeRow = labelMode ? labelRow : folderRow;
    }
    CommonMenuUI::popup(x, y);
}

void ViewMenuUI::onLookClicked(void* context)
{
    ViewMenuUI* menu = getInstance();
    auto* row = static_cast<CommonMenuButton*>(context);
    // A re-pick stores nothing, but the look is still reapplied and both menus are hidden.
    if (row != menu->checkedLookRow) {
        moveCheck(menu->checkedLookRow, row);
        DBHelper& db = MenuFamily::context().store;
        // The store toggles rather than sets. This matches because the rows were built from the
        // stored value, so a different row always means the opposite value.
        if (FileFolderMenuUI::getInstance()->isFileView)
            db.toggleFileListMode();
        else
            db.toggleLabelListMode();
    }
    applyListLook();
    hideWithFileMenu(*menu);
}

void ViewMenuUI::onModeClicked(void* context)
{
    ViewMenuUI* menu = getInstance();
    auto* row = static_cast<CommonMenuButton*>(context);
    if (row != menu->checkedModeRow) {
        moveCheck(menu->checkedModeRow, row);
        // The same toggling rule as for the look rows: the mode rows reflect the stored mode, so a
        // change is a flip.
        MenuFamily::context().store.toggleLabelMode();
    }
    // Runs whether or not the mode changed.
    MenuFamily::context().mainWindow.goToCurrent();
    hideWithFileMenu(*menu);
}

bool ViewMenuUI::arrangeFor(const BrowseLocation& where)
{
    // Example: on a hardware device, label_id "0" with no parent label is a root, while label_id
    // "7" is not. On a PC-hosted device only the path decides.
    const bool root = IsPcHostedDevice(where.facc_id)
                          ? where.path.empty()
                          : (where.label_id == "0" || where.label_id.empty()) && where.parent_label_id.empty();
    MainWindowHost& main = MenuFamily::context().mainWindow;
    if (root) {
        main.showSingleBrowse();
        // The root view is set waiting only if the layout shows one.
        if (BrowsePane* view = shownPane(BrowseKind::Root)) view->showWaiting();
        return true;
    }
    // No stacked arrangement is built: the stacked instances (the panes the
    // layout byte picks otherwise) wait in the side-by-side one.
    main.showLabelFilePanel(false);
    for (BrowseKind kind : {BrowseKind::Labels, BrowseKind::Files})
        if (BrowsePane* view = shownPane(kind)) view->showWaiting();
    // false tells the caller that the label and file panes, not the device-root view, will list
    // the place.
    return false;
}

// The result of arrangeFor is dropped; only the arrangement and the waiting look matter here.
void ViewMenuUI::applyViewMode() { arrangeFor(MenuFamily::context().mainWindow.currentLocation()); }

void ViewMenuUI::applyListLook()
{
    const BrowseLocation here = MenuFamily::context().mainWindow.currentLocation();
    // Here a hardware place counts as a root only when label_id is "0", a narrower test than the
    // one arrangeFor uses.
    const bool root = IsPcHostedDevice(here.facc_id) ? here.path.empty() : here.label_id == "0";
    MainWindowHost& main = MenuFamily::context().mainWindow;
    if (root) {
        main.showSingleBrowse();
        // The device-root view's look is the folder/label pane's setting.
        if (BrowsePane* view = shownPane(BrowseKind::Root)) view->showByMode();
        return;
    }
    // Outside a root, nothing is rearranged unless the layout byte is 1.
    if (getInstance()->layoutByte != 1) return;
    main.showLabelFilePanel(false);
    for (BrowseKind kind : {BrowseKind::Files, BrowseKind::Labels})
        if (BrowsePane* view = shownPane(kind)) view->showByMode();
}
