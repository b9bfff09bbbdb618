// The sort and view submenus: their checked rows follow the stored
// settings; a checked row stores nothing, any other stores its value and
// reloads its own pane only; the look is applied again on every choice;
// the mode reopens the current place; and a place being opened gets the
// device-root view or the two panes, waiting.
#include "FileMenuTestSupport.h"

#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "support/TestShell.h"
#include "store/DBHelper.h"
#include "store/StoreServices.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"

namespace filemenutest {
namespace {

class SortViewMenusTest : public FileMenuTest {
protected:
    void SetUp() override
    {
        FileMenuTest::SetUp();
        // The settings are the signed-in user's: a user of this test.
        saved = GetStoreHooks();
        StoreHooks hooks = saved;
        hooks.loginMobile = [] { return std::string("13800000077"); };
        SetStoreHooks(hooks);
        DBHelper& db = DBHelper::getInstance();
        ASSERT_TRUE(db.recordLoginAttempt("13800000077"));
        db.setLabelSortType(0);
        db.setLabelSortAsc(true);
        db.setFileSortType(0);
        db.setFileSortAsc(true);
        if (!db.isFileListMode()) db.toggleFileListMode();
        if (!db.isLabelListMode()) db.toggleLabelListMode();
        if (!db.isLabelMode()) db.toggleLabelMode();
        placeAt(hwPlace("2", "77"));
        MainWindow::getInstance()->showLabelFilePanel();
    }
    void TearDown() override
    {
        SetStoreHooks(saved);
        FileMenuTest::TearDown();
    }
    StoreHooks saved;
    // The file and folder menu for a blank area of a pane, with the
    // submenu of `row` ("查看" / "排序") opened on it.
    static void openSubmenu(const std::string& device, const std::wstring& place, bool fileView, const wchar_t* row)
    {
        FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
        menu->showForBlankArea(device, place, fileView);
        findMenuRow(*menu, row)->OnMouseEnter();
    }
    static bool checked(CommonMenuUI& menu, const wchar_t* row)
    {
        CommonMenuButton* r = findMenuRow(menu, row);
        return r && r->checkMark->IsVisible() && r->checkMark->checked;
    }
    static int count(const std::vector<Posted>& jobs, int taskId)
    {
        int n = 0;
        for (const Posted& p : jobs) n += p.taskId == taskId;
        return n;
    }
    static bool bothMenusHidden(CommonMenuUI& submenu)
    {
        return !IsWindowVisible(submenu.GetHWND()) && !IsWindowVisible(FileFolderMenuUI::getInstance()->GetHWND()) &&
               !submenu.shown && !FileFolderMenuUI::getInstance()->shown;
    }
};

TEST_F(SortViewMenusTest, SortRowsCheckTheStoredSortOfTheirPane)
{
    DBHelper& db = DBHelper::getInstance();
    db.setLabelSortType(2);
    db.setFileSortAsc(false);
    SortMenuUI* sort = SortMenuUI::getInstance();
    sort->showForLabelView(10, 10);
    EXPECT_EQ(sort->viewKind, 1);
    EXPECT_EQ(menuRowTexts(*sort), (std::list<std::wstring>{L"名称", L"修改时间", L"-", L"递增", L"递减"}));
    EXPECT_FALSE(checked(*sort, L"名称"));
    EXPECT_TRUE(checked(*sort, L"修改时间"));
    EXPECT_TRUE(checked(*sort, L"递增"));
    EXPECT_EQ(sort->checkedTypeRow, findMenuRow(*sort, L"修改时间"));
    EXPECT_EQ(sort->checkedOrderRow, findMenuRow(*sort, L"递增"));

    sort->showForFileView(10, 10);
    EXPECT_EQ(sort->viewKind, 2);
    EXPECT_TRUE(checked(*sort, L"名称"));
    EXPECT_TRUE(checked(*sort, L"递减"));
    EXPECT_FALSE(checked(*sort, L"递增"));

    // A stored type that is neither name nor time checks no type row.
    db.setFileSortType(1);
    sort->showForFileView(10, 10);
    EXPECT_FALSE(checked(*sort, L"名称"));
    EXPECT_FALSE(checked(*sort, L"修改时间"));
    EXPECT_EQ(sort->checkedTypeRow, nullptr);
}

TEST_F(SortViewMenusTest, CheckedSortRowStoresNothingOtherRowsStoreAndReloadTheirPaneOnly)
{
    DBHelper& db = DBHelper::getInstance();
    SortMenuUI* sort = SortMenuUI::getInstance();

    // 名称 is checked; the stored type changes behind the menu's back, so a
    // write of the row's value would show.
    openSubmenu(kHw, L"77", false, L"排序");
    db.setLabelSortType(2);
    findMenuRow(*sort, L"名称")->OnClick();
    EXPECT_EQ(db.getLabelSortType(), 2);
    EXPECT_TRUE(bothMenusHidden(*sort));
    EXPECT_TRUE(postedJobs().empty());

    // The checked 递增 of the file pane: nothing stored, nothing listed.
    openSubmenu(kHw, L"77", true, L"排序");
    db.setFileSortAsc(false);
    findMenuRow(*sort, L"递增")->OnClick();
    EXPECT_FALSE(db.isFileSortAsc());
    EXPECT_TRUE(postedJobs().empty());
    EXPECT_TRUE(bothMenusHidden(*sort));

    // 递减 of the label pane: stored, and only that pane lists again with it.
    db.setLabelSortType(0);
    db.setLabelSortAsc(true);
    db.setFileSortAsc(true);
    openSubmenu(kHw, L"77", false, L"排序");
    findMenuRow(*sort, L"递减")->OnClick();
    EXPECT_FALSE(db.isLabelSortAsc());
    EXPECT_TRUE(db.isFileSortAsc());
    std::vector<Posted> jobs = postedJobs();
    ASSERT_EQ(count(jobs, TASK_LIST_LABELS), 1);
    EXPECT_EQ(count(jobs, TASK_LIST_LABEL_FILES), 0);
    EXPECT_EQ(jobs[0].label, "77");
    EXPECT_FALSE(jobs[0].ascending);
    EXPECT_TRUE(bothMenusHidden(*sort));

    // 修改时间 of the file pane on a PC-hosted device.
    clearPosted();
    placeAt(pcPlace(L"D:\\", L"D:\\docs"));
    openSubmenu(kPc, L"D:\\docs", true, L"排序");
    findMenuRow(*sort, L"修改时间")->OnClick();
    EXPECT_EQ(db.getFileSortType(), SORT_TYPE_TIME);
    EXPECT_EQ(db.getLabelSortType(), 0);
    jobs = postedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].taskId, TASK_LIST_FOLDER_FILES);
    EXPECT_EQ(jobs[0].path, L"D:\\docs");
    EXPECT_EQ(jobs[0].sortType, SORT_TYPE_TIME);
}

TEST_F(SortViewMenusTest, ViewMenuHasModeRowsOnHardwareDevicesOnly)
{
    DBHelper& db = DBHelper::getInstance();
    ViewMenuUI* view = ViewMenuUI::getInstance();
    openSubmenu(kPc, L"D:\\docs", false, L"查看");
    EXPECT_EQ(menuRowTexts(*view), (std::list<std::wstring>{L"大图显示", L"列表显示"}));
    EXPECT_EQ(view->checkedModeRow, nullptr);

    db.toggleLabelMode();  // traditional mode
    db.toggleFileListMode();  // the file pane as a table
    openSubmenu(kHw, L"77", false, L"查看");
    EXPECT_EQ(menuRowTexts(*view),
              (std::list<std::wstring>{L"大图显示", L"列表显示", L"-", L"标签模式", L"传统模式"}));
    // Opened from the folder/label pane: the label list mode (tiles).
    EXPECT_TRUE(checked(*view, L"大图显示"));
    EXPECT_TRUE(checked(*view, L"传统模式"));
    EXPECT_EQ(view->checkedModeRow, findMenuRow(*view, L"传统模式"));
    // From the file pane: the file list mode (table).
    openSubmenu(kHw, L"77", true, L"查看");
    EXPECT_TRUE(checked(*view, L"列表显示"));
    EXPECT_FALSE(checked(*view, L"大图显示"));
}

TEST_F(SortViewMenusTest, LookChoiceTogglesItsPaneAndIsAppliedEvenWhenAlreadyChecked)
{
    DBHelper& db = DBHelper::getInstance();
    ViewMenuUI* view = ViewMenuUI::getInstance();
    FileBrowse* files = FileBrowse::getInstance();
    LabelBrowse* labels = LabelBrowse::getInstance();

    // 列表显示 in the file pane: the file list mode goes to the table, the
    // label pane's stays.
    openSubmenu(kHw, L"77", true, L"查看");
    findMenuRow(*view, L"列表显示")->OnClick();
    EXPECT_FALSE(db.isFileListMode());
    EXPECT_TRUE(db.isLabelListMode());
    EXPECT_TRUE(files->tablePanel->IsVisible());
    EXPECT_FALSE(files->tilePanel->IsVisible() || files->waitingPanel->IsVisible());
    EXPECT_TRUE(bothMenusHidden(*view));

    // The checked 列表显示 again: no toggle, but the look is applied again.
    files->showWaiting();
    labels->showWaiting();
    openSubmenu(kHw, L"77", true, L"查看");
    findMenuRow(*view, L"列表显示")->OnClick();
    EXPECT_FALSE(db.isFileListMode());
    EXPECT_FALSE(files->waitingPanel->IsVisible());
    EXPECT_TRUE(files->contentPanel->IsVisible());
    EXPECT_TRUE(labels->contentPanel->IsVisible());
    EXPECT_TRUE(bothMenusHidden(*view));

    // At the device root the device-root view follows the label list mode.
    placeAt(hwPlace("", "0"));
    SingleBrowse* root = SingleBrowse::getInstance();
    openSubmenu(kHw, L"0", false, L"查看");
    findMenuRow(*view, L"列表显示")->OnClick();
    EXPECT_FALSE(db.isLabelListMode());
    EXPECT_TRUE(root->IsVisible());
    EXPECT_FALSE(MainWindow::getInstance()->labelFilePanel->IsVisible());
    EXPECT_TRUE(root->contentPanel->IsVisible());
    EXPECT_FALSE(root->tilePanel->IsVisible());
    openSubmenu(kHw, L"0", false, L"查看");
    findMenuRow(*view, L"大图显示")->OnClick();
    EXPECT_TRUE(db.isLabelListMode());
    EXPECT_TRUE(root->contentPanel->IsVisible());
    EXPECT_FALSE(root->tablePanel->IsVisible());
}

TEST_F(SortViewMenusTest, ModeChoiceReopensTheCurrentPlaceEvenWhenAlreadyChecked)
{
    DBHelper& db = DBHelper::getInstance();
    ViewMenuUI* view = ViewMenuUI::getInstance();
    for (const wchar_t* row : {L"标签模式", L"传统模式"}) {
        clearPosted();
        openSubmenu(kHw, L"77", false, L"查看");
        const bool wasLabelMode = db.isLabelMode();
        findMenuRow(*view, row)->OnClick();
        // 标签模式 is checked at first: no toggle; 传统模式 then toggles.
        EXPECT_EQ(db.isLabelMode(), std::wstring(row) == L"标签模式" ? wasLabelMode : !wasLabelMode) << row;
        const std::vector<Posted> jobs = postedJobs();
        EXPECT_EQ(count(jobs, TASK_NAVIGATE), 1) << row;
        EXPECT_EQ(count(jobs, TASK_LIST_LABELS), 1) << row;
        EXPECT_EQ(count(jobs, TASK_LIST_LABEL_FILES), 1) << row;
        for (const Posted& p : jobs) {
            if (p.taskId != TASK_NAVIGATE) {
                EXPECT_EQ(p.label, "77") << row;
            }
        }
        EXPECT_TRUE(bothMenusHidden(*view)) << row;
    }
    EXPECT_FALSE(db.isLabelMode());
}

TEST_F(SortViewMenusTest, OpeningAPlaceArrangesTheMainWindowAndWaits)
{
    MainWindow* main = MainWindow::getInstance();
    SingleBrowse* root = SingleBrowse::getInstance();
    struct Case {
        const char* what;
        BrowseLocation where;
        bool root;
    } cases[] = {
        {"hardware root", hwPlace("", "0"), true},
        {"hardware label", hwPlace("2", "77"), false},
        {"private space", hwPlace("0", "1"), false},
        {"PC-hosted root", pcPlace(L"", L""), true},
        {"PC-hosted folder", pcPlace(L"", L"D:\\"), false},
    };
    for (const Case& c : cases) {
        root->hideAllPanels();
        placeAt(c.where);
        ViewMenuUI::applyViewMode();
        EXPECT_EQ(root->IsVisible(), c.root) << c.what;
        EXPECT_EQ(main->labelFilePanel->IsVisible(), !c.root) << c.what;
        if (c.root) {
            EXPECT_TRUE(root->waitingPanel->IsVisible()) << c.what;
        } else {
            EXPECT_TRUE(LabelBrowse::getInstance()->waitingPanel->IsVisible()) << c.what;
            EXPECT_TRUE(FileBrowse::getInstance()->waitingPanel->IsVisible()) << c.what;
        }
        // The navigator's moves arrange the window the same way and list
        // the place in the view that shows it.
        clearPosted();
        main->showHomePage();
        qmtest::windowShell().context().browse.listPlace(c.where);
        EXPECT_EQ(root->IsVisible(), c.root) << c.what;
        const bool pc = c.where.facc_id == kPc;
        const std::vector<Posted> jobs = postedJobs();
        EXPECT_EQ(count(jobs, pc ? TASK_LIST_FOLDERS : TASK_LIST_LABELS), 1) << c.what;
        // A root shows only the root view: no file listing is asked there.
        EXPECT_EQ(count(jobs, pc ? TASK_LIST_FOLDER_FILES : TASK_LIST_LABEL_FILES), c.root ? 0 : 1) << c.what;
    }
}

}  // namespace
}  // namespace filemenutest
