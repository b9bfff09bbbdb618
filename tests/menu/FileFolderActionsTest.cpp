// The file and folder menu's actions at the engine seam: each reaches its
// job or window with the menu's device, place and items, refuses what it
// must refuse with the right toast, and posts nothing for a cancelled
// dialog.
#include "FileActionsTestSupport.h"

#include "menu/MenuFamily.h"
#include "support/HostFakes.h"

#include "browse/BrowseSettings.h"
#include "detail/DetailUI.h"
#include "engine/FileServiceRecords.h"
#include "engine/TransferRecords.h"
#include "store/DBHelper.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIClipboard.h"
#include "save/SaveWindow.h"
#include "task/TaskWindow.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonWaitingUI.h"

namespace fileactionstest {
namespace {

const std::string kHw = "vkh000000000777";
const std::string kPc = "vkp000000000777";

std::wstring clipboardText()
{
    std::wstring text;
    GetClipboardText(text);
    return text;
}

class FileFolderActionsTest : public FileActionsUiTest {};

// 打开 on a label or folder: the navigator moves there and both panes list
// page 0 of it with no keyword, whatever the search boxes held.
TEST_F(FileFolderActionsTest, OpenFolderNavigatesAndListsBothPanesFromTheStart)
{
    struct Case {
        std::string device;
        Json::Value item;
        std::wstring location, target;
        std::wstring topPath;  // PC-hosted: where the breadcrumbs start
    };
    // The PC-hosted breadcrumbs start at the shared folder entered from the
    // root, as with a double click.
    const std::vector<Case> cases = {
        {kHw, parse(R"({"label_id": 77, "name": "photos"})"), L"2", L"77", L""},
        {kPc, parse(R"({"path": "D:\\\\\\\\docs", "name": "docs"})"), L"", L"D:\\docs", L"D:\\docs"},
        {kPc, parse(R"({"path": "D:\\\\\\\\docs\\\\\\\\2024", "name": "2024"})"), L"D:\\docs", L"D:\\docs\\2024",
         L"D:\\docs"},
    };
    std::int32_t sortType = 0;
    bool asc = false;
    getLabelViewSort(sortType, asc);
    for (const Case& c : cases) {
        const bool pc = IsPcHostedDevice(c.device);
        recordPosts({TASK_NAVIGATE, TASK_LIST_LABELS, TASK_LIST_LABEL_FILES, TASK_LIST_FOLDERS,
                     TASK_LIST_FOLDER_FILES});
        for (BrowseView* v : {static_cast<BrowseView*>(LabelBrowse::getInstance()),
                              static_cast<BrowseView*>(FileBrowse::getInstance())})
            v->searchBox->edit->setText(L"old words", L"left");
        filemenu_actions::onOpen(menuState(MENU_KIND_SELECTION, c.device, c.location, {c.item}, false));

        const auto navigations = waitForJobs<NavigateRequest>(TASK_NAVIGATE, 1);
        ASSERT_EQ(navigations.size(), 1u) << c.device;
        EXPECT_EQ(navigations[0].facc_id, c.device);
        EXPECT_EQ(pc ? navigations[0].parent_path : navigations[0].parent_label_id, c.location);
        EXPECT_EQ(pc ? navigations[0].path : navigations[0].label_id, c.target);
        EXPECT_EQ(navigations[0].top_path, c.topPath);
        EXPECT_TRUE(NavigatorUI::getInstance()->loading->IsVisible());
        EXPECT_EQ(LabelBrowse::getInstance()->getSearchKeyword(), L"");
        EXPECT_EQ(FileBrowse::getInstance()->getSearchKeyword(), L"");
        if (pc) {
            const auto folders = waitForJobs<PathListRequest>(TASK_LIST_FOLDERS, 1);
            const auto files = waitForJobs<PathListRequest>(TASK_LIST_FOLDER_FILES, 1);
            ASSERT_EQ(folders.size(), 1u);
            ASSERT_EQ(files.size(), 1u);
            for (const PathListRequest& r : {folders[0], files[0]}) {
                EXPECT_EQ(r.faccId, c.device);
                EXPECT_EQ(r.path, c.target);
                EXPECT_EQ(r.offset, 0);
                EXPECT_EQ(r.keyword, L"");
            }
            EXPECT_EQ(folders[0].sortType, sortType);
            EXPECT_EQ(folders[0].asc, asc);
        } else {
            const auto labels = waitForJobs<LabelListRequest>(TASK_LIST_LABELS, 1);
            const auto files = waitForJobs<LabelListRequest>(TASK_LIST_LABEL_FILES, 1);
            ASSERT_EQ(labels.size(), 1u);
            ASSERT_EQ(files.size(), 1u);
            for (const LabelListRequest& r : {labels[0], files[0]}) {
                EXPECT_EQ(r.faccId, c.device);
                EXPECT_EQ(r.labelId, WideToUtf8(c.target));
                EXPECT_EQ(r.offset, 0);
                EXPECT_EQ(r.keyword, L"");
            }
            EXPECT_EQ(labels[0].sortType, sortType);
            EXPECT_EQ(labels[0].asc, asc);
        }
    }
}

// 打开 on a file opens it in the file view the menu was opened for, as a
// double click does; other menus do nothing.
TEST_F(FileFolderActionsTest, OpenFileGoesToTheFileView)
{
    RecordingPane view(BrowseKind::Files);
    const Json::Value file = parse(R"({"file_id": 9, "file_name": "song.mp3"})");
    FileMenuState selection = menuState(MENU_KIND_SELECTION, kHw, L"5", {file}, true);
    selection.pane = &view;
    FileMenuState blank = menuState(MENU_KIND_BLANK_AREA, kHw, L"5", {file}, true);
    blank.pane = &view;
    filemenu_actions::onOpen(selection);
    filemenu_actions::onOpen(blank);
    ASSERT_EQ(view.opened.size(), 1u);
    EXPECT_EQ(view.opened[0].first, kHw);
    EXPECT_EQ(view.opened[0].second, file);
}

// 刷新 keeps the page and the search text of the pane it was opened in.
TEST_F(FileFolderActionsTest, RefreshKeepsTheCurrentPageAndKeyword)
{
    BrowseLocation here;
    here.facc_id = kHw;
    here.label_id = "40";
    here.label_page_offset = 200;
    here.file_page_offset = 300;
    placeAt(here);
    recordPosts({TASK_LIST_LABELS, TASK_LIST_LABEL_FILES});
    FileBrowse* files = FileBrowse::getInstance();
    LabelBrowse* labels = LabelBrowse::getInstance();
    files->searchBox->edit->setText(L"report", L"left");
    labels->searchBox->edit->setText(L"trip", L"left");
    filemenu_actions::onRefresh(menuState(MENU_KIND_BLANK_AREA, kHw, L"40", {}, true));
    EXPECT_TRUE(files->waitingPanel->IsVisible());
    filemenu_actions::onRefresh(menuState(MENU_KIND_BLANK_AREA, kHw, L"40", {}, false));
    EXPECT_TRUE(labels->waitingPanel->IsVisible());
    const auto fileLists = waitForJobs<LabelListRequest>(TASK_LIST_LABEL_FILES, 1);
    const auto labelLists = waitForJobs<LabelListRequest>(TASK_LIST_LABELS, 1);
    ASSERT_EQ(fileLists.size(), 1u);
    ASSERT_EQ(labelLists.size(), 1u);
    EXPECT_EQ(fileLists[0].labelId, "40");
    EXPECT_EQ(fileLists[0].offset, 300);
    EXPECT_EQ(fileLists[0].keyword, L"report");
    EXPECT_EQ(labelLists[0].offset, 200);
    EXPECT_EQ(labelLists[0].keyword, L"trip");
}

// 新建目录: refused inside a type folder, allowed in the private and shared
// spaces whatever their type says, on the device's own queue.
TEST_F(FileFolderActionsTest, NewFolderRefusedInTypeFoldersOnly)
{
    ProcessHelper& ph = ProcessHelper::getInstance();
    struct Case {
        const wchar_t* location;
        int type;
        bool posted;
    };
    const std::vector<Case> cases = {{L"60", 5, false}, {L"61", 1, true}, {L"1", 31, true}, {L"2", 4, true}};
    for (const Case& c : cases) {
        BrowseLocation here;
        here.facc_id = kHw;
        here.label_id = WideToUtf8(c.location);
        here.node = parse("{\"label_id\": " + here.label_id + ", \"type\": " + std::to_string(c.type) + "}");
        placeAt(here);
        browsetest::clearToasts();
        recordPosts({TASK_NEW_FOLDER});
        filemenu_actions::onNewFolder(menuState(MENU_KIND_BLANK_AREA, kHw, c.location));
        const auto jobs = jobsOf<NewFolderJob>(ph.registerTaskQueue(kHw + "_new_folder", TASK_NEW_FOLDER));
        ASSERT_EQ(jobs.size(), c.posted ? 1u : 0u) << WideToUtf8(c.location);
        if (c.posted) {
            EXPECT_EQ(jobs[0].queue_id, ph.registerTaskQueue(kHw + "_new_folder", TASK_NEW_FOLDER));
            EXPECT_EQ(jobs[0].parent, c.location);
            EXPECT_EQ(jobs[0].name, L"新建文件夹");
        } else {
            EXPECT_TRUE(sawToast(L"不支持类型目录里新建文件夹!"));
        }
    }
}

// 上传 and 下载 with the dialog cancelled post nothing and say nothing; a
// download goes on its device's own queue, never a shared constant one.
TEST_F(FileFolderActionsTest, TransfersPostNothingWhenCancelledAndDownloadUsesTheDeviceQueue)
{
    qmtest::ScriptedPickers pickers;
    qmtest::FamilyInFront<MenuFamily> menus(qmtest::shellContextWith({.pickers = &pickers}));
    std::wstring& folder = pickers.downloadFolder;
    std::list<std::wstring>& picked = pickers.uploadPaths;
    recordPosts({TASK_ADD_UPLOAD, TASK_ADD_DOWNLOAD});
    const Json::Value node = parse(R"({"label_id": 31, "name": "trip"})");
    filemenu_actions::onDownload(menuState(MENU_KIND_TREE_NODE, kHw, L"31", {}, false, node));
    filemenu_actions::onUpload(menuState(MENU_KIND_TREE_NODE, kHw, L"31", {}, false, node));
    EXPECT_TRUE(jobsOf<AddDownloadJob>(TASK_ADD_DOWNLOAD).empty());
    // A node without a label id names no place: never the device's root.
    picked = {L"/tmp/a.bin"};
    filemenu_actions::onUpload(menuState(MENU_KIND_TREE_NODE, kHw, L"31", {}, false, parse(R"({"name": "x"})")));
    EXPECT_TRUE(jobsOf<AddDownloadJob>(TASK_ADD_DOWNLOAD).empty());
    EXPECT_TRUE(jobsOf<AddUploadJob>(TASK_ADD_UPLOAD).empty());
    EXPECT_FALSE(sawToast(L"请稍候", 300));

    folder = L"/tmp/chosen";
    const Json::Value a = parse(R"({"file_id": 1})"), b = parse(R"({"file_id": 2})");
    filemenu_actions::onDownload(menuState(MENU_KIND_SELECTION, kHw, L"31", {a, b}, true));
    filemenu_actions::onDownload(menuState(MENU_KIND_SELECTION, kPc, L"D:\\x", {a}, false));
    filemenu_actions::onDownload(menuState(MENU_KIND_TREE_NODE, kHw, L"31", {a}, true, node));
    const auto jobs = jobsOf<AddDownloadJob>(TASK_ADD_DOWNLOAD);
    ASSERT_EQ(jobs.size(), 3u);
    ProcessHelper& ph = ProcessHelper::getInstance();
    EXPECT_EQ(jobs[0].queue_id, ph.registerTaskQueue(kHw + "_download_pushback", TASK_ADD_DOWNLOAD));
    EXPECT_EQ(jobs[1].queue_id, ph.registerTaskQueue(kPc + "_download_pushback", TASK_ADD_DOWNLOAD));
    EXPECT_NE(jobs[0].queue_id, jobs[1].queue_id);
    EXPECT_EQ(jobs[0].facc_id, kHw);
    EXPECT_EQ(jobs[0].local_folder, L"/tmp/chosen");
    EXPECT_EQ(jobs[0].source, L"31");
    EXPECT_EQ(jobs[0].files, (std::vector<Json::Value>{a, b}));
    EXPECT_TRUE(jobs[0].folders.empty());
    EXPECT_EQ(jobs[1].folders, (std::vector<Json::Value>{a}));
    EXPECT_EQ(jobs[1].source, L"D:\\x");
    // A tree node downloads the node itself, never the stale selection.
    EXPECT_EQ(jobs[2].folders, (std::vector<Json::Value>{node}));
    EXPECT_TRUE(jobs[2].files.empty());
    EXPECT_TRUE(sawToast(L"正在下载，请稍候..."));
}

// 复制 and 剪切: the client's item list on the clipboard, and the toast
// naming the first item.
TEST_F(FileFolderActionsTest, CopyAndCutWriteTheItemListAndNameTheFirstItem)
{
    struct Case {
        const char* what;
        FileMenuState state;
        bool cut;
        bool isFile;
        std::size_t infos;
        std::wstring toast;
    };
    const Json::Value f1 = parse(R"({"file_id": 11, "file_name": "一.jpg", "name": "wrong"})");
    const Json::Value f2 = parse(R"({"file_id": 12, "file_name": "two.jpg"})");
    const Json::Value f3 = parse(R"({"file_id": 13, "file_name": "three.jpg"})");
    const Json::Value pcItem = parse(R"({"path": "D:\\\\a\\\\\\u6587.txt", "name": "\\u6587.txt"})");
    const Json::Value node = parse(R"({"label_id": 44, "name": "旅行"})");
    const std::vector<Case> cases = {
        {"three hardware files", menuState(MENU_KIND_SELECTION, kHw, L"8", {f1, f2, f3}, true), false, true, 3,
         L"已复制 '一.jpg'"},
        {"hardware tree node, cut", menuState(MENU_KIND_TREE_NODE, kHw, L"44", {f1}, true, node), true, false, 1,
         L"已剪切 旅行"},
        {"PC-hosted folder, escaped name", menuState(MENU_KIND_SELECTION, kPc, L"D:\\a", {pcItem}, false), false,
         false, 1, L"已复制 '文.txt'"},
    };
    // The private and shared spaces are refused and the clipboard kept.
    SetClipboardText(L"kept");
    const Json::Value shared = parse(R"({"label_id": "2", "name": "共享空间"})");
    filemenu_actions::copyToClipboard(menuState(MENU_KIND_SELECTION, kHw, L"0", {node, shared}, false), false);
    EXPECT_TRUE(sawToast(L"不允许复制 私人空间/共享空间!"));
    filemenu_actions::copyToClipboard(
        menuState(MENU_KIND_TREE_NODE, kHw, L"1", {}, false, parse(R"({"label_id": 1})")), true);
    EXPECT_TRUE(sawToast(L"不允许剪切 私人空间/共享空间!"));
    EXPECT_EQ(clipboardText(), L"kept");

    for (const Case& c : cases) {
        browsetest::clearToasts();
        filemenu_actions::copyToClipboard(c.state, c.cut);
        const Json::Value list = parse(WideToUtf8(clipboardText()));
        ASSERT_TRUE(list.isObject()) << c.what;
        EXPECT_EQ(list["infos"].size(), c.infos) << c.what;
        EXPECT_EQ(list["infos"][0], c.state.kind == MENU_KIND_TREE_NODE ? c.state.node : c.state.items.front());
        EXPECT_EQ(list["is_file"], Json::Value(c.isFile)) << c.what;
        EXPECT_EQ(list["is_copy"], Json::Value(!c.cut)) << c.what;
        EXPECT_EQ(list["facc_id"].asString(), c.state.deviceId);
        EXPECT_EQ(list["parent_label_id"].asString(), WideToUtf8(c.state.location));
        EXPECT_TRUE(sawToast(c.toast)) << c.what;
    }
}

// 复制播放链接: only a single file in the file pane gets a link; a device
// that gives none is reported.
TEST_F(FileFolderActionsTest, PlayLinkOnlyForOneFileAndFailureIsReported)
{
    SetClipboardText(L"before");
    const Json::Value movie = parse(R"({"path": "D:\\\\m\\\\film.mp4", "name": "film.mp4"})");
    // A media-named folder in the folder pane: nothing besides hiding.
    filemenu_actions::onCopyPlayLink(menuState(MENU_KIND_SELECTION, kPc, L"D:\\m", {movie}, false));
    EXPECT_EQ(clipboardText(), L"before");
    EXPECT_FALSE(sawToast(L"链接生成失败", 300));
    // No session with this device: no link can be made.
    filemenu_actions::onCopyPlayLink(menuState(MENU_KIND_SELECTION, kPc, L"D:\\m", {movie}, true));
    EXPECT_TRUE(sawToast(L"链接生成失败"));
    EXPECT_EQ(clipboardText(), L"before");
}

// 重命名 of a system label is refused before any edit opens.
TEST_F(FileFolderActionsTest, RenameOfASystemLabelIsRefused)
{
    LabelBrowse* labels = LabelBrowse::getInstance();
    LabelListResult page;
    page.request.faccId = kHw;
    page.request.labelId = "0";
    page.answer = parse(R"({"count": 2, "labels": [
        {"label_id": 5, "name": "图片", "type": 5}, {"label_id": 70, "name": "mine", "type": 1}]})");
    BrowseLocation here;
    here.facc_id = kHw;
    here.label_id = "0";
    placeAt(here);
    labels->expectListing(kHw, "0", L"");
    labels->showLabels(page);
    ASSERT_EQ(labels->items.size(), 2u);
    browsetest::clearToasts();
    filemenu_actions::onRename(menuState(MENU_KIND_SELECTION, kHw, L"0", {labels->items[L"5"]}, false));
    EXPECT_TRUE(sawToast(L"系统标签不允重命名!"));
    EXPECT_EQ(browsetest::toasts().size(), 1u);
}

// 自动备份设置 for a device that is not connected: the device's name and
// " 设备未连接", and no window.
TEST_F(FileFolderActionsTest, BackupSettingsRefusedForADeviceNotConnected)
{
    qmtest::RecordingDeviceWindows windows;
    qmtest::FamilyInFront<MenuFamily> menus(qmtest::shellContextWith({.deviceWindows = &windows}));
    filemenu_actions::onBackupSettings(menuState(MENU_KIND_TREE_DEVICE, kHw, L""));
    const std::wstring name = ProcessHelper::getInstance().getDeviceDisplayName(kHw);
    EXPECT_TRUE(sawToast(name + L" 设备未连接"));
    EXPECT_TRUE(windows.backupTasks.empty());
}

// The rows that open a window reach it with the menu's device and items.
TEST_F(FileFolderActionsTest, WindowRowsOpenTheirWindowForTheMenusDevice)
{
    qmtest::RecordingDeviceWindows windows;
    qmtest::FamilyInFront<MenuFamily> menus(qmtest::shellContextWith({.deviceWindows = &windows}));
    filemenu_actions::onRemoteDesktop(menuState(MENU_KIND_TREE_DEVICE, kPc, L""));
    filemenu_actions::onDeviceDetails(menuState(MENU_KIND_HOME_DEVICE, kHw, L""));
    EXPECT_EQ(windows.remoteDesktops, std::vector<std::string>{kPc});
    EXPECT_EQ(windows.deviceDetails, std::vector<std::string>{kHw});

    // 转存到其他设备: the selection as it is, folders unless the file pane;
    // a tree node becomes one folder item.
    const Json::Value f = parse(R"({"file_id": 3, "file_name": "x.bin"})");
    filemenu_actions::onTransfer(menuState(MENU_KIND_SELECTION, kHw, L"8", {f}, true));
    SaveWindow* save = SaveWindow::existingInstance();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->sourceDeviceId, kHw);
    EXPECT_EQ(save->items, std::vector<Json::Value>{f});
    EXPECT_FALSE(save->itemsAreFolders);
    save->cancel();
    const Json::Value node = parse(R"({"label_id": "44", "name": "旅行", "owner_id": 7, "extra": 1})");
    filemenu_actions::onTransfer(menuState(MENU_KIND_TREE_NODE, kHw, L"44", {f}, true, node));
    ASSERT_EQ(save->items.size(), 1u);
    EXPECT_EQ(save->items[0], parse(R"({"label_id": 44, "name": "旅行", "owner_id": 7, "is_dir": 1})"));
    EXPECT_TRUE(save->itemsAreFolders);
    save->cancel();

    // 详细信息 of one file and of a tree node.
    filemenu_actions::onDetails(menuState(MENU_KIND_SELECTION, kHw, L"8", {f}, true));
    filemenu_actions::onDetails(menuState(MENU_KIND_TREE_NODE, kHw, L"44", {}, false, node));
    DetailUI* window = nullptr;
    EXPECT_TRUE(DetailUI::findWindow(DetailUI::makeKey(kHw, f, true), window));
    EXPECT_TRUE(DetailUI::findWindow(DetailUI::makeKey(kHw, node, false), window));
    std::vector<DetailUI*> open;
    for (const auto& [key, w] : DetailUI::windowsByKey) open.push_back(w);
    for (DetailUI* w : open) w->Close(IDCANCEL);

    // 传输列表: the device's own transfer list window.
    filemenu_actions::onTransferList(menuState(MENU_KIND_TREE_DEVICE, kPc, L""));
    TaskWindow* list = TaskWindow::findDeviceWindow(kPc);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list->GetHWND()));
    ShowWindow(list->GetHWND(), SW_HIDE);
}

}  // namespace
}  // namespace fileactionstest
