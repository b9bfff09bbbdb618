// The transfer list against the simulated devices: uploads and downloads on
// a hardware and a PC-hosted device appear, move, pause, start, fail, retry,
// are deleted (from their rows, the menu and the toolbar) and finish in the all-devices and the per-device window alike; counts and
// badges follow the store; a large queue pages through the pager. Pictures
// of the all-devices window go to the screenshot folder (QM_SHOT_DPI=192
// for DPI index 4).
#include "TaskTestSupport.h"
#include "TransferTestSupport.h"

#include "support/ResultSinks.h"
#include "main_window/MainBar.h"
#include "menu/TaskMenuUI.h"
#include "support/ScreenshotDir.h"
#include "support/ShownTexts.h"
#include "support/ShownPictures.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/PageUI.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

using namespace txtest;
using tasktest::cell;
using tasktest::text;

namespace {

std::atomic<bool> g_toUi{false};

// The engine's results: recorded for the engine helpers, and those of the
// transfer list handed to the windows while a test looks at them.
void forwardResult(int taskId, TaskPayload& payload)
{
    simtest::Delivery d;
    d.taskId = taskId;
    d.hadPayload = !payload.empty();
    simtest::recorder().add(d);
    static const std::set<int> listIds = {
        TASK_REFRESH_ENTRY,     TASK_LOAD_TASK_PAGE,      TASK_DELETE_FILE_TASKS,     TASK_UPDATE_FILE_TASK,
        TASK_FILE_TASKS_ADDED,  TASK_FETCH_TASK_ROWS,     TASK_RELOAD_TASK_PAGE,      TASK_PAUSE_FILE_TASKS,
        TASK_PAUSE_ALL,         TASK_REMOVE_ALL,          TASK_RUNNING_TASK_COUNT,    TASK_LOCATE_TASK,
        TASK_FILE_TASK_DEFERRED, TASK_AUTO_REUPLOAD,      TASK_DELETE_BACKUP_TASKS};
    if (g_toUi.load() && listIds.count(taskId)) ProcessUIHelper::getInstance().deliver(taskId, payload);
}

bool shown(CControlUI* c) { return cellOf(c) ? cellOf(c)->IsVisible() : c->IsVisible(); }

std::string shotPath(const std::string& name)
{
    return ScreenshotDir("task") + "/" + name + "_dpi" + std::to_string(getDpiScaleIndex()) + ".png";
}

// Pictures the window and checks what the picture shows: its texts drawn
// and unclipped.
void shoot(TaskWindow* w, const std::string& name)
{
    SCOPED_TRACE(name);
    ASSERT_TRUE(qmtest::drainEvents());
    const std::string path = shotPath(name);
    ASSERT_TRUE(SaveWindowImage(w->GetHWND(), path));
    EXPECT_GT(qmtest::expectTextsShown(w->GetPaintManager(), path), 0);
    qmtest::expectPicturesShown(w->GetPaintManager(), path);
}

class TaskRoadTest : public TransferFixture {
protected:
    static void SetUpTestSuite()
    {
        TransferFixture::SetUpTestSuite();
        tasktest::setUpApp();
    }
    void SetUp() override
    {
        TransferFixture::SetUp();
        ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
        qmtest::AttachResultsForProcess(&forwardResult);
        MainBar::getInstance();
    }
    void TearDown() override
    {
        // Workers waiting for the UI are served before the engine stops.
        EXPECT_TRUE(shelltest::WaitFor([] { return ph().engine().workerCount() == 0; }, 90000));
        g_toUi = false;
        TransferFixture::TearDown();
    }
    // Starts handing results to the windows (after the devices settled).
    void watch() { g_toUi = true; }

    static TaskTypeEntry* kindRow(TaskWindow* w, const std::string& d, int kind)
    {
        TaskDeviceEntry* entry = nullptr;
        w->deviceEntries.findValue(d, entry);
        if (!entry) return nullptr;
        entry->setExpanded(true);
        const TaskDeviceGroup& g = w->deviceGroups[entry];
        return kind == 1 ? g.uploads : kind == 2 ? g.downloads : g.finished;
    }
    // Selects a list and waits until its page is on show.
    static void showList(TaskWindow* w, const std::string& d, int kind)
    {
        kindRow(w, d, kind)->OnSelected();
        ASSERT_TRUE(shelltest::WaitFor(
            [&] {
                return !w->wanted.pending && w->currentPage.facc_id == d && w->currentPage.kind == kind &&
                       !w->loadingPanel->IsVisible();
            },
            60000));
    }
    // The window's counts and badges equal the store's once the device's
    // count result came back.
    static bool countsMatchStore(TaskWindow* w, const std::string& d)
    {
        const TransferStatusCounts store = db().getTransferStatusCounts(d);
        auto it = w->statusCounts.find(d);
        if (it == w->statusCounts.end()) return false;
        auto same = [](const std::map<int32_t, int64_t>& a, const std::map<int32_t, int64_t>& b) {
            for (const auto& [s, n] : a)
                if (n != countOf(b, s)) return false;
            for (const auto& [s, n] : b)
                if (n != countOf(a, s)) return false;
            return true;
        };
        if (!same(it->second.uploadCounts, store.uploadCounts) || !same(it->second.downloadCounts, store.downloadCounts))
            return false;
        TaskTypeEntry* up = kindRow(w, d, 1);
        const int64_t unfinished = sumUnfinishedCounts(store.uploadCounts);
        const std::wstring badge = unfinished ? L" " + std::to_wstring(unfinished) + L" " : L"";
        return unfinished ? (cellOf(up->badge)->IsVisible() && text(up->badge) == badge) : !cellOf(up->badge)->IsVisible();
    }
    // The tasks button's badge shows the unfinished rows of every bound device.
    static bool badgeMatchesStore()
    {
        int64_t total = 0;
        const Json::Value list = ph().getFriendList();
        for (const Json::Value& e : list) {
            const std::string id = e["faccid"].asString();
            if (id.empty()) continue;
            const TransferStatusCounts c = db().getTransferStatusCounts(id);
            total += sumUnfinishedCounts(c.uploadCounts) + sumUnfinishedCounts(c.downloadCounts);
            for (const auto& [b, m] : c.backupFileCounts) total += sumUnfinishedCounts(m);
        }
        TasksButton* button = getTasksButton();
        if (!button) return false;
        if (total == 0) return !cellOf(button->badge)->IsVisible();
        return cellOf(button->badge)->IsVisible() && std::wstring(button->badge->GetToolTip()) == L" " + std::to_wstring(total) + L" ";
    }
    static bool settled(TaskWindow* w, const std::string& d)
    {
        TaskWindow::refreshEntry(d);
        return shelltest::WaitFor([&] { return countsMatchStore(w, d) && badgeMatchesStore(); }, 60000);
    }
    // The store's waits, with the UI thread serving the workers meanwhile.
    bool uploadsDone(const TxDevice& d, int64_t finished)
    {
        return shelltest::WaitFor(
            [&] {
                const TransferStatusCounts c = db().getTransferStatusCounts(d.id());
                return sumUnfinishedCounts(c.uploadCounts) == 0 && countOf(c.uploadCounts, 7) == finished;
            },
            120000);
    }
    bool downloadsDone(const TxDevice& d, int64_t finished)
    {
        return shelltest::WaitFor(
            [&] {
                const TransferStatusCounts c = db().getTransferStatusCounts(d.id());
                return sumUnfinishedCounts(c.downloadCounts) == 0 && countOf(c.downloadCounts, 7) == finished;
            },
            120000);
    }
    // An upload request into the device's shared space from the local folder.
    UploadRequest sharedSpaceUploads(const std::string& d) const
    {
        UploadRequest rq;
        rq.faccId = d;
        rq.rootParentLabelId = L"2";
        rq.rootParentLocalPath = Utf8ToWide(local_.string());
        return rq;
    }
    // Queues the download of a new file of `size` bytes on the hardware
    // device's shared space into `folder`.
    static void downloadNewFile(TxDevice& d, const char* name, std::size_t size, unsigned seed, const fs::path& folder)
    {
        auto* job = new AddDownloadJob;
        job->facc_id = d.id();
        job->local_folder = Utf8ToWide(folder.string());
        Json::Value file;
        file["file_id"] = static_cast<Json::Int64>(d.tree->addFile(2, name, bytesOf(size, seed)));
        file["file_name"] = name;
        file["file_size"] = static_cast<Json::Int64>(size);
        file["hash"] = d.tree->file(file["file_id"].asInt64())->md5;
        file["is_exists_in_nas"] = true;
        job->files = {file};
        ph().postTaskFifo(TASK_ADD_DOWNLOAD, job);
    }
    static void slowUploads(TxDevice& d, int delayMs)
    {
        for (const char* endpoint : {"uploadFile", "uploadFileForPC3"})
            d.dev.device->setFault(endpoint, {qmsim::FaultKind::Slow, 0, delayMs, -1});
    }
};

TEST_F(TaskRoadTest, TransfersOnBothDevicesMoveThroughBothWindowsWithCountsInStep)
{
    TxDevice& hw = device(false);
    TxDevice& pc = device(true);
    hw.tree->addFile(2, "photo.jpg", bytesOf(300000, 3));
    watch();
    TaskWindow* all = TaskWindow::getInstance();
    for (TxDevice* d : {&hw, &pc}) all->addDeviceGroup(d->id());
    TaskWindow::openAllDevices();
    TaskWindow::openForDevice(pc.id());
    TaskWindow* own = TaskWindow::findDeviceWindow(pc.id());
    ASSERT_NE(own, nullptr);
    MoveWindow(all->GetHWND(), 0, 0, 1500, 800, TRUE);
    showList(all, pc.id(), 1);
    showList(own, pc.id(), 1);

    // A large upload to the PC-hosted device, slowed so that it is seen moving.
    slowUploads(pc, 250);
    writeFile(local_ / "big.bin", bytesOf(45u * 1024 * 1024, 9));
    writeFile(local_ / "small.txt", "small");
    upload(pc, L"D:\\", {local_ / "big.bin", local_ / "small.txt"});
    upload(hw, L"2", {local_ / "small.txt"});
    ASSERT_TRUE(shelltest::WaitFor([&] { return all->uploadRows.size() >= 1 && own->uploadRows.size() >= 1; }, 60000));
    // Progress moves in both windows.
    auto bigRow = [&](TaskWindow* w) -> CommonTableRow* {
        for (const auto& [id, row] : w->uploadRows.forward)
            if (cell<CommonTableName>(w->uploadsTable, row, 0)->getName() == L"big.bin") return row;
        return nullptr;
    };
    auto percentIn = [&](TaskWindow* w) {
        CommonTableRow* row = bigRow(w);
        return row ? cell<TaskProgress>(w->uploadsTable, row, 2)->percent : -1;
    };
    ASSERT_TRUE(shelltest::WaitFor([&] { return percentIn(all) > 0 && percentIn(all) < 100; }, 90000));
    EXPECT_TRUE(shelltest::WaitFor([&] { return percentIn(own) > 0; }, 60000));
    EXPECT_NE(text(cell<TaskProgress>(all->uploadsTable, bigRow(all), 2)->label).find(L"正在上传"), std::wstring::npos);
    SaveWindowImage(all->GetHWND(), shotPath("uploads"));

    // Paused from its row in the device's window: both windows show it.
    auto statusIn = [&](TaskWindow* w) {
        CommonTableRow* row = bigRow(w);
        return row ? cell<TaskProgress>(w->uploadsTable, row, 2)->status : -1;
    };
    TaskOperations::onPauseClicked(cell<TaskOperations>(own->uploadsTable, bigRow(own), 3));
    ASSERT_TRUE(shelltest::WaitFor([&] { return statusIn(all) == 2 && statusIn(own) == 2; }, 60000));
    EXPECT_TRUE(cellOf(cell<TaskOperations>(all->uploadsTable, bigRow(all), 3)->startButton)->IsVisible());
    EXPECT_TRUE(settled(all, pc.id()));
    EXPECT_TRUE(settled(own, pc.id()));
    // Started again from the all-devices window: it finishes and leaves both lists.
    pc.dev.device->clearFaults();
    TaskOperations::onStartClicked(cell<TaskOperations>(all->uploadsTable, bigRow(all), 3));
    ASSERT_TRUE(uploadsDone(pc, 2));
    ASSERT_TRUE(uploadsDone(hw, 1));
    EXPECT_TRUE(shelltest::WaitFor([&] { return all->uploadRows.size() == 0 && own->uploadRows.size() == 0; }, 60000));
    EXPECT_TRUE(all->uploadsEmptyPanel->IsVisible());
    EXPECT_TRUE(settled(all, pc.id()));
    EXPECT_TRUE(settled(all, hw.id()));

    // A download from the hardware device, then its finished list.
    showList(all, hw.id(), 2);
    downloadNewFile(hw, "report.pdf", 500000, 5, local_);
    ASSERT_TRUE(downloadsDone(hw, 1));
    EXPECT_TRUE(shelltest::WaitFor([&] { return all->downloadRows.size() == 0; }, 60000));
    EXPECT_TRUE(settled(all, hw.id()));

    showList(all, hw.id(), 3);
    ASSERT_EQ(all->finishedRows.size(), 2u);
    std::multiset<std::wstring> states;
    for (CommonTableRow* row : all->finishedTable->rows) states.insert(text(cell<CLabelUI>(all->finishedTable, row, 3)));
    EXPECT_EQ(states.count(L"  下载完成"), 1u);
    EXPECT_EQ(states.count(L"  上传完成") + states.count(L"  秒传完成"), 1u);
    EXPECT_FALSE(all->clearRecordsButton->disabled);
    SaveWindowImage(all->GetHWND(), shotPath("finished"));
    // One record deleted from its row, then every record cleared.
    CommonTableRow* first = all->finishedTable->rows.front();
    TaskOperations::onDeleteClicked(cell<TaskOperations>(all->finishedTable, first, 4));
    EXPECT_TRUE(shelltest::WaitFor([&] { return all->finishedRows.size() == 1; }, 60000));
    EXPECT_TRUE(settled(all, hw.id()));
    TaskWindow::onClearRecordsClicked(all);
    EXPECT_TRUE(shelltest::WaitFor([&] { return all->finishedEmptyPanel->IsVisible(); }, 60000));
    EXPECT_TRUE(settled(all, hw.id()));
    const TransferStatusCounts c = db().getTransferStatusCounts(hw.id());
    EXPECT_EQ(sumFinishedCounts(c.uploadCounts) + sumFinishedCounts(c.downloadCounts), 0);
    own->Close();
    ::ShowWindow(all->GetHWND(), SW_HIDE);
}

TEST_F(TaskRoadTest, ARefusedUploadShowsFailedAndRetryAndRowMenuAndWholeListOperationsWork)
{
    TxDevice& hw = device(false);
    watch();
    TaskWindow* all = TaskWindow::getInstance();
    all->addDeviceGroup(hw.id());
    showList(all, hw.id(), 1);
    for (const char* endpoint : {"uploadFile", "uploadFileForPC3", "uploadFileByHashForPC3", "uploadFilePreCheck"})
        hw.dev.device->setFault(endpoint, {qmsim::FaultKind::ErrorCode, 5001, 0, -1});
    writeFile(local_ / "refused.txt", "refused");
    upload(hw, L"2", {local_ / "refused.txt"});
    auto onlyRow = [&]() -> CommonTableRow* { return all->uploadRows.size() == 1 ? all->uploadRows.forward.begin()->second : nullptr; };
    ASSERT_TRUE(shelltest::WaitFor(
        [&] { return onlyRow() && cell<TaskProgress>(all->uploadsTable, onlyRow(), 2)->status == 3; }, 90000));
    EXPECT_FALSE(text(cell<TaskProgress>(all->uploadsTable, onlyRow(), 2)->label).empty());
    EXPECT_TRUE(cellOf(cell<TaskOperations>(all->uploadsTable, onlyRow(), 3)->retryButton)->IsVisible());
    EXPECT_TRUE(settled(all, hw.id()));
    hw.dev.device->clearFaults();
    TaskOperations::onStartClicked(cell<TaskOperations>(all->uploadsTable, onlyRow(), 3));
    ASSERT_TRUE(uploadsDone(hw, 1));
    EXPECT_TRUE(shelltest::WaitFor([&] { return all->uploadRows.size() == 0; }, 60000));

    // Three rows stored paused: one deleted from its row, one started from
    // the menu, the rest started and then deleted as a whole list.
    auto addPaused = [&](int n, const std::string& stem) {
        UploadRequest rq;
        rq.faccId = hw.id();
        rq.rootParentLabelId = L"2";
        rq.rootParentLocalPath = Utf8ToWide(local_.string());
        for (int i = 0; i < n; ++i) {
            const fs::path file = local_ / (stem + std::to_string(i) + ".txt");
            writeFile(file, "whole list " + stem + std::to_string(i));
            rq.paths.push_back(Utf8ToWide(file.string()));
        }
        ASSERT_TRUE(db().addUploadFiles(rq, ph().getAccountId()));
        db().setAllUploadFilesPaused(hw.id(), true);
        showList(all, hw.id(), 1);
    };
    addPaused(3, "w");
    ASSERT_EQ(all->uploadRows.size(), 3u);
    for (const auto& [id, row] : all->uploadRows.forward)
        EXPECT_EQ(cell<TaskProgress>(all->uploadsTable, row, 2)->status, 2);
    EXPECT_TRUE(settled(all, hw.id()));
    const int64_t deletedId = all->uploadRows.forward.begin()->first;
    TaskOperations::onDeleteClicked(cell<TaskOperations>(all->uploadsTable, all->uploadRows.forward[deletedId], 3));
    EXPECT_TRUE(shelltest::WaitFor([&] { return !all->uploadRows.forward.count(deletedId); }, 60000));
    EXPECT_TRUE(settled(all, hw.id()));
    const int64_t menuId = std::prev(all->uploadRows.forward.end())->first;
    all->uploadsTable->selectRows({all->uploadRows.forward[menuId]});
    all->container->OnRightClick();
    EXPECT_EQ(TaskMenuUI::getInstance()->startIds, std::list<int64_t>{menuId});
    TaskMenuUI::onStart(nullptr);
    EXPECT_TRUE(shelltest::WaitFor([&] { return !all->uploadRows.forward.count(menuId); }, 90000));
    EXPECT_EQ(all->uploadRows.size(), 1u);
    EXPECT_TRUE(settled(all, hw.id()));
    TaskWindow::onStartAllClicked(all);
    EXPECT_TRUE(uploadsDone(hw, 3));
    EXPECT_TRUE(shelltest::WaitFor([&] { return all->uploadRows.size() == 0 && !all->loadingPanel->IsVisible(); }, 90000));
    EXPECT_TRUE(settled(all, hw.id()));
    addPaused(2, "x");
    EXPECT_EQ(all->uploadRows.size(), 2u);
    TaskWindow::onDeleteAllClicked(all);
    EXPECT_TRUE(shelltest::WaitFor(
        [&] { return sumUnfinishedCounts(db().getTransferStatusCounts(hw.id()).uploadCounts) == 0 && all->uploadRows.size() == 0; },
        90000));
    EXPECT_TRUE(all->uploadsEmptyPanel->IsVisible());
    EXPECT_TRUE(settled(all, hw.id()));
}

// A row paused while a block of its file is on its way says 已暂停 with the
// progress it had, also once that block went out: nothing the worker did
// after the pause claims the row is sent, nor moves its bar or its bytes.
// Started again, it says so and is sent whole.
TEST_F(TaskRoadTest, APausedUploadKeepsSayingPausedWhileItsLastBlockGoesOut)
{
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        watch();
        TaskWindow* all = TaskWindow::getInstance();
        all->addDeviceGroup(d.id());
        showList(all, d.id(), 1);
        const std::string name = pc ? "held-pc.bin" : "held-hw.bin";
        const std::string bytes = bytesOf(8u * 1024 * 1024, pc ? 91 : 92);
        writeFile(local_ / name, bytes);
        // The fourth block read waits until the test lets it go.
        auto reads = std::make_shared<std::atomic<int>>(0);
        auto held = std::make_shared<std::atomic<bool>>(false);
        auto release = std::make_shared<std::atomic<bool>>(false);
        ph().transfers().setUploadFileRead([reads, held, release](std::FILE* f, char* buf, std::size_t size) {
            if (++*reads == 4) {
                *held = true;
                while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return TransferState::ReadFromDisk(f, buf, size);
        });
        // Whatever ends the case, the held read goes on and the disk's
        // reader comes back.
        struct Unhold {
            std::shared_ptr<std::atomic<bool>> release;
            ~Unhold()
            {
                *release = true;
                ph().transfers().setUploadFileRead(nullptr);
            }
        } unhold{release};
        upload(d, pc ? L"D:\\" : L"2", {local_ / name});
        auto onlyRow = [&]() -> CommonTableRow* {
            return all->uploadRows.size() == 1 ? all->uploadRows.forward.begin()->second : nullptr;
        };
        auto progress = [&] { return cell<TaskProgress>(all->uploadsTable, onlyRow(), 2); };
        ASSERT_TRUE(shelltest::WaitFor([&] { return held->load() && onlyRow() && progress()->percent > 0; }, 90000));
        TaskOperations::onPauseClicked(cell<TaskOperations>(all->uploadsTable, onlyRow(), 3));
        ASSERT_TRUE(shelltest::WaitFor([&] { return progress()->status == 2; }, 60000));
        const int32_t percent = progress()->percent;
        const int64_t shownBytes = cell<CommonTableBytes>(all->uploadsTable, onlyRow(), 1)->doneBytes;
        const int64_t offset = db().getUploadFiles(d.id(), 0, 10).at(0).transferOffset;
        *release = true;
        ASSERT_TRUE(shelltest::WaitFor([&] { return ph().engine().workerCount() == 0; }, 90000));
        ASSERT_TRUE(qmtest::drainEvents());
        EXPECT_EQ(progress()->status, 2);
        EXPECT_EQ(text(progress()->label), L"已暂停");
        EXPECT_EQ(progress()->percent, percent);
        EXPECT_EQ(cell<CommonTableBytes>(all->uploadsTable, onlyRow(), 1)->doneBytes, shownBytes);
        EXPECT_EQ(db().getUploadFiles(d.id(), 0, 10).at(0).transferOffset, offset);
        EXPECT_TRUE(cellOf(cell<TaskOperations>(all->uploadsTable, onlyRow(), 3)->startButton)->IsVisible());

        TaskOperations::onStartClicked(cell<TaskOperations>(all->uploadsTable, onlyRow(), 3));
        ASSERT_TRUE(uploadsDone(d, 1));
        auto got = pc ? d.tree->readPc("D:\\" + name) : std::optional<std::string>(d.tree->findFile(2, name)->bytes);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == bytes);
        EXPECT_TRUE(shelltest::WaitFor([&] { return all->uploadRows.size() == 0; }, 60000));
        g_toUi = false;
    }
}

// Badges and toolbar follow the store by themselves after deletions and
// failures: nothing here asks for counts by hand.
TEST_F(TaskRoadTest, DeletingBothWaitingUploadsEmptiesTheBadgeAndGreysTheToolbar)
{
    // A device that is not connected keeps its rows waiting.
    const std::string d = tasktest::freshDevice();
    UploadRequest rq = sharedSpaceUploads(d);
    for (const char* name : {"a.txt", "b.txt"}) {
        writeFile(local_ / name, name);
        rq.paths.push_back(Utf8ToWide((local_ / name).string()));
    }
    ASSERT_TRUE(db().addUploadFiles(rq, ph().getAccountId()));
    watch();
    TaskWindow* w = TaskWindow::getDeviceWindow(d);
    w->addDeviceGroup(d);
    showList(w, d, 1);
    TaskTypeEntry* up = kindRow(w, d, 1);
    ASSERT_TRUE(shelltest::WaitFor([&] { return text(up->badge) == L" 2 " && !w->deleteAllButton->disabled; }, 60000));
    std::vector<int64_t> ids;
    for (const auto& [id, row] : w->uploadRows.forward) ids.push_back(id);
    ASSERT_EQ(ids.size(), 2u);
    for (int64_t id : ids)
        TaskOperations::onDeleteClicked(cell<TaskOperations>(w->uploadsTable, w->uploadRows.forward[id], 3));
    EXPECT_TRUE(shelltest::WaitFor(
        [&] {
            return w->uploadRows.size() == 0 && !cellOf(up->badge)->IsVisible() && w->deleteAllButton->disabled &&
                   w->startAllButton->disabled && w->pauseAllButton->disabled;
        },
        60000));
    EXPECT_EQ(sumUnfinishedCounts(db().getTransferStatusCounts(d).uploadCounts), 0);
    w->Close();
}

TEST_F(TaskRoadTest, ADownloadThatFailedWhileTheListWasClosedIsStartedFromTheToolbarWhenItOpens)
{
    TxDevice& hw = device(false);
    watch();
    TaskWindow* all = TaskWindow::getInstance();
    all->addDeviceGroup(hw.id());
    // The window last showed another device's list and was closed.
    const std::string other = tasktest::freshDevice();
    all->addDeviceGroup(other);
    showList(all, other, 1);
    ::ShowWindow(all->GetHWND(), SW_HIDE);

    hw.dev.device->setFault("downloadFile", {qmsim::FaultKind::ErrorCode, 5001, 0, -1});
    downloadNewFile(hw, "failed.pdf", 40000, 6, local_);
    ASSERT_TRUE(shelltest::WaitFor(
        [&] { return countOf(db().getTransferStatusCounts(hw.id()).downloadCounts, 3) == 1; }, 90000));

    TaskWindow::openAllDevices();
    showList(all, hw.id(), 2);
    EXPECT_TRUE(shelltest::WaitFor(
        [&] { return shown(all->startAllButton) && !all->startAllButton->disabled && all->pauseAllButton->disabled; },
        60000));
    hw.dev.device->clearFaults();
    TaskWindow::onStartAllClicked(all);
    EXPECT_TRUE(downloadsDone(hw, 1));
    EXPECT_TRUE(shelltest::WaitFor([&] { return all->downloadRows.size() == 0 && all->startAllButton->disabled; }, 60000));
    all->removeDeviceGroup(other);
    ::ShowWindow(all->GetHWND(), SW_HIDE);
}

// The cloud session expires during a download: the next heartbeat ends the
// session, and the client stops its workers for the restart into the login
// window as it does when it quits. The row that was cut stays in the store
// unfinished, and the restarted client (its store opened afresh) finishes it
// after the next sign-in, once the device is back.
TEST_F(TaskRoadTest, ADownloadCutByTheRestartOfAnExpiredSessionResumesAfterTheNextSignIn)
{
    TxDevice& hw = device(false);
    // The download is held by the device until the stop cuts it.
    hw.dev.device->setFault("downloadFile", {qmsim::FaultKind::Slow, 0, 60000, -1});
    fs::create_directories(local_ / "down");
    downloadNewFile(hw, "cut.pdf", 300000, 8, local_ / "down");
    ASSERT_TRUE(shelltest::WaitFor(
        [&] { return hw.dev.device->requestCount("downloadFile") >= 1; }, 90000));

    // The token expires; the heartbeat's next pass finds out.
    recorder().clear();
    world().cloud.revokeToken();
    ph().heartbeatPass();
    ASSERT_EQ(recorder().waitForId(TASK_LOGOUT).taskId, TASK_LOGOUT);
    // What the program does before it starts again.
    ASSERT_TRUE(ph().stop(std::chrono::seconds(60)));
    TransferStatusCounts cut = db().getTransferStatusCounts(hw.id());
    EXPECT_EQ(countOf(cut.downloadCounts, 7) + countOf(cut.downloadCounts, 2), 0);
    EXPECT_EQ(sumUnfinishedCounts(cut.downloadCounts), 1);

    // The restarted client opens the device's store afresh: the cut rows wait.
    ASSERT_TRUE(db().getDeviceDB(hw.id())->createTables());
    cut = db().getTransferStatusCounts(hw.id());
    EXPECT_EQ(countOf(cut.downloadCounts, 8), 1);
    // The next sign-in: the device connects and its queues are woken, as
    // the home page does for a connected device.
    hw.dev.device->clearFaults();
    ASSERT_TRUE(ph().start());
    ASSERT_TRUE(login());
    ASSERT_TRUE(refreshDeviceList());
    connect(hw.id());
    ASSERT_TRUE(shelltest::WaitFor([&] { return ph().isDeviceConnected(hw.id()); }, 90000));
    ph().startDownloadTasks(hw.id());
    EXPECT_TRUE(downloadsDone(hw, 1));
    EXPECT_EQ(readFile(local_ / "down" / "cut.pdf").size(), 300000u);
}

// The same for an upload: the row the restart cut goes on after the next
// sign-in, and the device ends up with the file's bytes exactly.
TEST_F(TaskRoadTest, AnUploadCutByTheRestartOfAnExpiredSessionResumesAfterTheNextSignIn)
{
    TxDevice& hw = device(false);
    // The upload is held by the device until the stop cuts it.
    slowUploads(hw, 60000);
    const std::string bytes = bytesOf(3u * 1024 * 1024, 12);
    writeFile(local_ / "cut-up.bin", bytes);
    upload(hw, L"2", {local_ / "cut-up.bin"});
    ASSERT_TRUE(shelltest::WaitFor([&] { return hw.dev.device->requestCount("uploadFileForPC3") >= 1; }, 90000));

    recorder().clear();
    world().cloud.revokeToken();
    ph().heartbeatPass();
    ASSERT_EQ(recorder().waitForId(TASK_LOGOUT).taskId, TASK_LOGOUT);
    ASSERT_TRUE(ph().stop(std::chrono::seconds(60)));
    TransferStatusCounts cut = db().getTransferStatusCounts(hw.id());
    EXPECT_EQ(countOf(cut.uploadCounts, TRANSFER_STATUS_FINISHED) + countOf(cut.uploadCounts, TRANSFER_STATUS_PAUSED), 0);
    EXPECT_EQ(sumUnfinishedCounts(cut.uploadCounts), 1);
    EXPECT_FALSE(hw.tree->findFile(2, "cut-up.bin").has_value());

    ASSERT_TRUE(db().getDeviceDB(hw.id())->createTables());
    EXPECT_EQ(sumUnfinishedCounts(db().getTransferStatusCounts(hw.id()).uploadCounts), 1);
    hw.dev.device->clearFaults();
    ASSERT_TRUE(ph().start());
    // The start set the waits back to the program's: the tests' short one
    // of the automatic re-upload again.
    ph().setAutoReuploadWaitMs(300);
    ASSERT_TRUE(login());
    ASSERT_TRUE(refreshDeviceList());
    connect(hw.id());
    ASSERT_TRUE(shelltest::WaitFor([&] { return ph().isDeviceConnected(hw.id()); }, 90000));
    ph().startUploadTasks(hw.id());
    EXPECT_TRUE(uploadsDone(hw, 1));
    const auto arrived = hw.tree->findFile(2, "cut-up.bin");
    ASSERT_TRUE(arrived.has_value());
    EXPECT_EQ(arrived->bytes.size(), bytes.size());
    EXPECT_TRUE(arrived->bytes == bytes) << "the resumed upload is not byte-exact";
}

TEST_F(TaskRoadTest, TenThousandWaitingRowsPageThroughThePager)
{
    // A device that is not connected keeps its rows waiting.
    const std::string d = tasktest::freshDevice();
    UploadRequest rq = sharedSpaceUploads(d);
    for (int i = 0; i < 10000; ++i) {
        const fs::path p = local_ / ("q" + std::to_string(i) + ".bin");
        std::ofstream(p).put('q');
        rq.paths.push_back(Utf8ToWide(p.string()));
    }
    ASSERT_TRUE(db().addUploadFiles(rq, ph().getAccountId()));
    watch();
    TaskWindow* w = TaskWindow::getDeviceWindow(d);
    w->addDeviceGroup(d);
    showList(w, d, 1);
    EXPECT_EQ(w->currentPage.total, 10000);
    EXPECT_EQ(w->currentPage.uploads.size(), 500u);
    EXPECT_EQ(w->uploadsTable->rows.size(), 500u);
    EXPECT_EQ(text(w->pager->countLabel), L"10000任务");
    EXPECT_EQ(w->pager->pageCount, 20);
    std::set<int64_t> firstPage;
    for (const auto& [id, row] : w->uploadRows.forward) firstPage.insert(id);
    TaskWindow::onPageChanged(1000, w);
    ASSERT_TRUE(shelltest::WaitFor([&] { return !w->loadingPanel->IsVisible() && w->currentPage.offset == 1000; }, 60000));
    EXPECT_EQ(w->uploadsTable->rows.size(), 500u);
    EXPECT_EQ(w->pager->currentPage, 2);
    for (const auto& [id, row] : w->uploadRows.forward) EXPECT_FALSE(firstPage.count(id));
    EXPECT_EQ(text(cell<TaskProgress>(w->uploadsTable, w->uploadsTable->rows.front(), 2)->label), L"未连接设备");
    db().deleteUnfinishedUploads(d);
    w->Close();
}

TEST_F(TaskRoadTest, ScreenshotsOfTheAllDevicesWindowLists)
{
    TaskWindow* all = TaskWindow::getInstance();
    const std::string d = tasktest::freshDevice();
    all->addDeviceGroup(d);
    const std::string other = tasktest::freshDevice("vkp");
    all->addDeviceGroup(other);
    TaskWindow::openAllDevices();
    MoveWindow(all->GetHWND(), 0, 0, all->dpiIndex >= 4 ? 2200 : 1400, all->dpiIndex >= 4 ? 1300 : 800, TRUE);
    tasktest::deliver(TASK_REFRESH_ENTRY, new TaskCountsResult{d, {{{0, 2}, {2, 1}, {3, 1}, {7, 3}}, {{3, 1}, {6, 1}, {8, 1}}, {{4, {{0, 2}, {7, 5}}}}}});
    kindRow(all, d, 1)->OnSelected();
    TaskPageResult up = tasktest::page(d, 1, 4);
    UploadFileInfo failed = tasktest::upload(3, 3);
    failed.transferErrorMessage = "设备存储空间不足";
    up.uploads = {tasktest::upload(1, 6), tasktest::upload(2, 2), failed, tasktest::upload(4, 0)};
    up.uploads[0].localPath = L"/home/u/一个名字很长很长的视频文件_2023年家庭聚会记录.mp4";
    tasktest::deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(up));
    shoot(all, "list_uploads");

    kindRow(all, d, 2)->OnSelected();
    TaskPageResult down = tasktest::page(d, 2, 3);
    // A download whose file was replaced on the device says so whole.
    DownloadFileInfo replaced = tasktest::download(3, 3);
    replaced.transferErrorMessage = WideToUtf8(nasErrorTextOf(HTTP_RESULT_SOURCE_CHANGED, Json::Value()));
    down.downloads = {tasktest::download(1, 6), tasktest::download(2, 8), replaced};
    tasktest::deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(down));
    shoot(all, "list_downloads");

    kindRow(all, d, 3)->OnSelected();
    TaskPageResult fin = tasktest::page(d, 3, 2);
    TransferHistoryItem a;
    a.kind = 1;
    a.uploadFile = tasktest::upload(7, 7);
    a.uploadFile.finishTimestamp = 1672794303;
    TransferHistoryItem b;
    b.kind = 2;
    b.downloadFile = tasktest::download(8, 7);
    b.downloadFile.finishTimestamp = 1672794400;
    fin.history = {a, b};
    tasktest::deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(fin));
    shoot(all, "list_finished");

    TaskPageResult tasks = tasktest::page(d, 4, 2);
    BackupTaskInfo t1;
    t1.backupId = 4;
    t1.localPath = "/home/u/照片";
    t1.statusCounts = {{0, 2}, {7, 5}};
    t1.totalBytes = 7340032;
    BackupTaskInfo t2 = t1;
    t2.backupId = 5;
    t2.localPath = "/home/u/文档";
    t2.statusCounts = {{3, 1}, {7, 9}};
    tasks.backupTasks = {t1, t2};
    tasktest::deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(tasks));
    EXPECT_TRUE(all->backupTasksTable->IsVisible());
    shoot(all, "list_backup_tasks");
    all->removeDeviceGroup(d);
    all->removeDeviceGroup(other);
    ::ShowWindow(all->GetHWND(), SW_HIDE);
}

}  // namespace
