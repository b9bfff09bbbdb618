// The transfer-list window's rules, fed with results as the dispatcher hands
// them over and checked against the jobs the window posts: the two modes and
// their registry, which window applies a page, the cells of a row, counts,
// badges and toolbar, the lists' page, announcement and removal rules, the
// finished and backup-task rows, and the context menu.
#include "TaskTestSupport.h"
#include "engine/ResultKinds.h"

#include "menu/TaskMenuUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/PageUI.h"
#include "ui/common/WeakHintUI.h"
#include "ui/base/LayoutHelpers.h"
#include "support/KeyPress.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <condition_variable>

using namespace tasktest;

namespace {

// Fixture for the window-rule tests. The application and its windows live for the whole suite, and
// `TaskWindow::getInstance` is shared by all tests, so each test works on a device from
// `freshDevice` to keep clear of rows and counts that earlier tests left behind.
class TaskRulesTest : public ::testing::Test {
protected:
    // Runs once for the suite. It sets up the store application and routes the windows' toasts to
    // engine jobs, so a toast shows up as a recorded `TASK_WEAKHINT` job.
    static void SetUpTestSuite() { setUpApp(); }
    void SetUp() override
    {
        // Each id a window may post is sent to the recorder, and the record is emptied before each
        // test. An id left out here would run its real handler, and `jobsOf` would then report
        // that nothing was posted for it.
        recordPosts({TASK_LOAD_TASK_PAGE, TASK_RELOAD_TASK_PAGE, TASK_FETCH_TASK_ROWS, TASK_PAUSE_FILE_TASKS,
                     TASK_DELETE_FILE_TASKS, TASK_PAUSE_BACKUP_TASKS, TASK_DELETE_BACKUP_TASKS, TASK_PAUSE_ALL,
                     TASK_REMOVE_ALL, TASK_LOCATE_TASK, TASK_REFRESH_ENTRY, TASK_BACKUP_SCAN, TASK_CALC_FILE,
                     TASK_UPLOAD_FILE, TASK_DOWNLOAD_FILE, TASK_BACKUP_CALC_FILE, TASK_BACKUP_UPLOAD_FILE, TASK_WEAKHINT});
    }

    // A per-device window of a new device, its list kind `kind` on show
    // with these records.
    TaskWindow* windowShowing(int kind, TaskPageResult p)
    {
        // The device is also kept in the fixture's `device` member.
        device = p.facc_id;
        // Asking again for the same device returns the same registered window, as the first test
        // checks.
        TaskWindow* w = TaskWindow::getDeviceWindow(device);
        // Builds the device's entry and its kind rows. `show` looks both up in `deviceEntries` and
        // `deviceGroups`, so this call must come first.
        w->addDeviceGroup(device);
        show(w, kind, p);
        // The kind only changes when this window applies the page, because a page goes only to the
        // window that asked for that list.
        EXPECT_EQ(w->currentPage.kind, kind);
        return w;
    }
    void countsOf(const std::string& d, TransferStatusCounts c)
    {
        // Counts arrive as a `TASK_REFRESH_ENTRY` result. Every window holding the device's group
        // updates its badges and toolbar from them.
        deliver(TASK_REFRESH_ENTRY, new TaskCountsResult{d, c});
    }
    // Selects the kind row and answers its page request with p.
    void show(TaskWindow* w, int kind, const TaskPageResult& p)
    {
        TaskDeviceEntry* entry = nullptr;
        w->deviceEntries.findValue(p.facc_id, entry);
        const TaskDeviceGroup& g = w->deviceGroups[entry];
        // Kind 1 selects the uploads row and 2 the downloads row. Any other kind, 3 included,
        // selects the finished row.
        TaskTypeEntry* row = kind == 1 ? g.uploads : kind == 2 ? g.downloads : g.finished;
        // Selecting the row makes the window ask for that list's page. The delivered copy of `p`
        // then answers that request.
        row->OnSelected();
        deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(p));
    }
    std::string device;
};

// A control placed in a table cell counts as shown when its cell is visible. Any other control
// counts as shown when it is visible itself. A null control counts as hidden.
bool shownInCell(CControlUI* c) { return c && cellOf(c) ? cellOf(c)->IsVisible() : c && c->IsVisible(); }

// ----- window modes and registry -----

TEST_F(TaskRulesTest, DeviceWindowsAreOnePerDeviceAndOpenOnTheListTheCountsSuggest)
{
    struct Case {
        const char* what;
        TransferStatusCounts counts;
        int expectedKind;
    };
    // Each counts value is written as {uploads, downloads, third map}, with status→count pairs.
    // Uploads {0:2,7:5} open the uploads list (kind 1). Downloads {6:1} with only status-7 uploads
    // open the downloads list (2). Status 7 alone, or no counts at all, opens the finished list
    // (3).
    const Case cases[] = {
        {"unfinished uploads", {{{0, 2}, {7, 5}}, {{8, 1}}, {}}, 1},
        {"unfinished downloads only", {{{7, 3}}, {{6, 1}}, {}}, 2},
        {"nothing unfinished", {{{7, 3}}, {{7, 1}}, {}}, 3},
        {"no counts yet", {}, 3},
    };
    TaskWindow* all = TaskWindow::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string d = freshDevice();
        all->addDeviceGroup(d);
        // The last case sends no counts, so the device window opens on the finished list.
        if (std::string(c.what) != "no counts yet") countsOf(d, c.counts);
        // Drops the jobs the all-devices window posted for the device. The single page request
        // checked below is therefore the device window's own.
        clearJobs();
        TaskWindow* w = TaskWindow::getDeviceWindow(d);
        w->addDeviceGroup(d);
        // The registry hands back the same window, and the second `addDeviceGroup` adds no second
        // entry.
        EXPECT_EQ(TaskWindow::getDeviceWindow(d), w);
        w->addDeviceGroup(d);
        EXPECT_EQ(w->deviceEntries.size(), 1u);
        EXPECT_TRUE(w->isDeviceWindow());
        EXPECT_FALSE(all->isDeviceWindow());
        auto pages = jobsOf<TaskPageRequest>(TASK_LOAD_TASK_PAGE);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].facc_id, d);
        EXPECT_EQ(pages[0].kind, c.expectedKind);
        EXPECT_EQ(pages[0].offset, 0);
        // 500 is the page size. The pager test relies on it too: 1200 tasks give 3 pages and 37
        // give 1.
        EXPECT_EQ(pages[0].limit, 500);
        // The loading panel stays up until the requested page arrives, and none is delivered in
        // this test.
        EXPECT_TRUE(w->loadingPanel->IsVisible());
        // The per-device group stays expanded whatever the user does.
        TaskDeviceEntry* entry = w->deviceEntries.forward.begin()->second;
        // Neither a double click nor a click on the toggle may collapse a device window's group.
        // The group's kind rows must stay visible, and the auto-backup row stays hidden in this
        // mode.
        entry->OnDoubleClick();
        entry->toggle->OnClick();
        EXPECT_TRUE(entry->toggle->checked);
        EXPECT_TRUE(w->deviceGroups[entry].uploads->IsVisible());
        EXPECT_FALSE(w->deviceGroups[entry].autoBackup->IsVisible());
    }
}

TEST_F(TaskRulesTest, ClosingADeviceWindowUnregistersItWhileTheAllDevicesWindowOnlyHides)
{
    const std::string d = freshDevice();
    TaskWindow* all = TaskWindow::getInstance();
    TaskWindow::openForDevice(d);
    TaskWindow* w = TaskWindow::findDeviceWindow(d);
    ASSERT_NE(w, nullptr);
    // The shared toast is drawn by the paint manager of the device window just opened.
    EXPECT_EQ(WeakHintUI::getTaskWindowInstance()->GetManager(), &w->GetPaintManager());
    w->Close();
    // Closing happens later than `Close` returns, so the test polls until the registry drops the
    // device.
    EXPECT_TRUE(shelltest::WaitFor([&] { return !TaskWindow::hasDeviceWindow(d); }));
    // The shared toast moved to a window that stays.
    EXPECT_EQ(WeakHintUI::getTaskWindowInstance()->GetManager(), &all->GetPaintManager());
    // Once the old window is unregistered, the device gets a new one.
    TaskWindow* again = TaskWindow::getDeviceWindow(d);
    EXPECT_TRUE(TaskWindow::hasDeviceWindow(d));
    again->Close();
    EXPECT_TRUE(shelltest::WaitFor([&] { return !TaskWindow::hasDeviceWindow(d); }));

    all->addDeviceGroup(d);
    TaskWindow::openAllDevices();
    ASSERT_TRUE(IsWindowVisible(all->GetHWND()));
    // The all-devices window only hides. Its HWND and its device entry survive, so reopening it
    // shows the same groups.
    TaskWindow::onCloseClicked(all);
    EXPECT_FALSE(IsWindowVisible(all->GetHWND()));
    EXPECT_TRUE(IsWindow(all->GetHWND()));
    EXPECT_TRUE(all->deviceEntries.forward.count(d));

    // Esc: the all-devices window hides and opens again; a device's
    // window closes, and the device gets a fresh one next time.
    TaskWindow::openAllDevices();
    // Escape follows the same rule as the close button: the all-devices window hides, while a
    // device window closes and unregisters.
    ASSERT_TRUE(qmtest::pressKey(all->GetHWND(), Qt::Key_Escape));
    EXPECT_FALSE(IsWindowVisible(all->GetHWND()));
    EXPECT_TRUE(IsWindow(all->GetHWND()));
    TaskWindow::openAllDevices();
    EXPECT_TRUE(IsWindowVisible(all->GetHWND()));
    ::ShowWindow(all->GetHWND(), SW_HIDE);
    TaskWindow::openForDevice(d);
    ASSERT_TRUE(TaskWindow::hasDeviceWindow(d));
    ASSERT_TRUE(qmtest::pressKey(TaskWindow::findDeviceWindow(d)->GetHWND(), Qt::Key_Escape));
    EXPECT_TRUE(shelltest::WaitFor([&] { return !TaskWindow::hasDeviceWindow(d); }));
    TaskWindow::openForDevice(d);
    ASSERT_TRUE(TaskWindow::hasDeviceWindow(d));
    EXPECT_TRUE(IsWindowVisible(TaskWindow::findDeviceWindow(d)->GetHWND()));
    TaskWindow::findDeviceWindow(d)->Close();
    EXPECT_TRUE(shelltest::WaitFor([&] { return !TaskWindow::hasDeviceWindow(d); }));
}

TEST_F(TaskRulesTest, APageIsAppliedOnlyByTheWindowThatAskedForThatList)
{
    const std::string d = freshDevice();
    TaskWindow* all = TaskWindow::getInstance();
    all->addDeviceGroup(d);
    // The counts hold a status-0 upload, so the device window opens on uploads, following the rule
    // of the first test.
    countsOf(d, {{{0, 1}}, {{8, 1}}, {}});
    TaskWindow* own = TaskWindow::getDeviceWindow(d);
    own->addDeviceGroup(d);  // asks for the uploads
    // The all-devices window asks for the downloads of the same device.
    TaskDeviceEntry* entry = nullptr;
    all->deviceEntries.findValue(d, entry);
    entry->setExpanded(true);
    all->deviceGroups[entry].downloads->OnSelected();
    // Both initial page requests are dropped. Anything recorded after this is a request sent
    // again.
    clearJobs();

    TaskPageResult downloads = page(d, 2, 1);
    downloads.downloads = {download(11)};
    deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(downloads));
    // The downloads page matches only the all-devices window's request, so that window alone
    // applies it.
    EXPECT_EQ(all->currentPage.kind, 2);
    EXPECT_EQ(all->downloadRows.size(), 1u);
    // The device's window still waits for its uploads and asks again.
    EXPECT_NE(own->currentPage.kind, 2);
    EXPECT_TRUE(own->loadingPanel->IsVisible());
    // The device window did not apply the downloads page and asks again for its own kind-1 list.
    auto again = jobsOf<TaskPageRequest>(TASK_LOAD_TASK_PAGE);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].kind, 1);

    TaskPageResult uploads = page(d, 1, 1);
    uploads.uploads = {upload(21)};
    // The uploads page now answers the device window. The all-devices window keeps its downloads
    // list.
    deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(uploads));
    EXPECT_EQ(own->currentPage.kind, 1);
    EXPECT_EQ(own->uploadRows.size(), 1u);
    EXPECT_EQ(all->currentPage.kind, 2);
    EXPECT_FALSE(own->loadingPanel->IsVisible());
    own->Close();
}

TEST_F(TaskRulesTest, APageReadBeforeRowsWereAnnouncedIsAskedForAgain)
{
    const std::string d = freshDevice();
    TaskPageResult p = page(d, 1, 0);
    TaskWindow* w = windowShowing(1, p);
    // Starts a reload of offset 0, so the page delivered below counts as the answer to it.
    TaskWindow::onPageChanged(0, w);  // a reload on its way
    clearJobs();
    TaskRowsResult added;
    added.deviceId = d;
    added.kind = 1;
    added.uploadFiles = {upload(1)};
    // Rows are announced after the reload was asked for. A page answering that earlier request may
    // not contain them.
    deliver(TASK_FILE_TASKS_ADDED, new TaskRowsResult(added));
    deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(p));  // read before the row was added
    EXPECT_EQ(w->currentPage.kind, 1);
    // The window applies the stale page but asks for it again, for the same device and kind.
    auto again = jobsOf<TaskPageRequest>(TASK_LOAD_TASK_PAGE);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].facc_id, d);
    EXPECT_EQ(again[0].kind, 1);
    // A page with nothing changed meanwhile is not asked for again.
    clearJobs();
    // No rows were announced since the last request, so this identical page is accepted as it
    // stands.
    deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(p));
    // (Windows an earlier test left may still ask for their own pages.)
    for (const TaskPageRequest& r : jobsOf<TaskPageRequest>(TASK_LOAD_TASK_PAGE)) EXPECT_NE(r.facc_id, d);
    w->Close();
}

// ----- cells -----

TEST_F(TaskRulesTest, ProgressCellShowsEachStatus)
{
    // `device` is the device key passed to `setStatus`. A null `text` means the label keeps
    // "before". Colours are checked only where the track is shown.
    struct Case {
        int status;
        const char* device;
        const wchar_t* text;  // null: left as it was
        DWORD labelColor;
        DWORD bar1;
        bool track;
    };
    // For statuses 0 and 1 the text depends on the device key: "vkp1" gets a different text from
    // "vkh1" and "vkp". Statuses 4 and 42 look the same. Status 7 hides the track.
    const Case cases[] = {
        {0, "vkh1", L"等待计算hash", 0xFF868686, 0xFF47E297, true},
        {0, "vkp1", L"等待上传", 0xFF868686, 0xFF47E297, true},
        {1, "vkh1", L"hash计算完成，等待上传", 0xFF868686, 0xFF47E297, true},
        {1, "vkp1", L"等待上传", 0xFF868686, 0xFF47E297, true},
        {1, "vkp", L"hash计算完成，等待上传", 0xFF868686, 0xFF47E297, true},
        {2, "vkh1", L"已暂停", 0xFF868686, 0xFFFFA122, true},
        {3, "vkh1", nullptr, 0xFFE95F5F, 0xFFFF5E5E, true},
        {5, "vkh1", L"正在计算hash", 0xFF868686, 0xFF47E297, true},
        {6, "vkh1", nullptr, 0xFF868686, 0xFF47E297, true},
        {7, "vkh1", nullptr, 0, 0, false},
        {8, "vkh1", L"等待下载", 0xFF868686, 0xFF47E297, true},
        {9, "vkh1", L"检测秒传", 0xFF868686, 0xFF47E297, true},
        {4, "vkh1", L"未连接设备", 0xFF868686, 0xFFE6E6E6, true},
        {42, "vkh1", L"未连接设备", 0xFF868686, 0xFFE6E6E6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        TaskProgress p;
        p.setStatus(3, "vkh1");  // a second colour the grey look keeps
        p.setText(L"before");
        p.setStatus(c.status, c.device);
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.track->IsVisible(), c.track);
        EXPECT_EQ(text(p.label), c.text ? c.text : L"before");
        // The tooltip always carries the same text as the label, including the kept "before".
        EXPECT_EQ(std::wstring(p.label->GetToolTip()), c.text ? c.text : L"before");
        if (c.track) {
            EXPECT_EQ(p.label->GetTextColor(), c.labelColor);
            EXPECT_EQ(p.bar->GetBkColor(), c.bar1);
        }
        // For these statuses the second bar colour is the one left by the status-3 call made
        // before.
        if (c.status == 3 || c.status == 4 || c.status == 42) {
            EXPECT_EQ(p.bar->GetBkColor2(), 0x0FFF8484u);
        }
    }
}

TEST_F(TaskRulesTest, OperationCellShowsItsButtonsAndPostsTheRowsOwnJob)
{
    struct Shown {
        int status;
        bool start, retry, pause;
    };
    // For each status at most one of start, retry and pause is shown: none for 7, start for 2,
    // retry for 3, pause for 0, 6 and 8. Locate and delete are shown for every status here.
    for (const Shown& s : {Shown{7, false, false, false}, Shown{2, true, false, false}, Shown{3, false, true, false},
                           Shown{0, false, false, true}, Shown{6, false, false, true}, Shown{8, false, false, true}}) {
        SCOPED_TRACE(s.status);
        TaskOperations ops;
        ops.showForStatus(s.status);
        EXPECT_EQ(shownInCell(ops.startButton), s.start);
        EXPECT_EQ(shownInCell(ops.retryButton), s.retry);
        EXPECT_EQ(shownInCell(ops.pauseButton), s.pause);
        EXPECT_TRUE(shownInCell(ops.locateButton));
        EXPECT_TRUE(shownInCell(ops.deleteButton));
    }

    TaskOperations row;
    row.devkey = "vkhOps";
    row.fileId = 77;
    row.kind = 5;
    row.backupId = 9;
    // Each handler builds its job from the row's fields: device "vkhOps", kind 5, backup id 9 and
    // file id 77. Pause and start both post a `FileTaskPauseJob`, differing only in the pause
    // flag, in click order.
    TaskOperations::onPauseClicked(&row);
    TaskOperations::onStartClicked(&row);
    row.finished = true;
    // With `finished` set, the delete job is marked finished. It names kind 5 both as its list
    // kind and as the only entry of its kinds.
    TaskOperations::onDeleteClicked(&row);
    TaskOperations::onLocateHovered(&row);
    // Hovering sets the waiting tooltip at once and posts a `LocateTaskJob` for file 77. No answer
    // is delivered, so the tooltip keeps that text.
    EXPECT_EQ(std::wstring(row.locateButton->GetToolTip()), L"查询中...");
    auto pauses = jobsOf<FileTaskPauseJob>(TASK_PAUSE_FILE_TASKS);
    ASSERT_EQ(pauses.size(), 2u);
    for (const FileTaskPauseJob& j : pauses) {
        EXPECT_EQ(j.facc_id, "vkhOps");
        EXPECT_EQ(j.kind, 5);
        EXPECT_EQ(j.backup_id, 9);
        EXPECT_EQ(j.ids, std::vector<int64_t>{77});
    }
    EXPECT_TRUE(pauses[0].pause);
    EXPECT_FALSE(pauses[1].pause);
    auto deletes = jobsOf<FileTaskIdsJob>(TASK_DELETE_FILE_TASKS);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_TRUE(deletes[0].finished);
    EXPECT_EQ(deletes[0].listKind, 5);
    EXPECT_EQ(deletes[0].kinds, std::vector<int>{5});
    auto locates = jobsOf<LocateTaskJob>(TASK_LOCATE_TASK);
    ASSERT_EQ(locates.size(), 1u);
    EXPECT_EQ(locates[0].file_id, 77);

    // A backup-task row works on its task.
    TaskOperations task;
    task.devkey = "vkhOps";
    // A row of kind 4 stands for a backup task. Its pause and delete post backup-task jobs
    // carrying its backup id, not file-task jobs.
    task.kind = 4;
    task.backupId = 4;
    TaskOperations::onPauseClicked(&task);
    TaskOperations::onDeleteClicked(&task);
    auto taskPauses = jobsOf<BackupTaskPauseJob>(TASK_PAUSE_BACKUP_TASKS);
    ASSERT_EQ(taskPauses.size(), 1u);
    EXPECT_EQ(taskPauses[0].backup_ids, std::vector<int>{4});
    EXPECT_EQ(jobsOf<BackupTaskIdsJob>(TASK_DELETE_BACKUP_TASKS).size(), 1u);
}

// ----- counts, badges, toolbar -----

TEST_F(TaskRulesTest, BadgesAndToolbarFollowCountsAndLocalChanges)
{
    const std::string d = freshDevice();
    TaskPageResult p = page(d, 2, 1);
    p.downloads = {download(5, 6)};
    TaskWindow* w = windowShowing(2, p);
    TaskDeviceEntry* entry = w->deviceEntries.forward.begin()->second;
    const TaskDeviceGroup& g = w->deviceGroups[entry];

    // Badges count what is not status 7. Uploads 2+1 give 3 and downloads 1 give 1. The device
    // badge is 3+1+1=5, the extra 1 being the status-0 entry of the third map. The finished badge
    // is 4+2+5=11.
    countsOf(d, {{{0, 2}, {3, 1}, {7, 4}}, {{6, 1}, {7, 2}}, {{3, {{0, 1}, {7, 5}}}}});
    EXPECT_EQ(text(entry->badge), L" 5 ");
    EXPECT_EQ(text(g.uploads->badge), L" 3 ");
    EXPECT_EQ(text(g.downloads->badge), L" 1 ");
    EXPECT_EQ(text(g.finished->badge), L" 11 ");
    EXPECT_TRUE(shownInCell(w->pauseAllButton));
    EXPECT_FALSE(w->pauseAllButton->disabled);
    // The list on show is downloads, with no paused download, so start-all is disabled while
    // pause-all stays enabled.
    EXPECT_TRUE(w->startAllButton->disabled);
    EXPECT_FALSE(w->deleteAllButton->disabled);
    EXPECT_FALSE(shownInCell(w->clearRecordsButton));

    // Pausing the transferring download: one paused, none transferring,
    // and nothing taken from other statuses.
    deliver(TASK_PAUSE_FILE_TASKS, new FileTaskPauseJob{d, 2, true, -1, {5}});
    TransferStatusCounts& c = w->statusCounts[d];
    EXPECT_EQ(c.downloadCounts[2], 1);
    EXPECT_EQ(c.downloadCounts[6], 0);
    EXPECT_EQ(c.uploadCounts[0], 2);  // uploads are not touched by a download
    EXPECT_TRUE(w->pauseAllButton->disabled);
    EXPECT_FALSE(w->startAllButton->disabled);
    // Starting it again: waiting, no longer paused.
    deliver(TASK_PAUSE_FILE_TASKS, new FileTaskPauseJob{d, 2, false, -1, {5}});
    // Starting a download moves it to status 8, and the row's progress cell (column 2) follows.
    // Status 8 enables pause-all again.
    EXPECT_EQ(c.downloadCounts[8], 1);
    EXPECT_EQ(c.downloadCounts[2], 0);
    EXPECT_EQ(cell<TaskProgress>(w->downloadsTable, w->downloadRows.forward[5], 2)->status, 8);
    EXPECT_FALSE(w->pauseAllButton->disabled);

    // Zero counts: grey kind text, hidden badges.
    countsOf(d, {});
    EXPECT_FALSE(shownInCell(entry->badge));
    EXPECT_FALSE(shownInCell(g.uploads->badge));
    EXPECT_EQ(g.uploads->kindLabel->GetTextColor(), 0xFF868686u);

    // The finished list shows the clear button alone, enabled by any finished row.
    show(w, 3, page(d, 3, 0));
    for (const auto& [counts, enabled] : std::vector<std::pair<TransferStatusCounts, bool>>{
             {{}, false}, {{{{7, 1}}, {}, {}}, true}, {{{}, {}, {{2, {{7, 1}}}}}, true}, {{{{0, 3}}, {{8, 1}}, {}}, false}}) {
        countsOf(d, counts);
        EXPECT_TRUE(shownInCell(w->clearRecordsButton));
        EXPECT_EQ(w->clearRecordsButton->disabled, !enabled);
        EXPECT_FALSE(shownInCell(w->pauseAllButton));
    }
    w->Close();
}

TEST_F(TaskRulesTest, ResultsThatMoveRowsBetweenCountsAndOpeningAListAskForTheStoresCounts)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> result;
        bool asks;
    };
    // The first six results change a row's status or remove rows, so the window asks the store for
    // the device's counts. A progress notice that keeps status 6 does not.
    const Case cases[] = {
        {"rows deleted", [](const std::string& d) { deliver(TASK_DELETE_FILE_TASKS, new FileTaskIdsJob{d, -1, 1, {1, 2}, false, {}}); }, true},
        {"finished rows deleted", [](const std::string& d) { deliver(TASK_DELETE_FILE_TASKS, new FileTaskIdsJob{d, -1, 3, {1}, true, {2}}); }, true},
        {"a download failed", [](const std::string& d) { deliver(TASK_UPDATE_FILE_TASK, new FileTaskUpdate{2, d, 1, -1, 3, "失败", 10, 0, ""}); }, true},
        {"an upload waits again", [](const std::string& d) { deliver(TASK_UPDATE_FILE_TASK, new FileTaskUpdate{1, d, 1, -1, 0, "", 10, 0, ""}); }, true},
        {"rows paused", [](const std::string& d) { deliver(TASK_PAUSE_FILE_TASKS, new FileTaskPauseJob{d, 2, true, -1, {1}}); }, true},
        {"an upload deferred", [](const std::string& d) { deliver(TASK_FILE_TASK_DEFERRED, new FileTaskDeferred{d, 1, 1}); }, true},
        {"progress", [](const std::string& d) { deliver(TASK_UPDATE_FILE_TASK, new FileTaskUpdate{2, d, 1, -1, 6, "", 10, 5, ""}); }, false},
    };
    TaskWindow* all = TaskWindow::getInstance();
    // `jobsOf` waits for the engine to go idle first, so a refresh posted late by a worker is
    // still seen.
    auto refreshedFor = [](const std::string& d) {
        for (const DeviceQueueJob& j : jobsOf<DeviceQueueJob>(TASK_REFRESH_ENTRY))
            if (j.deviceId == d) return true;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A device whose lists are not on show in any window.
        const std::string d = freshDevice();
        // The device is added only to the all-devices window, and no list of it is selected. Each
        // result therefore reaches a window that shows none of its rows.
        all->addDeviceGroup(d);
        countsOf(d, {{{0, 2}}, {{6, 1}}, {}});
        clearJobs();
        c.result(d);
        EXPECT_EQ(refreshedFor(d), c.asks);
        // Removing the group keeps these throwaway devices out of the all-devices window in later
        // cases and tests.
        all->removeDeviceGroup(d);
    }

    // Opening a list, or the hidden all-devices window, asks for the counts
    // of what it shows.
    const std::string d = freshDevice();
    all->addDeviceGroup(d);
    TaskDeviceEntry* entry = nullptr;
    all->deviceEntries.findValue(d, entry);
    entry->setExpanded(true);
    clearJobs();
    // Selecting a list asks for its page and also for the device's counts.
    all->deviceGroups[entry].downloads->OnSelected();
    EXPECT_TRUE(refreshedFor(d));
    ::ShowWindow(all->GetHWND(), SW_HIDE);
    clearJobs();
    // Opening the hidden all-devices window asks again for the counts of the devices it shows.
    TaskWindow::openAllDevices();
    EXPECT_TRUE(refreshedFor(d));
    ::ShowWindow(all->GetHWND(), SW_HIDE);
    all->removeDeviceGroup(d);
}

TEST_F(TaskRulesTest, ANoticeForARowThatLeftOrAlreadyHasItsStatusLeavesTheLocalCountsAlone)
{
    const std::string d = freshDevice();
    TaskPageResult p = page(d, 1, 2);
    p.uploads = {upload(1, 6), upload(2, 2)};
    TaskWindow* w = windowShowing(1, p);
    // Row 2 shown paused, as on a connected device (this one is not).
    cell<TaskProgress>(w->uploadsTable, w->uploadRows.forward[2], 2)->setStatus(2, d);
    // Counts: one upload at status 6 (row 1) and one at 2 (row 2).
    countsOf(d, {{{6, 1}, {2, 1}}, {}, {}});
    // Row 1 finished; the pause asked for it before comes back afterwards.
    deliver(TASK_UPDATE_FILE_TASK, new FileTaskUpdate{1, d, 1, -1, 7, "", 1000, 1000, ""});
    ASSERT_FALSE(w->uploadRows.forward.count(1));
    // The pause names row 1, which is no longer shown, so nothing in the local counts moves.
    deliver(TASK_PAUSE_FILE_TASKS, new FileTaskPauseJob{d, 1, true, -1, {1}});
    // Row 2 was paused already.
    deliver(TASK_PAUSE_FILE_TASKS, new FileTaskPauseJob{d, 1, true, -1, {2}});
    const auto& m = w->statusCounts[d].uploadCounts;
    EXPECT_EQ(m.at(6), 1);
    EXPECT_EQ(m.at(2), 1);
    // The row on show that really changes is still counted at once.
    deliver(TASK_PAUSE_FILE_TASKS, new FileTaskPauseJob{d, 1, false, -1, {2}});
    EXPECT_EQ(m.at(2), 0);
    EXPECT_EQ(m.at(0), 1);
    w->Close();
}

TEST_F(TaskRulesTest, WholeListOperationsPostForTheListOnShowAndReloadWhenDone)
{
    const std::string d = freshDevice();
    TaskPageResult p = page(d, 1, 1);
    p.uploads = {upload(1, 3)};
    TaskWindow* w = windowShowing(1, p);
    // The only upload has failed (status 3), so nothing is left to pause and start-all is enabled.
    countsOf(d, {{{3, 1}}, {}, {}});
    EXPECT_TRUE(w->pauseAllButton->disabled);
    EXPECT_FALSE(w->startAllButton->disabled);
    clearJobs();
    // The handlers are called directly, whatever the buttons' disabled state. Each one posts its
    // job for the list on show, device d and kind 1, and brings up the loading panel.
    TaskWindow::onPauseAllClicked(w);
    TaskWindow::onStartAllClicked(w);
    TaskWindow::onDeleteAllClicked(w);
    EXPECT_TRUE(w->loadingPanel->IsVisible());
    auto pauses = jobsOf<PauseAllJob>(TASK_PAUSE_ALL);
    // Both are carried out, in the order of the clicks.
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_TRUE(pauses[0].pause);
    EXPECT_FALSE(pauses[1].pause);
    EXPECT_EQ(pauses.back().facc_id, d);
    EXPECT_EQ(pauses.back().kind, 1);
    // Both pause-all jobs go on one queue named after the device, `d + "_pause_all"`.
    EXPECT_EQ(ProcessHelper::getInstance().engine().queueNameOf(pauses.back().queue_id), d + "_pause_all");
    auto removes = jobsOf<RemoveAllJob>(TASK_REMOVE_ALL);
    ASSERT_EQ(removes.size(), 1u);
    EXPECT_EQ(removes[0].kind, 1);

    clearJobs();
    // Fields: queue 0, device, backup id -1, kind. A remove-all result for another kind of the
    // device leaves the uploads list as it is.
    deliver(TASK_REMOVE_ALL, new RemoveAllJob{0, d, -1, 2});  // another list: nothing
    EXPECT_TRUE(jobsOf<TaskPageRequest>(TASK_LOAD_TASK_PAGE).empty());
    // For the kind on show, the result reloads the page, refreshes the device's counts, and posts
    // hash or upload work. The test accepts either of the last two.
    deliver(TASK_REMOVE_ALL, new RemoveAllJob{0, d, -1, 1});
    auto reload = jobsOf<TaskPageRequest>(TASK_LOAD_TASK_PAGE);
    ASSERT_EQ(reload.size(), 1u);
    EXPECT_EQ(reload[0].kind, 1);
    EXPECT_FALSE(jobsOf<DeviceQueueJob>(TASK_REFRESH_ENTRY).empty());
    EXPECT_FALSE(jobsOf<DeviceArgJob>(TASK_CALC_FILE).empty() && jobsOf<DeviceArgJob>(TASK_UPLOAD_FILE).empty());
    w->Close();
}

// The whole-list worker of these tests: records each command, holds those of
// one device at a gate, and hands every command back as its result.
struct BulkGate {
    std::mutex m;
    std::condition_variable cv;
    // Commands for this device block in the handler until `open` is set. The other devices'
    // commands pass straight through.
    std::string heldDevice;
    bool open = false;
    // One entry per command, in arrival order. It is recorded before any wait, so a held command
    // is already visible here.
    std::vector<std::pair<std::string, bool>> served;  // (device, pause)
};
// The handler is a plain function pointer with no context, so it reaches the gate through this
// pointer. The pointer is valid only while the test's local gate lives.
BulkGate* g_bulk = nullptr;

// Replaces the recorder for `TASK_PAUSE_ALL`. A payload that is not a `PauseAllJob` is dropped,
// and nothing is sent back for it.
void gatedPauseAll(TaskEngine& engine, int, TaskPayload& payload)
{
    const PauseAllJob* job = payload.as<PauseAllJob>();
    if (!job) return;
    {
        std::unique_lock<std::mutex> lk(g_bulk->m);
        g_bulk->served.emplace_back(job->facc_id, job->pause);
        // Wakes the test, which polls `served`. The wait that follows is capped at 60 seconds, so
        // a test that fails cannot leave a worker stuck forever.
        g_bulk->cv.notify_all();
        if (job->facc_id == g_bulk->heldDevice)
            g_bulk->cv.wait_for(lk, std::chrono::seconds(60), [] { return g_bulk->open; });
    }
    // The command is moved out of the payload and sent back as its own `kAllPaused` result, which
    // the dispatcher then hands to the windows.
    engine.send(kAllPaused, payload.take<PauseAllJob>());
}

TEST_F(TaskRulesTest, WholeListCommandsOfDevicesAreAllCarriedOutWhileAnotherDevicesCommandIsSlow)
{
    // A result dispatcher must run so that the `kAllPaused` results sent by the workers reach the
    // windows on the UI thread.
    ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
    // The results go to the windows' dispatcher for the test's length.
    ResultSink* const before = ResultHandOff::process().attach(&ProcessUIHelper::getInstance());
    BulkGate gate;
    g_bulk = &gate;
    ProcessHelper::getInstance().engine().setHandler(TASK_PAUSE_ALL, &gatedPauseAll);

    std::vector<TaskWindow*> windows;
    std::vector<std::string> devices;
    // Three devices, each with its own window showing one upload at status 0.
    for (int i = 0; i < 3; ++i) {
        TaskPageResult p = page(freshDevice(), 1, 1);
        p.uploads = {upload(1, 0)};
        windows.push_back(windowShowing(1, p));
        devices.push_back(p.facc_id);
    }
    gate.heldDevice = devices[0];
    auto servedOf = [&](const std::string& d) {
        std::vector<bool> out;
        std::lock_guard<std::mutex> g(gate.m);
        for (const auto& [device, pause] : gate.served)
            if (device == d) out.push_back(pause);
        return out;
    };
    // A's pause-all is slow; B pauses, then starts its list again; C starts.
    TaskWindow::onPauseAllClicked(windows[0]);
    // Waits until A's command is inside the gate. The other clicks are thus posted while A is
    // certainly held.
    ASSERT_TRUE(shelltest::WaitFor([&] { return servedOf(devices[0]).size() == 1; }));
    TaskWindow::onPauseAllClicked(windows[1]);
    TaskWindow::onStartAllClicked(windows[1]);
    TaskWindow::onStartAllClicked(windows[2]);
    // B's and C's commands are carried out and come back while A's is held;
    // each reloads its window's list (its spinner ends with that page).
    EXPECT_TRUE(shelltest::WaitFor([&] {
        // B's pause and start are served in click order and C's start is served too. Their results
        // arrive and leave a reload pending in each window, all while A is still held.
        return servedOf(devices[1]) == std::vector<bool>{true, false} && servedOf(devices[2]) == std::vector<bool>{false} &&
               windows[1]->wanted.pending && windows[2]->wanted.pending;
    }));
    // A's result has not come back, so its window has asked for nothing yet.
    EXPECT_FALSE(windows[0]->wanted.pending);
    {
        std::lock_guard<std::mutex> g(gate.m);
        // `open` is set under the lock, so the held worker's predicate reads it after the notify.
        gate.open = true;
        gate.cv.notify_all();
    }
    EXPECT_TRUE(shelltest::WaitFor([&] { return windows[0]->wanted.pending; }));
    // The workers hand their results to the UI thread: it runs meanwhile.
    EXPECT_TRUE(qmtest::waitEngineIdle(60000));
    ResultHandOff::process().attach(before);
    g_bulk = nullptr;
    for (TaskWindow* w : windows) w->Close();
}

TEST_F(TaskRulesTest, PagerTextPagesAndRefusedPageNumbers)
{
    const std::string d = freshDevice();
    // With 500 rows to a page, 37 tasks make 1 page and 1200 make ceil(1200/500)=3.
    for (const auto& [total, pages] : {std::pair<int64_t, int>{37, 1}, {1200, 3}}) {
        TaskPageResult p = page(d, 2, total);
        p.downloads = {download(1)};
        TaskWindow* w = windowShowing(2, p);
        // The count label is the total followed by a fixed suffix.
        EXPECT_EQ(text(w->pager->countLabel), std::to_wstring(total) + L"任务");
        EXPECT_EQ(w->pager->pageCount, pages);
        EXPECT_TRUE(w->pager->IsVisible());
        clearJobs();
        // A negative offset is refused. No page request is posted; only a toast is.
        TaskWindow::onPageChanged(-1, w);
        EXPECT_TRUE(jobsOf<TaskPageRequest>(TASK_LOAD_TASK_PAGE).empty());
        auto toasts = jobsOf<ToastJob>(TASK_WEAKHINT);
        ASSERT_FALSE(toasts.empty());
        EXPECT_EQ(toasts.back().text, L"页码超出有效范围");
        // The value is passed on as the request's offset.
        TaskWindow::onPageChanged(500, w);
        auto asked = jobsOf<TaskPageRequest>(TASK_LOAD_TASK_PAGE);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].offset, 500);
        w->Close();
        // The same device is used in both passes. Waiting until its window is gone makes
        // `windowShowing` build a new one next time.
        shelltest::WaitFor([&] { return !TaskWindow::hasDeviceWindow(d); });
    }
}

// ----- unfinished rows -----

TEST_F(TaskRulesTest, UploadRowsShowTheirRecordAndFollowNotices)
{
    const std::string d = freshDevice();
    TaskPageResult p = page(d, 1, 2);
    UploadFileInfo failed = upload(2, 3);
    failed.transferErrorMessage = "设备拒绝上传";
    // Row 1 is at status 6. Row 2 failed and carries its own error text.
    p.uploads = {upload(1, 6), failed};
    TaskWindow* w = windowShowing(1, p);
    ASSERT_EQ(w->uploadRows.size(), 2u);
    CommonTableRow* row = w->uploadRows.forward[1];
    // Both rows belong to the user (backup id -1), and the anchor is the first of them, row 1.
    EXPECT_EQ(w->uploadAnchorRow, row);
    EXPECT_EQ(cell<CommonTableName>(w->uploadsTable, row, 0)->getName(), L"up1.bin");
    // The name cell shows the file name from `localPath`, with its button disabled.
    EXPECT_TRUE(cell<CommonTableName>(w->uploadsTable, row, 0)->nameButton->disabled);
    // The device is not connected: every row shows so, a failed one its error.
    EXPECT_EQ(text(cell<TaskProgress>(w->uploadsTable, row, 2)->label), L"未连接设备");
    // The device is not connected, so row 1 shows the not-connected text. The failed row shows its
    // error message instead.
    EXPECT_EQ(text(cell<TaskProgress>(w->uploadsTable, w->uploadRows.forward[2], 2)->label), L"设备拒绝上传");

    // Sends a notice for file 1. Only status 3 carries an error message.
    auto update = [&](int status, int64_t done, int64_t total) {
        auto* u = new FileTaskUpdate;
        u->kind = 1;
        u->deviceId = d;
        u->fileId = 1;
        u->status = status;
        u->fileBytes = total;
        u->transferredBytes = done;
        u->errorMessage = status == 3 ? "连接中断" : "";
        deliver(TASK_UPDATE_FILE_TASK, u);
    };
    TaskProgress* progress = cell<TaskProgress>(w->uploadsTable, row, 2);
    CommonTableBytes* bytes = cell<CommonTableBytes>(w->uploadsTable, row, 1);
    update(1, 0, 4096);
    EXPECT_EQ(progress->status, 1);
    EXPECT_EQ(bytes->totalBytes, 4096);
    update(5, 100, 4096);
    EXPECT_EQ(text(progress->label), L"正在计算hash");
    update(6, 1024, 4096);
    // 1024×100/4096 = 25, so the label and `percent` both show 25, and the bytes cell shows 1024
    // done.
    EXPECT_EQ(text(progress->label), L"正在上传25%");
    EXPECT_EQ(progress->percent, 25);
    EXPECT_EQ(bytes->doneBytes, 1024);
    // A notice of another size (the file was replaced by a version of that
    // size) shows it; one naming none leaves the size shown.
    update(6, 1024, 8192);
    EXPECT_EQ(bytes->totalBytes, 8192);
    // A notice with a total of 0 keeps 8192. The percentage becomes 0×100/8192 = 0.
    update(6, 0, 0);
    EXPECT_EQ(bytes->totalBytes, 8192);
    EXPECT_EQ(text(progress->label), L"正在上传0%");
    update(3, 0, 4096);
    EXPECT_EQ(progress->status, 3);
    EXPECT_EQ(text(progress->label), L"连接中断");
    auto* ops = cell<TaskOperations>(w->uploadsTable, row, 3);
    EXPECT_TRUE(shownInCell(ops->retryButton));
    // The automatic re-upload sets failed rows back to waiting.
    w->statusCounts[d].uploadCounts = {{3, 2}};
    if (TaskWindow* all = TaskWindow::existingInstance()) (void)all;
    w->onFailedUploadsReset(d);
    EXPECT_EQ(progress->status, 0);
    EXPECT_EQ(w->statusCounts[d].uploadCounts[0], 2);
    EXPECT_EQ(w->statusCounts[d].uploadCounts[3], 0);
    // Finished: the row leaves the list.
    update(7, 4096, 4096);
    EXPECT_FALSE(w->uploadRows.forward.count(1));
    EXPECT_EQ(w->uploadAnchorRow, w->uploadRows.forward[2]);
    EXPECT_EQ(w->currentPage.total, 1);
    w->Close();
}

TEST_F(TaskRulesTest, ProgressNoticesMoveTheBarWhereALayoutPutsItWithoutLayingTheWindowOut)
{
    const std::string d = freshDevice();
    TaskPageResult p = page(d, 2, 40);
    // Forty downloads at status 6 on one page, so that row 40 sits below the visible part of the
    // list.
    for (int64_t id = 1; id <= 40; ++id) p.downloads.push_back(download(id, 6));
    TaskWindow* w = windowShowing(2, p);
    MoveWindow(w->GetHWND(), 0, 0, 1400, 900, TRUE);
    ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
    CPaintManagerUI& pm = w->GetPaintManager();
    pm.UpdateLayout();
    // The last row, reached by scrolling.
    TaskProgress* progress = cell<TaskProgress>(w->downloadsTable, w->downloadRows.forward[40], 2);
    auto notice = [&](int64_t done) {
        auto* u = new FileTaskUpdate;
        u->kind = 2;
        u->deviceId = d;
        u->fileId = 40;
        u->status = 6;
        u->fileBytes = 1000;
        u->transferredBytes = done;
        deliver(TASK_UPDATE_FILE_TASK, u);
    };
    // A first notice at 250 of 1000 shows the bar, so the steps below start from a shown bar.
    notice(250);
    pm.UpdateLayout();
    ASSERT_TRUE(progress->bar->IsVisible());
    // Each step from a shown bar to a shown bar needs no layout, also after
    // the list scrolled; after a full layout the bar is where the notice put it.
    struct Step {
        long scroll;
        int64_t done;
        bool barShown;
        bool layoutNeeded;
    };
    // Each step gives a scroll, a done value, and whether the bar shows and a layout is needed.
    // Done 0 hides the bar, and going from hidden to 10 needs a layout. Every move from a shown
    // bar to a shown bar needs none, even after scrolling.
    const Step steps[] = {{100000, 600, true, false}, {100000, 1000, true, false}, {300, 400, true, false},
                          {100000, 0, false, true},   {100000, 10, true, true},    {0, 999, true, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.done);
        w->downloadsTable->body->SetScrollPos(MakeSize(0, s.scroll));
        // A scroll of 100000 ends at the bottom of the list, and 0 at the top.
        EXPECT_EQ(w->downloadsTable->body->GetList()->GetScrollPos().cy > 0, s.scroll > 0);
        pm.UpdateLayout();
        notice(s.done);
        // Checks whether the notice alone asked for a layout, before any further layout runs.
        EXPECT_EQ(pm.IsUpdateNeeded(), s.layoutNeeded);
        pm.UpdateLayout();
        EXPECT_EQ(progress->bar->IsVisible(), s.barShown);
        const RECT noticed = progress->bar->GetPos();
        // Forces a full layout so the bar's laid-out place can be compared with where the notice
        // put it.
        pm.NeedUpdate();
        pm.UpdateLayout();
        if (!s.barShown) continue;
        const RECT track = progress->track->GetPos();
        // The track must be wider than 100 pixels for the width check to tell percentages apart.
        ASSERT_GT(track.right - track.left, 100);
        const RECT laid = progress->bar->GetPos();
        EXPECT_EQ(laid, noticed);
        EXPECT_EQ(laid.left, track.left);
        EXPECT_EQ(laid.top, track.top);
        // The width follows the whole percentage. Done 999 gives 999×100/1000 = 99, so the width
        // is track×99/100, and 600 gives 60 percent of the track.
        EXPECT_EQ(laid.right - laid.left, (track.right - track.left) * (s.done * 100 / 1000) / 100);
    }
    w->Close();
}

TEST_F(TaskRulesTest, AnnouncedRowsStopAtAFullPageButCountInTheTotal)
{
    const std::string d = freshDevice();
    TaskPageResult p = page(d, 2, 0);
    TaskWindow* w = windowShowing(2, p);
    EXPECT_TRUE(w->downloadsEmptyPanel->IsVisible());
    TaskRowsResult added;
    added.deviceId = d;
    added.kind = 2;
    // 501 rows are announced to a list showing none.
    for (int i = 1; i <= 501; ++i) added.downloadFiles.push_back(download(i));
    deliver(TASK_FILE_TASKS_ADDED, new TaskRowsResult(added));
    // Only 500 rows, one page, are shown. The total still counts all 501, so the pager shows
    // ceil(501/500) = 2 pages.
    EXPECT_EQ(w->downloadRows.size(), 500u);
    EXPECT_EQ(w->downloadsTable->rows.size(), 500u);
    EXPECT_EQ(w->currentPage.total, 501);
    EXPECT_EQ(text(w->pager->countLabel), L"501任务");
    EXPECT_FALSE(w->downloadsEmptyPanel->IsVisible());
    EXPECT_EQ(w->pager->pageCount, 2);
    // Announced again (a fetch meeting the announcement): no second row.
    TaskRowsResult again;
    again.deviceId = d;
    again.kind = 2;
    again.downloadFiles = {download(3)};
    // Drops one record from the page so that it has room for another row. Only the duplicate check
    // below can then keep download 3 from being added again.
    w->currentPage.downloads.pop_back();
    deliver(TASK_FETCH_TASK_ROWS, new TaskRowsResult(again));
    EXPECT_EQ(w->downloadsTable->rows.size(), 500u);
    // The id map and the table rows stay in step, with no second row for download 3.
    EXPECT_EQ(w->downloadRows.size(), w->downloadsTable->rows.size());
    w->Close();
}

TEST_F(TaskRulesTest, BackupUploadRowsGatherAboveTheUsersOwnUploads)
{
    const std::string d = freshDevice();
    TaskPageResult p = page(d, 1, 2);
    // Row 1 belongs to backup 5 and row 2 is the user's own, so the anchor is row 2, the first
    // user row.
    p.uploads = {upload(1, 0, 5), upload(2)};  // an automatic-backup row, then the user's
    TaskWindow* w = windowShowing(1, p);
    CommonTableRow* anchor = w->uploadRows.forward[2];
    ASSERT_EQ(w->uploadAnchorRow, anchor);
    TaskRowsResult added;
    added.deviceId = d;
    added.kind = 5;
    added.uploadFiles = {upload(10, 0, 5), upload(11, 0, 5)};
    // Announced rows of kind 5 are placed before the anchor, after the backup rows already shown.
    // The total grows by their number, from 2 to 4.
    deliver(TASK_FILE_TASKS_ADDED, new TaskRowsResult(added));
    std::vector<int64_t> order;
    for (CommonTableRow* r : w->uploadsTable->rows) order.push_back(w->uploadRows.reverse[r]);
    EXPECT_EQ(order, (std::vector<int64_t>{1, 10, 11, 2}));
    EXPECT_EQ(w->currentPage.total, 4);
    // Removing the anchor moves it on; removing the last leaves none.
    deliver(TASK_DELETE_FILE_TASKS, new FileTaskIdsJob{d, -1, 1, {2}, false, {}});
    EXPECT_EQ(w->uploadAnchorRow, nullptr);
    w->Close();
}

TEST_F(TaskRulesTest, RemovalsReloadOnlyWhereAPageWouldStayShort)
{
    struct Case {
        const char* what;
        int kind;
        int64_t total;
        int64_t offset;
        int rows;
        std::vector<int64_t> removed;
        bool reload;
    };
    // Each case gives kind, total, offset, rows shown, ids removed and whether a reload is
    // expected. With 25 rows and 6 removed, 19 are left, fewer than 20, so the page reloads. A
    // full first page losing one reloads for downloads but not for uploads. A removal matching no
    // row (999) reloads.
    const Case cases[] = {
        {"uploads, only page", 1, 30, 0, 30, {1, 2}, false},
        {"uploads, first of several, fewer than 20 left", 1, 1200, 0, 25, {1, 2, 3, 4, 5, 6}, true},
        {"uploads, full first page loses one", 1, 1200, 0, 500, {1}, false},
        {"downloads, full first page loses one", 2, 1200, 0, 500, {1}, true},
        {"downloads, last page", 2, 1200, 1000, 200, {1}, false},
        {"nothing removed", 1, 30, 0, 10, {999}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string d = freshDevice();
        TaskPageResult p = page(d, c.kind, c.total, c.offset);
        for (int i = 1; i <= c.rows; ++i)
            if (c.kind == 1)
                p.uploads.push_back(upload(i));
            else
                p.downloads.push_back(download(i));
        TaskWindow* w = windowShowing(c.kind, p);
        clearJobs();
        deliver(TASK_DELETE_FILE_TASKS, new FileTaskIdsJob{d, -1, c.kind, c.removed, false, {}});
        auto reloads = jobsOf<TaskPageRequest>(TASK_RELOAD_TASK_PAGE);
        EXPECT_EQ(!reloads.empty(), c.reload);
        if (!reloads.empty()) {
            // The reload asks for the same offset as the page on show.
            EXPECT_EQ(reloads[0].offset, c.offset);
        }
        // The total drops by the number of ids named, even when none matched: 30 − 1 = 29 in the
        // last case.
        EXPECT_EQ(w->currentPage.total, c.total - static_cast<int64_t>(c.removed.size()));
        w->Close();
        shelltest::WaitFor([&] { return !TaskWindow::hasDeviceWindow(d); });
    }
}

TEST_F(TaskRulesTest, AReloadedPageIsMergedOrAskedForAgain)
{
    const std::string d = freshDevice();
    TaskPageResult p = page(d, 1, 3);
    p.uploads = {upload(1), upload(2), upload(3)};
    TaskWindow* w = windowShowing(1, p);
    // Its first record is the first row: only the new record is added.
    TaskPageResult same = page(d, 1, 4);
    same.uploads = {upload(1), upload(2), upload(3), upload(4)};
    clearJobs();
    deliver(TASK_RELOAD_TASK_PAGE, new TaskPageResult(same));
    EXPECT_EQ(w->uploadRows.size(), 4u);
    EXPECT_TRUE(jobsOf<TaskPageRequest>(TASK_LOAD_TASK_PAGE).empty());
    // Its first record is further down: the page is asked for again.
    TaskPageResult moved = page(d, 1, 2);
    moved.uploads = {upload(3), upload(4)};
    deliver(TASK_RELOAD_TASK_PAGE, new TaskPageResult(moved));
    EXPECT_EQ(w->uploadRows.size(), 4u);
    EXPECT_EQ(jobsOf<TaskPageRequest>(TASK_LOAD_TASK_PAGE).size(), 1u);
    // An empty reload goes one page back (the first page asks for itself).
    clearJobs();
    // An empty reload asks for the page before this one. From offset 0 that is offset 0 again.
    deliver(TASK_RELOAD_TASK_PAGE, new TaskPageResult(page(d, 1, 0)));
    auto back = jobsOf<TaskPageRequest>(TASK_LOAD_TASK_PAGE);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].offset, 0);
    w->Close();
}

TEST_F(TaskRulesTest, ADeferredFailedUploadLeavesTheListAndCountsOnceAsFailed)
{
    const std::string d = freshDevice();
    TaskWindow* all = TaskWindow::getInstance();
    all->addDeviceGroup(d);
    TaskDeviceEntry* entry = nullptr;
    all->deviceEntries.findValue(d, entry);
    // Counts: one upload at 6 and one at 0. They match the two rows of the page delivered below.
    countsOf(d, {{{6, 1}, {0, 1}}, {}, {}});
    entry->setExpanded(true);
    all->deviceGroups[entry].uploads->OnSelected();
    TaskPageResult p = page(d, 1, 2);
    p.uploads = {upload(1, 6), upload(2, 0)};
    deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(p));
    ASSERT_EQ(all->currentPage.facc_id, d);
    clearJobs();
    // Fields: kind 1, device, file 1, backup -1, status 3 with a message, 1000 bytes, 10 done.
    auto* u = new FileTaskUpdate{1, d, 1, -1, 3, "失败", 1000, 10, ""};
    deliver(TASK_UPDATE_FILE_TASK, u);
    // The failed row is deferred. It leaves the list and is counted once among the failed uploads.
    deliver(TASK_FILE_TASK_DEFERRED, new FileTaskDeferred{d, 1, 1});
    EXPECT_FALSE(all->uploadRows.forward.count(1));
    EXPECT_EQ(all->statusCounts[d].uploadCounts[3], 1);
    EXPECT_EQ(sumActiveCounts(all->statusCounts[d].uploadCounts), 1);
    // One `TaskRowsRequest` asks for a single row to fill the place left on the page. Its `window`
    // field is 2.
    auto fetch = jobsOf<TaskRowsRequest>(TASK_FETCH_TASK_ROWS);
    ASSERT_EQ(fetch.size(), 1u);
    EXPECT_EQ(fetch[0].window, 2);
    EXPECT_EQ(fetch[0].count, 1);
    all->removeDeviceGroup(d);
}

// ----- finished and backup-task rows -----

TEST_F(TaskRulesTest, FinishedRowsTellHowAndWhenTheyFinished)
{
    const std::string d = freshDevice();
    TaskPageResult p = page(d, 3, 5);
    // Builds one finished record per kind. Its upload, download and backup parts all share the id,
    // and `offset` sets the upload's `transferOffset`.
    auto item = [](int kind, int64_t id, int32_t backupId, int64_t offset) {
        TransferHistoryItem i;
        i.kind = kind;
        UploadFileInfo u = upload(id, 7, backupId);
        u.transferOffset = offset;
        i.uploadFile = u;
        i.downloadFile = download(id, 7);
        i.backupFile.fileId = id;
        i.backupFile.backupId = backupId;
        i.backupFile.localPath = L"/b/f.txt";
        return i;
    };
    // Finished rows: kind-1 uploads with offset 0 and 100, a kind-1 upload of backup 4, a kind-2
    // download, and a kind-5 row of backup 4.
    p.history = {item(1, 1, -1, 0), item(1, 2, -1, 100), item(1, 3, 4, 0), item(2, 1, -1, 0), item(5, 1, 4, 0)};
    struct tm t{};
    t.tm_year = 123;
    t.tm_mon = 0;
    t.tm_mday = 4;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    t.tm_isdst = -1;
    // `tm_isdst` = -1 lets `mktime` choose summer time itself. The value read back below is then
    // that same local time, in year-month-day hours:minutes:seconds form.
    p.history[0].uploadFile.finishTimestamp = mktime(&t);
    TaskWindow* w = windowShowing(3, p);
    // The texts expected, in row order. Two kind-1 uploads that differ only in `transferOffset` (0
    // or 100) get different texts. A backup id or kind 5 gives the backup text.
    const wchar_t* states[] = {L"  秒传完成", L"  上传完成", L"  备份完成", L"  下载完成", L"  备份完成"};
    int i = 0;
    for (CommonTableRow* row : w->finishedTable->rows) {
        EXPECT_EQ(text(cell<CLabelUI>(w->finishedTable, row, 3)), states[i++]);
        auto* ops = cell<TaskOperations>(w->finishedTable, row, 4);
        // Each finished row's operations are marked finished and show no pause button.
        EXPECT_TRUE(ops->finished);
        EXPECT_FALSE(shownInCell(ops->pauseButton));
    }
    EXPECT_EQ(text(cell<CLabelUI>(w->finishedTable, w->finishedTable->rows.front(), 2)), L"  2023-01-04 09:05:03");
    EXPECT_EQ(cell<TaskOperations>(w->finishedTable, w->finishedTable->rows.back(), 4)->backupId, 4);

    // Two rows removed (same id, two kinds): nothing asked; none found: a reload.
    clearJobs();
    // Fields: device, backup id, list kind, ids, finished, kinds. With kinds {1,2}, id 1 is
    // removed as an upload and as a download. The kind-5 row with id 1 stays, so 5 rows become 3
    // without a reload.
    FileTaskIdsJob removal{d, -1, 1, {1, 1}, false, {}};
    removal.finished = true;
    removal.kinds = {1, 2};
    deliver(TASK_DELETE_FILE_TASKS, new FileTaskIdsJob(removal));
    EXPECT_EQ(w->finishedRows.size(), 3u);
    EXPECT_TRUE(w->finishedRows.forward.count(FinishedRowKey{1, 5}));
    EXPECT_EQ(w->currentPage.total, 3);
    EXPECT_TRUE(jobsOf<TaskPageRequest>(TASK_RELOAD_TASK_PAGE).empty());
    // The same removal matches no row now, so the finished page is asked for again.
    deliver(TASK_DELETE_FILE_TASKS, new FileTaskIdsJob(removal));
    EXPECT_EQ(jobsOf<TaskPageRequest>(TASK_RELOAD_TASK_PAGE).size(), 1u);
    w->Close();
}

TEST_F(TaskRulesTest, BackupTaskRowsShowTheTasksState)
{
    struct Case {
        const char* what;
        std::map<int32_t, int64_t> counts;
        int32_t backupStatus;
        const wchar_t* text;
        int32_t status;
        bool badge;
    };
    // The "x/y" texts count status 7 against the sum of all counts: 4 of 4+6 = 10. Backup status 5
    // shows as running (6), and its bytes cell shows the computing text instead of the size. Tasks
    // with only status 7, or with no counts, show as 7.
    const Case cases[] = {
        {"paused", {{7, 4}, {2, 6}}, 1, L"已暂停 4/10", 2, true},
        {"failed", {{7, 4}, {3, 6}}, 1, L"成功4/失败6", 3, true},
        {"done", {{7, 10}}, 1, L"已备份10个文件", 7, false},
        {"scanning", {{7, 4}, {2, 6}}, 5, L"正在备份 4/10", 6, true},
        {"running", {{7, 4}, {0, 6}}, 1, L"正在备份 4/10", 6, true},
        {"empty", {}, 1, L"已备份0个文件", 7, false},
    };
    const std::string d = freshDevice();
    TaskWindow* all = TaskWindow::getInstance();
    all->addDeviceGroup(d);
    TaskPageResult p = page(d, 4, 6);
    int32_t id = 0;
    for (const Case& c : cases) {
        BackupTaskInfo t;
        t.backupId = ++id;
        t.localPath = "/home/u/照片";
        t.statusCounts = c.counts;
        t.backupStatus = c.backupStatus;
        t.totalBytes = 2048;
        p.backupTasks.push_back(t);
    }
    // The kind-4 page is delivered without selecting a list first.
    deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(p));
    ASSERT_EQ(all->backupTaskRows.size(), 6u);
    id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommonTableRow* row = all->backupTaskRows.forward[++id];
        auto* progress = cell<TaskProgress>(all->backupTasksTable, row, 2);
        EXPECT_EQ(text(progress->label), c.text);
        EXPECT_EQ(progress->status, c.status);
        // The name cell shows only the last component of the task's path.
        EXPECT_EQ(cell<CommonTableName>(all->backupTasksTable, row, 0)->getName(), L"照片");
        EXPECT_EQ(text(cell<CommonTableBytes>(all->backupTasksTable, row, 1)->label),
                  c.backupStatus == 5 ? L"计算中..." : L"2.00KB");
    }
    // A scan finished and a file backed up: the row follows.
    deliver(TASK_BACKUP_SCAN_DONE, new BackupTaskRef{d, 4});
    // Fields: kind 5, device, file 99, backup 5, status 7. Task 5 ran at 4 of 10, so one more
    // backed-up file makes it 5 of 10.
    deliver(TASK_UPDATE_FILE_TASK, new FileTaskUpdate{5, d, 99, 5, 7, "", 1, 1, ""});
    EXPECT_EQ(text(cell<TaskProgress>(all->backupTasksTable, all->backupTaskRows.forward[5], 2)->label),
              L"正在备份 5/10");
    // Deleting tasks 1 and 2 removes their rows and lowers the total from 6 to 4.
    deliver(TASK_DELETE_BACKUP_TASKS, new BackupTaskIdsJob{d, {1, 2}});
    EXPECT_EQ(all->backupTaskRows.size(), 4u);
    EXPECT_EQ(all->currentPage.total, 4);
    all->removeDeviceGroup(d);
}

// ----- context menu -----

TEST_F(TaskRulesTest, MenuOffersWhatTheSelectionAllowsAndPostsItsJobs)
{
    TaskMenuUI* m = TaskMenuUI::getInstance();
    // Rows are given as {id, kind, status}. Status 6 (row 2) is offered pause, and statuses 2 and
    // 3 (rows 1 and 3) are offered start.
    m->showForTransfers("vkhMenu", 1, {{1, 1, 2}, {2, 1, 6}, {3, 1, 3}}, -1, false);
    EXPECT_EQ(m->rowTexts(), (std::list<std::wstring>{L"暂停", L"开始", L"-", L"删除"}));
    // The menu's handlers are called with no sender. Each one posts for the selection the menu was
    // last shown with.
    TaskMenuUI::onPause(nullptr);
    TaskMenuUI::onStart(nullptr);
    auto pauses = jobsOf<FileTaskPauseJob>(TASK_PAUSE_FILE_TASKS);
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].ids, std::vector<int64_t>{2});
    EXPECT_TRUE(pauses[0].pause);
    EXPECT_EQ(pauses[1].ids, (std::vector<int64_t>{1, 3}));
    // The menu hides once one of its actions has run.
    EXPECT_FALSE(m->shown);

    clearJobs();
    // For a finished selection, only delete is offered.
    m->showForTransfers("vkhMenu", 3, {{1, 1, 7}, {2, 2, 7}, {3, 5, 7}}, -1, true);
    EXPECT_EQ(m->rowTexts(), std::list<std::wstring>{L"删除"});
    // One delete job is posted per kind in the selection: 1, 2 and 5, each marked finished.
    TaskMenuUI::onDelete(nullptr);
    auto deletes = jobsOf<FileTaskIdsJob>(TASK_DELETE_FILE_TASKS);
    ASSERT_EQ(deletes.size(), 3u);
    EXPECT_EQ(deletes[0].listKind, 1);
    EXPECT_EQ(deletes[1].listKind, 2);
    EXPECT_EQ(deletes[2].listKind, 5);
    for (const FileTaskIdsJob& j : deletes) EXPECT_TRUE(j.finished);

    clearJobs();
    // A backup-task selection adds incremental and full rescan rows below delete.
    m->showForBackups("vkhMenu", {1, 2, 3});
    EXPECT_EQ(m->rowTexts(),
              (std::list<std::wstring>{L"暂停", L"开始", L"-", L"删除", L"-", L"增量备份", L"重新备份"}));
    TaskMenuUI::onIncrementalBackup(nullptr);
    auto scans = jobsOf<BackupQueueJob>(TASK_BACKUP_SCAN);
    // One scan job per task, each on its own queue and none a full rescan, with one toast for the
    // whole action.
    ASSERT_EQ(scans.size(), 3u);
    std::set<int> queues;
    for (const BackupQueueJob& j : scans) {
        queues.insert(j.queue_id);
        EXPECT_FALSE(j.full_rescan);
    }
    EXPECT_EQ(queues.size(), 3u);
    auto toasts = jobsOf<ToastJob>(TASK_WEAKHINT);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, L"正在检查未备份文件...");
    TaskMenuUI::onDelete(nullptr);
    auto taskDeletes = jobsOf<BackupTaskIdsJob>(TASK_DELETE_BACKUP_TASKS);
    ASSERT_EQ(taskDeletes.size(), 1u);
    // Deleting backup tasks posts a single job naming every selected task.
    EXPECT_EQ(taskDeletes[0].backup_ids, (std::vector<int>{1, 2, 3}));
}

TEST_F(TaskRulesTest, RightClickHandsTheSelectedRowsToTheMenu)
{
    const std::string d = freshDevice();
    TaskPageResult p = page(d, 2, 2);
    p.downloads = {download(1, 2), download(2, 6)};
    TaskWindow* w = windowShowing(2, p);
    // Rows of a device that is not connected show as such; row 1 is paused.
    deliver(TASK_PAUSE_FILE_TASKS, new FileTaskPauseJob{d, 2, true, -1, {1}});
    w->downloadsTable->selectRows({w->downloadRows.forward[1], w->downloadRows.forward[2]});
    // A right click on the list hands its selection to the menu: the device, the list kind, and
    // which ids can be started or paused.
    w->container->OnRightClick();
    TaskMenuUI* m = TaskMenuUI::getInstance();
    EXPECT_EQ(m->deviceId, d);
    EXPECT_EQ(m->listKind, 2);
    EXPECT_EQ(m->startIds, std::list<int64_t>{1});
    EXPECT_EQ(m->pauseIds, std::list<int64_t>{2});
    w->Close();
}

}  // namespace
