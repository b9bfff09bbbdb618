// The file and folder menu and its sort submenu act on the browse view they
// were opened for, through the operations a view offers them (a recording
// view stands in here), never on a view they pick for themselves; a view's
// right click hands the menu that very view.
#include "FileActionsTestSupport.h"

#include "menu/MenuFamily.h"
#include "support/HostFakes.h"

#include "browse/BrowseSettings.h"
#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "engine/FileServiceRecords.h"
#include "engine/TransferRecords.h"
#include "menu/FileFolderMenuUI.h"
#include "menu/MenuRows.h"
#include "menu/SortViewMenus.h"

namespace fileactionstest {
namespace {

class MenuPaneTest : public FileActionsUiTest {
protected:
    void TearDown() override
    {
        for (CommonMenuUI* m :
             std::initializer_list<CommonMenuUI*>{FileFolderMenuUI::getInstance(), SortMenuUI::getInstance()})
            hideMenuWindow(*m);
        FileActionsUiTest::TearDown();
    }
    static void click(CommonMenuUI& menu, const wchar_t* text)
    {
        CommonMenuButton* row = findMenuRow(menu, text);
        ASSERT_NE(row, nullptr) << WideToUtf8(text);
        row->OnClick();
    }
};

TEST_F(MenuPaneTest, RowsActOnTheViewTheMenuWasOpenedFor)
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    const Json::Value file = parse(R"({"file_id": 501, "name": "a.txt"})");
    const Json::Value label = parse(R"({"label_id": 78, "name": "trip", "type": 1})");
    const Json::Value pcFolder = parse(R"({"path": "D:\\\\\\\\docs", "name": "docs"})");

    // 重命名 of a file, a label, a PC-hosted folder: the view opens its editor.
    struct Rename {
        std::string device;
        std::wstring location;
        Json::Value item;
        BrowseKind kind;
        std::wstring id;
    };
    for (const Rename& c : std::vector<Rename>{{kPaneHw, L"77", file, BrowseKind::Files, L"501"},
                                               {kPaneHw, L"77", label, BrowseKind::Labels, L"78"},
                                               {kPanePc, L"D:\\", pcFolder, BrowseKind::Labels, L"D:\\docs"}}) {
        RecordingPane view(c.kind);
        menu->showForSelection(c.device, c.location, {c.item}, c.kind == BrowseKind::Files, &view);
        click(*menu, L"重命名");
        EXPECT_EQ(view.renamed, std::vector<std::wstring>{c.id}) << WideToUtf8(c.id);
    }

    // The view says the label is a system label: refused, nothing renamed.
    {
        RecordingPane view(BrowseKind::Labels);
        view.systemLabels = true;
        browsetest::clearToasts();
        menu->showForSelection(kPaneHw, L"77", {label}, false, &view);
        click(*menu, L"重命名");
        EXPECT_TRUE(view.renamed.empty());
        EXPECT_TRUE(sawToast(L"系统标签不允重命名!"));
    }

    // 刷新: the view waits and expects a listing of the menu's place with
    // its own search text.
    {
        RecordingPane view(BrowseKind::Files);
        recordPosts({TASK_LIST_LABEL_FILES, TASK_LIST_LABELS});
        menu->showForBlankArea(kPaneHw, L"77", true, &view);
        click(*menu, L"刷新");
        EXPECT_EQ(view.waiting, 1);
        EXPECT_EQ(view.expected, std::vector<std::string>{kPaneHw + "|77|"});
        const auto jobs = tasktest::jobsOf<LabelListRequest>(TASK_LIST_LABEL_FILES);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].labelId, "77");
        EXPECT_EQ(jobs[0].keyword, L"kw");
        EXPECT_TRUE(tasktest::jobsOf<LabelListRequest>(TASK_LIST_LABELS).empty());
    }

    // 新建目录 where the folder/label view allows none: refused, no waiting.
    {
        RecordingPane view(BrowseKind::Labels);
        view.newFolders = false;
        browsetest::clearToasts();
        recordPosts({TASK_NEW_FOLDER});
        menu->showForBlankArea(kPaneHw, L"77", false, &view);
        click(*menu, L"新建目录");
        EXPECT_TRUE(sawToast(L"不支持类型目录里新建文件夹!"));
        EXPECT_EQ(view.waiting, 0);
    }

    // 上传 goes where the folder/label view says.
    {
        RecordingPane view(BrowseKind::Labels);
        qmtest::ScriptedPickers pickers;
        pickers.uploadPaths = {L"/tmp/picked.bin"};
        qmtest::FamilyInFront<MenuFamily> menus(qmtest::shellContextWith({.pickers = &pickers}));
        recordPosts({TASK_ADD_UPLOAD});
        menu->showForBlankArea(kPaneHw, L"77", false, &view);
        click(*menu, L"上传");
        const auto uploads = tasktest::jobsOf<AddUploadJob>(TASK_ADD_UPLOAD);
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].destination, L"91");
    }

    // 打开 of a PC-hosted folder from the root: the view keeps where the
    // breadcrumbs start, takes the device and expects the folder's listing.
    {
        RecordingPane view(BrowseKind::Labels);
        recordPosts({TASK_NAVIGATE, TASK_LIST_FOLDERS, TASK_LIST_FOLDER_FILES});
        menu->showForSelection(kPanePc, L"", {pcFolder}, false, &view);
        click(*menu, L"打开");
        EXPECT_EQ(view.top, L"D:\\docs");
        EXPECT_EQ(view.device, kPanePc);
        EXPECT_EQ(view.expected, std::vector<std::string>{kPanePc + "||D:\\docs"});
        const auto folders = tasktest::jobsOf<PathListRequest>(TASK_LIST_FOLDERS);
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(folders[0].path, L"D:\\docs");
        // The file pane beside it is the main window's.
        EXPECT_EQ(tasktest::jobsOf<PathListRequest>(TASK_LIST_FOLDER_FILES).size(), 1u);
        EXPECT_EQ(FileBrowse::picked()->deviceId, kPanePc);
    }
}

TEST_F(MenuPaneTest, SortChoiceReloadsTheViewTheMenuWasOpenedFor)
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    SortMenuUI* sort = SortMenuUI::getInstance();
    std::int32_t labelType = 0, fileType = 0;
    bool labelAsc = false, fileAsc = false;
    getLabelViewSort(labelType, labelAsc);
    getFileViewSort(fileType, fileAsc);
    for (BrowseKind kind : {BrowseKind::Files, BrowseKind::Labels}) {
        RecordingPane view(kind);
        recordPosts({TASK_LIST_LABELS, TASK_LIST_LABEL_FILES});
        menu->showForBlankArea(kPaneHw, L"77", kind == BrowseKind::Files, &view);
        findMenuRow(*menu, L"排序")->OnMouseEnter();
        ASSERT_TRUE(sort->shown);
        // The row not checked: the choice is stored and the view reloads.
        CommonMenuButton* name = findMenuRow(*sort, L"名称");
        click(*sort, name == sort->checkedTypeRow ? L"修改时间" : L"名称");
        EXPECT_EQ(view.refreshed, 1);
        // No other view listed anything.
        EXPECT_TRUE(tasktest::jobsOf<LabelListRequest>(TASK_LIST_LABELS).empty());
        EXPECT_TRUE(tasktest::jobsOf<LabelListRequest>(TASK_LIST_LABEL_FILES).empty());
    }
    setLabelViewSort(labelType, labelAsc);
    setFileViewSort(fileType, fileAsc);
}

// A right click on a view, live or stacked, opens the menu for that view.
TEST_F(MenuPaneTest, ARightClickHandsTheMenuItsView)
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    for (BrowseView* view : {static_cast<BrowseView*>(LabelBrowse::getInstance()),
                             static_cast<BrowseView*>(LabelBrowse::getStackedInstance()),
                             static_cast<BrowseView*>(FileBrowse::getStackedInstance())}) {
        view->deviceId = kPaneHw;
        view->labelId = "77";
        view->clearOwnSelection();
        view->OnRightClick();
        EXPECT_EQ(menu->pane, static_cast<BrowsePane*>(view));
        EXPECT_EQ(menu->isFileView, view->kind == BrowseKind::Files);
        EXPECT_EQ(menu->location, L"77");
        hideMenuWindow(*menu);
    }
}

}  // namespace
}  // namespace fileactionstest
