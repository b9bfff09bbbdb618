// Dragging items out of the browse views onto a file manager's folder, with
// the mouse on the main window and a drop target standing in for the file
// manager (the drag runner answers as a direct-save target does): the drag
// offers the first item's name, and the folder the target names gets one
// download job on the device's queue, of the file pane's items as files and
// of the folder pane's and the device-root view's as folders, in tile and
// table form. A target naming no local folder, and a cancelled drag,
// download nothing and say nothing.
#include "BrowseTestSupport.h"

#include "browse/LabelBrowse.h"
#include "engine/TransferRecords.h"
#include "platform/ui/UIDragDrop.h"
#include "platform/ui/UIManager.h"
#include "quillmerecommon/TextConvert.h"
#include "support/TempDir.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonTableUI.h"

#include <QUrl>

#include <filesystem>
#include <mutex>

namespace browsetest {
namespace {

namespace fs = std::filesystem;

// Device id that the first test lists by label ids: file pane and folder pane at label 77, device
// root at label 0.
const char* const kHwDrag = "vkhdrag00001";
// Device id that the first test treats as PC-hosted: its place is a folder path, and its items are
// keyed by their full path.
const char* const kPcDrag = "vkpdrag00001";

// Serialises the download handler's writes to g_jobs and g_queues with the tests' reads through
// jobs() and forgetJobs().
std::mutex g_jobLock;
std::vector<AddDownloadJob> g_jobs;
std::vector<int> g_queues;

// The stand-in file manager: on the drop it writes this URI and asks for
// the direct save (empty: the user pressed Esc).
std::string g_targetUri;
// Recorded on every drop, cancelled or not, so the first test can check the offered name whatever
// the target does.
std::wstring g_offeredName;
// Whatever AnswerDirectSave returned for g_targetUri, left empty when the drop is cancelled; the
// tests expect "S" when the URI names an existing local folder and "F" otherwise.
std::string g_answer;

// Runs in place of a real drop: it records the source's save name, then either refuses with
// DROPEFFECT_NONE without answering, or answers the direct save with the URI and reports a copy.
DWORD fileManagerDrop(HWND, const DragSourceData& data, DWORD)
{
    g_offeredName = data.saveName;
    if (g_targetUri.empty()) return DROPEFFECT_NONE;
    g_answer = AnswerDirectSave(g_targetUri);
    return DROPEFFECT_COPY;
}

// Builds a label-list reply: "count" is the number of labels, and each entry carries its id, its
// name and type 1. For example, {{40, "照片 相册"}, {41, "other"}} gives count 2 and two entries.
Json::Value labelPage(const std::vector<std::pair<long long, std::string>>& labels)
{
    Json::Value answer(Json::objectValue);
    answer["count"] = Json::Int64(labels.size());
    Json::Value& list = answer["labels"] = Json::Value(Json::arrayValue);
    for (const auto& [id, name] : labels) {
        Json::Value l(Json::objectValue);
        l["label_id"] = Json::Int64(id);
        l["name"] = name;
        l["type"] = 1;
        list.append(l);
    }
    return answer;
}

// Fixture shared by both tests. It records download jobs, routes drags to fileManagerDrop, and
// puts back the user's tile/table settings afterwards.
class BrowseDragOutTest : public BrowseDeviceTest {
protected:
    void SetUp() override
    {
        // Signed in: the tile/table setting belongs to the user.
        BrowseDeviceTest::SetUp();
        // A failed base setup skips the hooks; TearDown still runs and undoes only what it finds
        // changed.
        if (HasFatalFailure()) return;
        {
            std::lock_guard<std::mutex> g(g_jobLock);
            g_jobs.clear();
            g_queues.clear();
        }
        // Keeps a copy of each AddDownloadJob the engine receives. A payload of any other type is
        // ignored, so only download intake is counted.
        ProcessHelper::getInstance().engine().setHandler(TASK_ADD_DOWNLOAD, [](TaskEngine&, int, TaskPayload& payload) {
            std::lock_guard<std::mutex> g(g_jobLock);
            if (auto* job = payload.as<AddDownloadJob>()) {
                g_jobs.push_back(*job);
                g_queues.push_back(job->queue_id);
            }
        });
        // Clears the previous test's target, offered name and answer so they cannot satisfy this
        // test's checks.
        g_targetUri.clear();
        g_offeredName.clear();
        g_answer.clear();
        // Reset to nullptr in TearDown, so later fixtures get their normal drag handling back.
        SetDragRunner(&fileManagerDrop);
        DBHelper& db = DBHelper::getInstance();
        // Saved so that TearDown can flip each setting back if a case changed it.
        fileTiles = db.isFileListMode();
        labelTiles = db.isLabelListMode();
    }
    void TearDown() override
    {
        SetDragRunner(nullptr);
        DBHelper& db = DBHelper::getInstance();
        // The toggles flip a setting rather than set it, so each one runs only when the current
        // value differs from the saved one.
        if (db.isFileListMode() != fileTiles) db.toggleFileListMode();
        if (db.isLabelListMode() != labelTiles) db.toggleLabelListMode();
        BrowseDeviceTest::TearDown();
    }

    // Shows the view's items as tiles or as the table.
    static void showAs(BrowseView* view, bool tiles)
    {
        DBHelper& db = DBHelper::getInstance();
        // Files views follow the file list setting; Labels and Root views both follow the label
        // list setting. The assertion after it checks that the view now reads the mode asked for.
        if (view->tileMode() != tiles)
            view->kind == BrowseKind::Files ? db.toggleFileListMode() : db.toggleLabelListMode();
        ASSERT_EQ(view->tileMode(), tiles);
        // Builds the controls for that form, then forces a layout so that GetPos returns on-screen
        // rectangles for centreOf.
        tiles ? view->showTileView() : view->showListView();
        CPaintManagerUI& pm = MainWindow::getInstance()->GetPaintManager();
        pm.NeedUpdate();
        pm.UpdateLayout();
    }
    static POINT centreOf(CControlUI* c)
    {
        const RECT& r = c->GetPos();
        // Midpoint of the control's rectangle: left 10, right 110, top 20, bottom 60 gives (60,
        // 40).
        return MakePoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A click on the item, then a press on it and a move: the drag.
    static void dragItem(BrowseView* view, const std::wstring& id)
    {
        CommonListItem* tile = nullptr;
        CommonTableRow* row = nullptr;
        CControlUI* item = nullptr;
        // Looks the id up in the map for the current form; if it is found in neither map, item
        // stays null and the assertion below stops the test.
        if (view->tileMode() && view->tileIds.findValue(id, tile)) item = tile;
        if (!view->tileMode() && view->rowIds.findValue(id, row)) item = row;
        ASSERT_NE(item, nullptr);
        const POINT at = centreOf(item);
        HWND main = MainWindow::getInstance()->GetHWND();
        auto send = [main](UINT msg, POINT p, WPARAM keys) { SendMessageW(main, msg, keys, MAKELPARAM(p.x, p.y)); };
        // SendMessageW is synchronous, so the click is handled before the assertion checks that
        // exactly one item is selected. The drag that follows runs within the last two sends,
        // which is why callers read g_answer straight afterwards.
        send(WM_MOUSEMOVE, at, 0);
        send(WM_LBUTTONDOWN, at, MK_LBUTTON);
        send(WM_LBUTTONUP, at, 0);
        ASSERT_EQ(view->getSelectedItems().size(), 1u) << "the click did not select the item";
        send(WM_LBUTTONDOWN, at, MK_LBUTTON);
        send(WM_MOUSEMOVE, MakePoint(at.x + 40, at.y + 40), MK_LBUTTON);
    }
    // The jobs that reached the download intake, once there are `n`.
    static std::vector<AddDownloadJob> jobs(std::size_t n)
    {
        // On timeout the EXPECT fails but the jobs seen so far are still returned, so the caller's
        // size assertion reports the actual count.
        EXPECT_TRUE(shelltest::WaitFor([n] {
            std::lock_guard<std::mutex> g(g_jobLock);
            return g_jobs.size() >= n;
        }));
        std::lock_guard<std::mutex> g(g_jobLock);
        // Returns a copy taken under the lock, so the handler can keep appending afterwards.
        return g_jobs;
    }
    static void forgetJobs()
    {
        std::lock_guard<std::mutex> g(g_jobLock);
        g_jobs.clear();
        g_queues.clear();
    }

    bool fileTiles = false;
    bool labelTiles = false;
};

TEST_F(BrowseDragOutTest, EachViewDownloadsItsSelectionIntoTheFolderTheDropNamed)
{
    TempDir target;
    // A folder name with CJK characters, spaces and ü, so the local folder has to survive URI
    // encoding and the wide/UTF-8 conversions intact.
    fs::create_directories(target.path() / "收件 箱 ü");
    const fs::path folder = target.path() / "收件 箱 ü";
    const std::wstring folderText = Utf8ToWide(folder.string());

    struct Case {
        const char* what;
        std::string device;
        BrowseKind kind;
        bool tiles;
        std::wstring id;
        std::wstring name;    // the name offered, the item's own
        std::wstring source;  // the job's source: the view's place
    };
    // source is the place the view shows: label "77" for both panes, "0" for the device root, and
    // the folder path for the PC-hosted pane.
    const Case cases[] = {
        {"file pane, tiles", kHwDrag, BrowseKind::Files, true, L"501", L"年度 报告 ü.txt", L"77"},
        {"file pane, table", kHwDrag, BrowseKind::Files, false, L"501", L"年度 报告 ü.txt", L"77"},
        {"folder pane, tiles", kHwDrag, BrowseKind::Labels, true, L"40", L"照片 相册", L"77"},
        {"folder pane, table", kHwDrag, BrowseKind::Labels, false, L"40", L"照片 相册", L"77"},
        {"device root, tiles", kHwDrag, BrowseKind::Root, true, L"1", L"私人空间", L"0"},
        {"device root, table", kHwDrag, BrowseKind::Root, false, L"1", L"私人空间", L"0"},
        {"PC-hosted file pane", kPcDrag, BrowseKind::Files, true, L"D:\\文档\\笔记 一.txt", L"笔记 一.txt", L"D:\\文档"},
    };
    ProcessHelper& ph = ProcessHelper::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool pc = c.device == kPcDrag;
        BrowseLocation here;
        here.facc_id = c.device;
        BrowseView* view = nullptr;
        // The root view is filled with two labels at label "0"; the case drags label 1.
        if (c.kind == BrowseKind::Root) {
            here.label_id = "0";
            placeAt(here);
            MainWindow::getInstance()->showSingleBrowse();
            TaskPayload p(new LabelListResult{labelRequest(c.device, "0"), labelPage({{1, "私人空间"}, {2, "共享空间"}})});
            shelltest::SendFromWorker(TASK_LIST_LABELS, p);
            view = SingleBrowse::getInstance();
        } else if (pc) {
            here.path = c.source;
            placeAt(here);
            Json::Value page(Json::objectValue);
            page["count"] = 1;
            Json::Value f(Json::objectValue);
            f["name"] = "笔记 一.txt";
            f["path"] = "D:\\文档\\笔记 一.txt";
            page["data"].append(f);
            TaskPayload p(new PathListResult{pathRequest(c.device, c.source), page});
            shelltest::SendFromWorker(TASK_LIST_FOLDER_FILES, p);
            view = FileBrowse::getInstance();
        } else {
            here.parent_label_id = "1";
            here.label_id = "77";
            placeAt(here);
            Json::Value files(Json::objectValue);
            files["count"] = 2;
            for (auto [id, name] : {std::pair<long long, const char*>{501, "年度 报告 ü.txt"}, {502, "b.txt"}}) {
                Json::Value f(Json::objectValue);
                f["file_id"] = Json::Int64(id);
                f["file_name"] = name;
                f["is_exists_in_nas"] = true;
                files["contents"].append(f);
            }
            TaskPayload p(new LabelListResult{labelRequest(c.device, "77"), files});
            shelltest::SendFromWorker(TASK_LIST_LABEL_FILES, p);
            TaskPayload l(new LabelListResult{labelRequest(c.device, "77"), labelPage({{40, "照片 相册"}, {41, "other"}})});
            shelltest::SendFromWorker(TASK_LIST_LABELS, l);
            view = c.kind == BrowseKind::Files ? static_cast<BrowseView*>(FileBrowse::getInstance())
                                               : static_cast<BrowseView*>(LabelBrowse::getInstance());
        }
        ASSERT_TRUE(view->items.count(c.id)) << "not listed";
        showAs(view, c.tiles);
        if (HasFatalFailure()) return;
        // Forgets earlier cases' jobs and toasts, so the exact checks below see only this drag.
        forgetJobs();
        clearToasts();
        // The URI names a file inside folder, and the job's local_folder is expected to be its
        // parent. For example, folder/年度 报告 ü.txt should yield folderText.
        g_targetUri =
            QUrl::fromLocalFile(QString::fromStdString((folder / WideToUtf8(c.name)).string())).toEncoded().toStdString();
        g_answer.clear();
        dragItem(view, c.id);
        if (HasFatalFailure()) return;

        EXPECT_EQ(g_offeredName, c.name);
        EXPECT_EQ(g_answer, "S");
        const std::vector<AddDownloadJob> posted = jobs(1);
        ASSERT_EQ(posted.size(), 1u);
        const AddDownloadJob& job = posted[0];
        // The expected id comes from registering the device's "_download_pushback" queue name; the
        // check relies on that call returning the id the download used.
        EXPECT_EQ(job.queue_id, ph.registerTaskQueue(c.device + "_download_pushback", TASK_ADD_DOWNLOAD));
        EXPECT_EQ(job.facc_id, c.device);
        EXPECT_EQ(job.local_folder, folderText);
        EXPECT_EQ(job.source, c.source);
        // Files go in job.files; both Labels and Root items go in job.folders, and the other list
        // must stay empty.
        const std::vector<Json::Value>& items = c.kind == BrowseKind::Files ? job.files : job.folders;
        const std::vector<Json::Value>& none = c.kind == BrowseKind::Files ? job.folders : job.files;
        ASSERT_EQ(items.size(), 1u);
        // The id key depends on the case: "path" for the PC-hosted pane, "file_id" for files and
        // "label_id" for folders.
        EXPECT_EQ(Utf8ToWide(items[0][pc ? "path" : (c.kind == BrowseKind::Files ? "file_id" : "label_id")].asString()),
                  c.id);
        EXPECT_TRUE(none.empty());
        EXPECT_TRUE(sawToast(L"正在下载，请稍候..."));
        // Exactly one toast, so the drag said nothing besides the download notice.
        EXPECT_EQ(toasts(), std::vector<std::wstring>{L"正在下载，请稍候..."});
    }
}

TEST_F(BrowseDragOutTest, NoFolderNamedMeansNoDownloadAndNoWord)
{
    TempDir target;
    BrowseLocation here;
    here.facc_id = kHwDrag;
    here.label_id = "77";
    // Only a file list is sent, with no parent label, because this test only drags from the file
    // pane.
    placeAt(here);
    Json::Value files(Json::objectValue);
    files["count"] = 1;
    Json::Value f(Json::objectValue);
    f["file_id"] = Json::Int64(501);
    f["file_name"] = "a.txt";
    files["contents"].append(f);
    TaskPayload p(new LabelListResult{labelRequest(kHwDrag, "77"), files});
    shelltest::SendFromWorker(TASK_LIST_LABEL_FILES, p);
    FileBrowse* view = FileBrowse::getInstance();
    showAs(view, true);
    if (HasFatalFailure()) return;
    struct Case {
        const char* what;
        std::string uri;  // empty: Esc
        const char* answer;
    };
    // A cancelled drop leaves the answer empty; every other case gets "F", and none of them may
    // post a job.
    const Case cases[] = {
        {"cancelled", "", ""},
        {"another computer's folder", "file://otherhost" + target.path().string() + "/a.txt", "F"},
        {"a web address", "https://example.invalid/a.txt", "F"},
        {"a folder that is not there", "file://" + (target.path() / "gone" / "a.txt").string(), "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_targetUri = c.uri;
        g_answer.clear();
        dragItem(view, L"501");
        if (HasFatalFailure()) return;
        EXPECT_EQ(g_answer, c.answer);
    }
    // Jobs and toasts arrive in posting order: the first of each is the one
    // of a drop that named a folder.
    clearToasts();
    // A file URI directly inside the temp directory, after the refused drops. Expecting exactly
    // one job shows that none of the earlier cases posted anything.
    g_targetUri = "file://" + (target.path() / "a.txt").string();
    dragItem(view, L"501");
    const std::vector<AddDownloadJob> posted = jobs(1);
    ASSERT_EQ(posted.size(), 1u);
    // The job's folder is the URI's parent directory, here the temp directory itself.
    EXPECT_EQ(posted[0].local_folder, Utf8ToWide(target.path().string()));
    EXPECT_TRUE(sawToast(L"正在下载，请稍候..."));
    EXPECT_EQ(toasts(), std::vector<std::wstring>{L"正在下载，请稍候..."});
}

}  // namespace
}  // namespace browsetest
