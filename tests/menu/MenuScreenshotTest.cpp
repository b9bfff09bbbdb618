// Pictures of the tray, user and navigator menus and of the About, QR-code
// and settings windows, for people to look at (QM_SHOT_DPI=192 draws them at
// DPI index 4).
#include "MenuTestSupport.h"

#include "about/AboutWindow.h"
#include "about/DownloadAppQRcodeUI.h"
#include "main_window/MainWindow.h"
#include "menu/AccountMenus.h"
#include "menu/FileFolderMenuUI.h"
#include "menu/MenuRows.h"
#include "menu/SortViewMenus.h"
#include "navigator/NavigatorUI.h"
#include "setting/SettingWindow.h"
#include "support/ShownTexts.h"
#include "support/ShownPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

class MenuScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override { menutest::App(); }
};

// Pictures the window and checks what the picture shows: its texts drawn
// and unclipped, and every row of a menu that does not scroll among them
// (none cut off).
void shoot(WindowImplBase* window, const char* name)
{
    SCOPED_TRACE(name);
    menutest::Settle();
    const std::string path = menutest::ShotPath(name);
    ASSERT_TRUE(SaveWindowImage(window->GetHWND(), path));
    EXPECT_GT(qmtest::expectTextsShown(window->GetPaintManager(), path), 0);
    qmtest::expectPicturesShown(window->GetPaintManager(), path);
    auto* menu = dynamic_cast<CommonMenuUI*>(window);
    if (!menu) return;
    const QImage shot(QString::fromStdString(path));
    std::set<std::wstring> shown;
    for (const qmtest::ShownText& t : qmtest::shownTexts(window->GetPaintManager(), shot.width(), shot.height()))
        shown.insert(t.text);
    // A menu taller than the screen scrolls: then only the rows in view are
    // in the picture.
    CScrollBarUI* bar = menu->list ? menu->list->GetVerticalScrollBar() : nullptr;
    if (bar && bar->IsVisible()) return;
    int rows = 0;
    for (int i = 0; menu->list && i < menu->list->GetCount(); ++i) {
        auto* row = dynamic_cast<CommonMenuButton*>(menu->list->GetItemAt(i));
        if (!row || !row->IsVisible()) continue;
        ++rows;
        const std::wstring text = row->label->GetText().c_str();
        EXPECT_TRUE(shown.count(text)) << WideToUtf8(text) << " is not in the picture";
    }
    EXPECT_GT(rows, 0);
}

// The texts of a menu's visible rows, in order.
std::vector<std::wstring> rowsOf(CommonMenuUI& menu)
{
    std::vector<std::wstring> rows;
    for (int i = 0; menu.list && i < menu.list->GetCount(); ++i) {
        auto* row = dynamic_cast<CommonMenuButton*>(menu.list->GetItemAt(i));
        if (row && row->IsVisible()) rows.push_back(row->label->GetText().c_str());
    }
    return rows;
}
bool hasRow(CommonMenuUI& menu, const wchar_t* text)
{
    const auto rows = rowsOf(menu);
    return std::find(rows.begin(), rows.end(), std::wstring(text)) != rows.end();
}

TEST_F(MenuScreenshotTest, Menus)
{
    POINT cursor = MakePoint(20, 20);
    SetCursorPosOverride(&cursor);
    TrayMenuUI::getInstance()->popup();
    EXPECT_TRUE(IsWindowVisible(TrayMenuUI::getInstance()->GetHWND()));
    EXPECT_EQ(rowsOf(*TrayMenuUI::getInstance()), (std::vector<std::wstring>{L"显示主窗口", L"切换账号", L"退出"}));
    shoot(TrayMenuUI::getInstance(), "tray_menu");
    UserIconMenuUI::getInstance()->popup();
    EXPECT_TRUE(IsWindowVisible(UserIconMenuUI::getInstance()->GetHWND()));
    for (const wchar_t* row : {L"下载手机APP", L"切换账号", L"设置", L"退出"})
        EXPECT_TRUE(hasRow(*UserIconMenuUI::getInstance(), row)) << WideToUtf8(row);
    shoot(UserIconMenuUI::getInstance(), "user_menu");

    NavigatorUI* n = NavigatorUI::getInstance();
    n->SetPos(RECT{0, 0, 600, 42});
    std::vector<BrowseLocation> nodes;
    for (const wchar_t* name : {L"家里的存储", L"一个很长的文件夹名字一个很长的文件夹名字", L"照片 Photos",
                                L"二〇二四年夏天在海边", L"最终版本第三稿"}) {
        BrowseLocation l;
        l.facc_id = "vkh-shot";
        l.label_id = "1";
        l.name = name;
        nodes.push_back(l);
    }
    n->setPathNodes(nodes);
    n->showNodeMenu();
    // Every node of the path but the last is offered.
    ASSERT_GT(NavigatorNodeMenu::getInstance()->rowCount(), 0);
    EXPECT_TRUE(IsWindowVisible(NavigatorNodeMenu::getInstance()->GetHWND()));
    shoot(NavigatorNodeMenu::getInstance(), "navigator_menu");
    SetCursorPosOverride(nullptr);
}

// The file and folder menu for a selection, a blank area and a device, and
// with each submenu open beside it.
TEST_F(MenuScreenshotTest, FileFolderMenus)
{
    MainWindow::getInstance()->initLayout();
    POINT cursor = MakePoint(30, 20);
    SetCursorPosOverride(&cursor);
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    Json::Value song(Json::objectValue);
    song["path"] = "D:\\\\music\\\\晚安曲.mp3";
    song["name"] = "晚安曲.mp3";
    menu->showForSelection("vkpshot0001", L"D:\\music", {song}, true);
    EXPECT_TRUE(IsWindowVisible(menu->GetHWND()));
    // A selection's rows act on it (a song on a PC: its play link too); the
    // device's are not among them.
    for (const wchar_t* row : {L"打开", L"下载", L"复制", L"剪切", L"重命名", L"详细信息", L"复制播放链接"})
        EXPECT_TRUE(hasRow(*menu, row)) << WideToUtf8(row);
    for (const wchar_t* row : {L"传输列表", L"设备详细信息"}) EXPECT_FALSE(hasRow(*menu, row)) << WideToUtf8(row);
    shoot(menu, "file_menu_selection");
    menu->showForBlankArea("vkhshot0001", L"77", false);
    for (const wchar_t* row : {L"查看", L"排序", L"新建目录", L"刷新"}) EXPECT_TRUE(hasRow(*menu, row)) << WideToUtf8(row);
    for (const wchar_t* row : {L"下载", L"重命名", L"设备详细信息"}) EXPECT_FALSE(hasRow(*menu, row)) << WideToUtf8(row);
    shoot(menu, "file_menu_blank_area");
    menu->showForHomeDevice("vkpshot0001");
    menu->showTransferCount("vkpshot0001", 12);
    for (const wchar_t* row : {L"传输列表", L"远程桌面", L"设备详细信息"}) EXPECT_TRUE(hasRow(*menu, row)) << WideToUtf8(row);
    for (const wchar_t* row : {L"下载", L"新建目录"}) EXPECT_FALSE(hasRow(*menu, row)) << WideToUtf8(row);
    shoot(menu, "file_menu_device");

    menu->showForBlankArea("vkhshot0001", L"77", false);
    findMenuRow(*menu, L"查看")->OnMouseEnter();
    EXPECT_TRUE(IsWindowVisible(ViewMenuUI::getInstance()->GetHWND()));
    EXPECT_FALSE(rowsOf(*ViewMenuUI::getInstance()).empty());
    shoot(ViewMenuUI::getInstance(), "view_menu");
    findMenuRow(*menu, L"排序")->OnMouseEnter();
    EXPECT_TRUE(IsWindowVisible(SortMenuUI::getInstance()->GetHWND()));
    EXPECT_FALSE(IsWindowVisible(ViewMenuUI::getInstance()->GetHWND())) << "one submenu at a time";
    EXPECT_FALSE(rowsOf(*SortMenuUI::getInstance()).empty());
    shoot(SortMenuUI::getInstance(), "sort_menu");
    for (CommonMenuUI* m : std::initializer_list<CommonMenuUI*>{menu, ViewMenuUI::getInstance(), SortMenuUI::getInstance()})
        hideMenuWindow(*m);
    SetCursorPosOverride(nullptr);
}

TEST_F(MenuScreenshotTest, Windows)
{
    for (auto [window, name] : {std::pair<WindowBaseUI*, const char*>{AboutWindow::getInstance(), "about"},
                                {DownloadAppQRcodeUI::getInstance(), "app_qr"},
                                {SettingWindow::getInstance(), "settings"}}) {
        window->showAndActivate();
        EXPECT_TRUE(IsWindowVisible(window->GetHWND())) << name;
        shoot(window, name);
        ::ShowWindow(window->GetHWND(), SW_HIDE);
    }
}

}  // namespace
