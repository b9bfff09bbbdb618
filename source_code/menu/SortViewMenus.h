// The two submenus of the file and folder menu. SortMenuUI ("排序") picks
// the sort key and order of the folder/label pane or of the file pane;
// ViewMenuUI ("查看") picks tiles or the table and, on a hardware device,
// label mode or traditional mode. Both store the choice in the user's
// browse view settings and make the views follow it. ViewMenuUI also puts
// the main window into the arrangement for a place being opened.
#pragma once

#include "engine/FileServiceRecords.h"
#include "window_links/BrowsePane.h"
#include "ui/common/CommonMenuUI.h"

#include <cstdint>
#include <string>

// What both submenus do beside the file and folder menu: hidden, they hide
// it too. A press on that menu while a submenu is open reaches it (its
// "查看" or "排序" row acts on no click, so both stay open).
class FileSubmenuUI : public CommonMenuUI {
public:
    void OnMenuHidden() override;
};

class SortMenuUI : public FileSubmenuUI {
public:
    static SortMenuUI* getInstance();

    // 1: the folder/label pane's sort; 2: the file pane's; 0 before the first.
    std::int32_t viewKind = 0;
    // The pane the menu was opened for, reloaded after a choice (null: the
    // pane of that kind the main window's layout shows).
    BrowsePane* pane = nullptr;
    // The checked row of "名称" / "修改时间", and of "递增" / "递减", in the
    // current build (null when none is checked).
    CommonMenuButton* checkedTypeRow = nullptr;
    CommonMenuButton* checkedOrderRow = nullptr;

    void showForLabelView(int x, int y, BrowsePane* view = nullptr);
    void showForFileView(int x, int y, BrowsePane* view = nullptr);

    // Row handlers; the context is the row.
    static void onNameClicked(void* row);
    static void onTimeClicked(void* row);
    static void onAscendingClicked(void* row);
    static void onDescendingClicked(void* row);

private:
    SortMenuUI() = default;
    void build(std::int32_t kind, int x, int y, BrowsePane* view);
    // Stores the row's value unless it is its group's checked row, reloads
    // that pane, and hides both menus.
    void choose(CommonMenuButton* row, bool typeGroup, std::int32_t type, bool ascending);
};

class ViewMenuUI : public FileSubmenuUI {
public:
    static ViewMenuUI* getInstance();

    // 1 picks the live browse instances, side by side; any other value the
    // stacked ones. Set here once; nothing changes it.
    std::uint8_t layoutByte = 1;
    CommonMenuButton* checkedLookRow = nullptr;
    CommonMenuButton* checkedModeRow = nullptr;
    // The device of the file and folder menu that opened this menu last.
    static std::string deviceId;

    // Rows rebuilt, shown at (x, y).
    void popup(int x, int y);

    static void onLookClicked(void* row);
    static void onModeClicked(void* row);

    // The arrangement and waiting look for the navigator's current place.
    static void applyViewMode();
    // The same for a place about to be listed; true when it is a device
    // root (the device-root view alone). The main window arranges and hands
    // out the views.
    static bool arrangeFor(const BrowseLocation& where);
    // The arrangement and the tiles-or-table look after a look change.
    static void applyListLook();

private:
    ViewMenuUI();
};
