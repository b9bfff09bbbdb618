// Backup task operations against the simulated devices: destination texts,
// locating rows, deleting, pausing and starting tasks; and the per-task
// hashing worker's handling of vanished and unreadable files.

#include "BackupTestSupport.h"

#include <sys/stat.h>

#include "engine/BackupTaskOps.h"
#include "support/ResultSinks.h"

#include <optional>

using namespace bktest;

namespace {

// Results of the backup ids, captured in front of the test program's recorder.
struct Captured {
    static inline std::mutex m;
    static inline std::vector<BackupDestinationResult> destinations;
    static inline std::vector<BackupTaskIdsJob> deleted;
    static inline ResultSink* next = nullptr;

    static void deliver(int taskId, TaskPayload& p) {
        {
            std::lock_guard<std::mutex> g(m);
            if (auto* r = p.as<BackupDestinationResult>()) destinations.push_back(*r);
            if (auto* r = p.as<BackupTaskIdsJob>(); r && taskId == TASK_DELETE_BACKUP_TASKS) deleted.push_back(*r);
        }
        if (next) next->deliver(taskId, p);
    }
};

class BackupTaskOpsTest : public BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        Captured::next = ResultHandOff::process().receiver();
        attached_.emplace(&Captured::deliver);
        std::lock_guard<std::mutex> g(Captured::m);
        Captured::destinations.clear();
        Captured::deleted.clear();
    }
    void TearDown() override {
        BackupFixture::TearDown();
        attached_.reset();
    }
    std::wstring destination(const TxDevice& d, int id) {
        const int q = ph().registerTaskQueue(d.id() + QueueSuffix::BACKUP_DESTINATION, TASK_BACKUP_DESTINATION);
        ph().postTaskFifo(q, new BackupQueueJob{q, d.id(), id, false});
        std::wstring text;
        EXPECT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> g(Captured::m);
            for (const auto& r : Captured::destinations)
                if (r.backup_id == id) text = r.text;
            return !text.empty();
        }));
        return text;
    }
    std::optional<qmtest::ResultsAttached> attached_;
};

TEST_F(BackupTaskOpsTest, DestinationTextsOfBothDeviceKinds) {
    TxDevice& hw = device(false);
    const long long photos = hw.tree->addLabel(0, "Photos");
    const long long year = hw.tree->addLabel(photos, "2023");
    const int hwTask = makeTask(hw, local_ / "Pictures", Utf8ToWide(std::to_string(year)));
    EXPECT_EQ(destination(hw, hwTask), L"\\Photos\\2023\\Pictures");

    TxDevice& pc = device(true);
    const int pcTask = makeTask(pc, local_ / "Docs", L"E:\\Backup");
    EXPECT_EQ(destination(pc, pcTask), L"E:\\Backup\\Docs");
}

TEST_F(BackupTaskOpsTest, LocatingRowsGivesTheirWayOrNotFound) {
    TxDevice& hw = device(false);
    const long long dest = hw.tree->addLabel(0, "Dest");
    const fs::path root = local_ / "Loc";
    writeFile(root / "f.txt", "f");
    const int id = makeTask(hw, root, Utf8ToWide(std::to_string(dest)));
    hw.dev.device->setFault("uploadFileByHashForPC3", {qmsim::FaultKind::ErrorCode, 1999, 0, -1});  // the row stays
    db().addBackupUploadFiles(ph().getAccountId(), hw.id(), id, {Utf8ToWide((root / "f.txt").string())});
    std::vector<UploadFileInfo> rows = db().getUploadFiles(hw.id(), 0, 10);
    ASSERT_EQ(rows.size(), 1u);

    LocateTaskJob job{hw.id(), TASK_LIST_KIND_UPLOAD, rows[0].fileId, L""};
    BackupTaskOps(ph()).locateTaskMain(job);
    EXPECT_EQ(job.text, L"从 " + Utf8ToWide((root / "f.txt").string()) + L" 上传到 Dest");

    hw.dev.device->setFault("getFolderDetails", {qmsim::FaultKind::ErrorCode, 1999, 0, -1});
    BackupTaskOps(ph()).locateTaskMain(job);
    EXPECT_EQ(job.text, L"从 " + Utf8ToWide((root / "f.txt").string()) + L" 上传到 [查询异常]");

    LocateTaskJob missing{hw.id(), TASK_LIST_KIND_UPLOAD, 999999, L""};
    BackupTaskOps(ph()).locateTaskMain(missing);
    EXPECT_EQ(missing.text, L"未找到任务信息");
    hw.dev.device->clearFaults();
    ph().postTaskFifo(TASK_DELETE_BACKUP_TASKS, new BackupTaskIdsJob{hw.id(), {id}});
}

TEST_F(BackupTaskOpsTest, DeletingTasksOrRemovingAllStopsTheWatchersAndKeepsFinishedRows) {
    for (bool removeAll : {false, true}) {
        SCOPED_TRACE(removeAll ? "remove-all of the task list" : "delete of two tasks");
        TxDevice& d = device(true);
        d.tree->addPcFolder("D:\\Backup");
        const fs::path one = local_ / (removeAll ? "OneR" : "One"), two = local_ / (removeAll ? "TwoR" : "Two");
        writeFile(one / "done.txt", "done");
        writeFile(one / "desktop.ini", "[the user's own]");
        fs::create_directories(two);
        const int a = makeTask(d, one, L"D:\\Backup");
        const int b = makeTask(d, two, L"D:\\Backup");
        ph().startNasBackups(d.id());
        const std::string done = "D:\\Backup\\" + one.filename().string() + "\\done.txt";
        ASSERT_TRUE(waitUntil([&] {
            return IsBackupWatcherRunning(a) && IsBackupWatcherRunning(b) && settled(d, a) && settled(d, b) &&
                   d.tree->pcItem(done);
        }));
        // An unfinished row that the delete must take along.
        d.dev.device->setFault("uploadFilePreCheck", {qmsim::FaultKind::ErrorCode, 1999, 0, -1});
        writeFile(two / "pending.txt", "p");
        ASSERT_TRUE(waitUntil([&] { return !db().getUploadFiles(d.id(), 0, 10).empty(); }));

        if (removeAll) {
            auto* job = new RemoveAllJob;
            job->facc_id = d.id();
            job->kind = TASK_LIST_KIND_BACKUP_TASKS;
            ph().postTask(TASK_REMOVE_ALL, job);
        } else {
            ph().postTaskFifo(TASK_DELETE_BACKUP_TASKS, new BackupTaskIdsJob{d.id(), {a, b}});
        }
        // No change inside the folders is needed for the watchers to end.
        ASSERT_TRUE(waitUntil([&] { return !IsBackupWatcherRunning(a) && !IsBackupWatcherRunning(b); }));
        EXPECT_FALSE(db().isBackupTaskExists(a));
        EXPECT_FALSE(db().isBackupTaskExists(b));
        EXPECT_TRUE(db().getUploadFiles(d.id(), 0, 10).empty());
        EXPECT_EQ(db().countFinishedTransfers(d.id()), 1);
        if (!removeAll) {
            ASSERT_TRUE(waitUntil([&] {
                std::lock_guard<std::mutex> g(Captured::m);
                return !Captured::deleted.empty();
            }));
            EXPECT_EQ(Captured::deleted[0].backup_ids, (std::vector<int>{a, b}));
        }
        // The user's own desktop.ini is never touched.
        EXPECT_EQ(readFile(one / "desktop.ini"), "[the user's own]");
        d.dev.device->clearFaults();
    }
}

TEST_F(BackupTaskOpsTest, PausedTaskUploadsNothingUntilStarted) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const fs::path root = local_ / "Paused";
    writeFile(root / "p.txt", "paused");
    // The row is queued here by hand, not by a scan, so the scan that follows
    // its finish knows the file only by whole seconds: let the clock leave
    // the file's second, or that scan rightly sends it once more.
    struct stat st {};
    ASSERT_EQ(::stat((root / "p.txt").c_str(), &st), 0);
    ASSERT_TRUE(waitUntil([&] { return std::time(nullptr) > st.st_ctim.tv_sec; }));
    const int id = makeTask(d, root, L"D:\\Backup");
    // The device answers the first check slowly: the pause lands while the
    // row is in hand, and the sender must let it go before any data.
    d.dev.device->setFault("uploadFilePreCheck", {qmsim::FaultKind::Slow, 0, 2000, 1});
    db().addBackupUploadFiles(ph().getAccountId(), d.id(), id, {Utf8ToWide((root / "p.txt").string())});
    ph().postTaskFifo(TASK_PAUSE_BACKUP_TASKS, new BackupTaskPauseJob{d.id(), {id}, true});
    ASSERT_TRUE(waitUntil([&] {
        return countOf(db().getTransferStatusCounts(d.id()).uploadCounts, TRANSFER_STATUS_PAUSED) == 1;
    }));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(countOf(db().getTransferStatusCounts(d.id()).uploadCounts, TRANSFER_STATUS_PAUSED), 1);
    EXPECT_EQ(d.tx->dataRequests(), 0);
    EXPECT_FALSE(d.tree->pcItem("D:\\Backup\\Paused\\p.txt").has_value());

    ph().postTaskFifo(TASK_PAUSE_BACKUP_TASKS, new BackupTaskPauseJob{d.id(), {id}, false});
    ASSERT_TRUE(waitUntil([&] { return d.tree->pcItem("D:\\Backup\\Paused\\p.txt").has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return settled(d, id); }));
    EXPECT_EQ(d.tx->dataRequests(), 1);
}

TEST_F(BackupTaskOpsTest, HashingWorkerDropsVanishedRowsAndLeavesUnreadableOnesWaiting) {
    TxDevice& d = device(false);
    const long long dest = d.tree->addLabel(0, "Dest");
    const fs::path root = local_ / "Hash";
    writeFile(root / "gone.txt", "gone");
    writeFile(root / "locked.txt", "locked");
    const int id = makeTask(d, root, Utf8ToWide(std::to_string(dest)));
    db().addBackupUploadFiles(ph().getAccountId(), d.id(), id,
                              {Utf8ToWide((root / "gone.txt").string()), Utf8ToWide((root / "locked.txt").string())});
    ASSERT_TRUE(waitUntil([&] { return settled(d, id); }));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    std::vector<std::int64_t> ids;
    for (const TransferHistoryItem& h : db().getTransferHistory(d.id(), 0, 10)) ids.push_back(h.uploadFile.fileId);
    ASSERT_EQ(ids.size(), 2u);
    // Both rows back to waiting without a hash, then run the hashing worker
    // by hand while no other worker runs.
    for (std::int64_t f : ids) {
        UploadFileInfo r;
        ASSERT_TRUE(db().getUploadFile(d.id(), f, &r));
        db().setUploadFileHashResult(d.id(), f, "", 0, r.fileBytes);
        db().setUploadFileStatus(d.id(), f, TRANSFER_STATUS_WAITING, "");
    }
    ASSERT_EQ(db().getUploadFiles(d.id(), 0, 10).size(), 2u);
    fs::remove(root / "gone.txt");
    ::chmod((root / "locked.txt").c_str(), 0);
    const bool canLock = ::access((root / "locked.txt").c_str(), R_OK) != 0;  // not for root
    const int q = ph().registerTaskQueue(d.id() + "_" + std::to_string(id) + QueueSuffix::BACKUP_CALC_FILE,
                                         TASK_BACKUP_CALC_FILE);
    DeviceArgJob job{d.id(), id, q};
    // Returns after one pass: an unreadable row is not tried again and
    // again (it used to be retried every 500 ms for as long as it stayed
    // unreadable, and this call never came back).
    ph().backupCalcFileMain(job);
    // The vanished file's row is gone. Where the file can be read after all
    // (root), the device's upload worker may have sent it meanwhile, so its
    // row counts whether finished or not.
    std::vector<std::pair<std::string, std::int64_t>> left;
    for (const UploadFileInfo& r : db().getUploadFiles(d.id(), 0, 10))
        left.emplace_back(WideToUtf8(r.localPath), r.fileId);
    for (const TransferHistoryItem& h : db().getTransferHistory(d.id(), 0, 10))
        left.emplace_back(WideToUtf8(h.uploadFile.localPath), h.uploadFile.fileId);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].first, (root / "locked.txt").string());
    if (canLock) {
        EXPECT_EQ(db().getUploadFileStatus(d.id(), left[0].second), TRANSFER_STATUS_WAITING);
    }
    ::chmod((root / "locked.txt").c_str(), 0644);
    ph().postTaskFifo(TASK_DELETE_BACKUP_TASKS, new BackupTaskIdsJob{d.id(), {id}});
}

}  // namespace
