// Automatic backup end to end against a simulated PC-hosted device: the
// first scan uploads the tree, the watcher carries live changes, and after
// the watchers were stopped an incremental scan catches up.

#include "BackupTestSupport.h"

using namespace bktest;

namespace {

class BackupEndToEndTest : public BackupFixture {
protected:
    // The files the device made whole, each with the number of versions.
    static std::string sentPaths(const TxDevice& d) {
        std::lock_guard<std::mutex> g(d.tx->mutex);
        std::string out;
        for (const auto& [target, md5s] : d.tx->committed) out += target + " x" + std::to_string(md5s.size()) + "\n";
        return out;
    }
};

TEST_F(BackupEndToEndTest, TreeIsMirroredThroughScanWatcherAndCatchUpScan) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const std::string base = "D:\\Backup\\photos";
    const fs::path root = local_ / "photos";
    writeSampleTree(root);

    const int id = makeTask(d, root, L"D:\\Backup");
    ph().startNasBackups(d.id());
    ph().startNasBackups(d.id());  // a second start keeps the one watcher

    // First scan: the tree goes up, skipped files stay local, the empty
    // folder is made on the device.
    ASSERT_TRUE(waitUntil([&] { return settled(d, id) && pcTree(*d.tree, base) == backedUp(root); }));
    EXPECT_EQ(d.tx->dataRequests(), 4);
    auto empty = d.tree->pcItem(base + "\\emptydir");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->folder);
    ASSERT_TRUE(waitUntil([&] { return IsBackupWatcherRunning(id); }));
    EXPECT_EQ(BackupWatcherCount(), 1u);
    EXPECT_GT(JsonInt(task(id), "last_modify_timestamp"), 0);
    EXPECT_EQ(JsonInt(task(id), "total_count"), 6);  // the task folder's desktop.ini is not counted

    // Live changes: a new file, a replaced file, a renamed file, a new
    // folder with a file, a renamed folder.
    put(root / "new.txt", "fresh");
    put(root / "sub/b.txt", "beta v2");
    fs::rename(root / "a.txt", root / "a-renamed.txt");
    put(root / "newdir/inner/n.txt", "n");
    fs::rename(root / "sub/deep", root / "sub/deeper");
    ASSERT_TRUE(waitUntil([&] {
        auto dev = pcTree(*d.tree, base);
        return settled(d, id) && deviceHolds(dev, backedUp(root)) && !dev.count("sub/deep/c.bin");
    }));
    // The renamed folder was renamed on the device, not sent again.
    EXPECT_EQ(d.tx->dataRequests(), 8);
    EXPECT_EQ(pcTree(*d.tree, base).count("a.txt"), 1u);  // a rename does not remove on the device

    // Moves and deletions: a folder moved under another parent goes up at
    // its new place; a deleted file stays on the device.
    fs::rename(root / "newdir", root / "sub/moved");
    fs::rename(root / "new.txt", root / "sub/new.txt");
    fs::remove(root / "sub/b.txt");
    ASSERT_TRUE(waitUntil([&] { return settled(d, id) && deviceHolds(pcTree(*d.tree, base), backedUp(root)); }));
    EXPECT_EQ(d.tx->dataRequests(), 10);
    EXPECT_EQ(pcTree(*d.tree, base)["sub/b.txt"], "beta v2");

    // The engine side stops; changes made meanwhile are found by the
    // incremental scan of the next start, and nothing else is sent again.
    StopAllBackupWatchers();
    ASSERT_TRUE(waitUntil([] { return BackupWatcherCount() == 0; }));
    const std::int64_t mark = JsonInt(task(id), "last_modify_timestamp");
    ASSERT_TRUE(waitUntil([&] { return static_cast<std::int64_t>(std::time(nullptr)) > mark; }));
    writeFile(root / "sub/deeper/c.bin", bytesOf(1000, 6));
    writeFile(root / "later.txt", "while stopped");
    ph().startNasBackups(d.id());
    ASSERT_TRUE(waitUntil([&] {
        auto dev = pcTree(*d.tree, base);
        return dev.count("later.txt") && settled(d, id) && deviceHolds(dev, backedUp(root));
    }));
    EXPECT_EQ(d.tx->dataRequests(), 12) << sentPaths(d);
}

TEST_F(BackupEndToEndTest, FileSavedAgainWhileItsRowIsOnItsWayEndsAsItsNewVersion) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const fs::path root = local_ / "saved";
    const std::string v1 = bytesOf(1000, 21), v2 = bytesOf(1500, 22);
    writeFile(root / "doc.bin", v1);
    // The instant check answers late: the file is saved again (in place,
    // longer) while its row is on its way.
    d.dev.device->setFault("uploadFilePreCheck", {qmsim::FaultKind::Slow, 0, 1500, 1});
    const int id = makeTask(d, root, L"D:\\Backup");
    ph().startNasBackups(d.id());
    ASSERT_TRUE(waitUntil([&] { return d.dev.device->requestCount("uploadFilePreCheck") >= 1; }));
    writeFile(root / "doc.bin", v2);
    ASSERT_TRUE(waitUntil([&] {
        return settled(d, id) && pcTree(*d.tree, "D:\\Backup\\saved") == backedUp(root);
    })) << pcTree(*d.tree, "D:\\Backup\\saved")["doc.bin"].size();
    // A later scan finds nothing to send again.
    const int sent = d.tx->dataRequests();
    scan(d, id);
    ASSERT_TRUE(waitUntil([&] { return settled(d, id); }));
    EXPECT_EQ(d.tx->dataRequests(), sent);
}

TEST_F(BackupEndToEndTest, DeletingTheTaskEndsItsWatcherAtOnce) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const fs::path root = local_ / "quiet";
    writeFile(root / "one.txt", "1");
    const int id = makeTask(d, root, L"D:\\Backup");
    ph().startNasBackups(d.id());
    ASSERT_TRUE(waitUntil([&] { return IsBackupWatcherRunning(id) && settled(d, id) && d.tx->dataRequests() == 1; }));

    ph().postTaskFifo(TASK_DELETE_BACKUP_TASKS, new BackupTaskIdsJob{d.id(), {id}});
    // No change inside the folder is needed for the watcher to end.
    EXPECT_TRUE(waitUntil([&] { return !IsBackupWatcherRunning(id); }));
    EXPECT_FALSE(db().isBackupTaskExists(id));
}

TEST_F(BackupEndToEndTest, BurstOfTenThousandNewFilesIsQueuedCompletely) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const fs::path root = local_ / "burst";
    fs::create_directories(root);
    const int id = makeTask(d, root, L"D:\\Backup");
    ph().startNasBackups(d.id());
    ASSERT_TRUE(waitUntil([&] { return IsBackupWatcherRunning(id) && !db().isBackupScanning(id); }));

    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path dir = root / ("d" + std::to_string(i % 20));
        if (i < 20) fs::create_directories(dir);
        std::ofstream(dir / ("f" + std::to_string(i) + ".txt")) << i;
    }
    // Every file has its row (queued, in work or finished), each once.
    auto rows = [&] {
        std::int64_t n = 0;
        for (const auto& [s, c] : db().getTransferStatusCounts(d.id()).uploadCounts) n += c;
        return n;
    };
    // A loaded machine only slows the burst down: wait as long as rows keep
    // coming, and fail once they stop short of every file.
    auto stalledAt = std::chrono::steady_clock::now();
    std::int64_t seen = -1;
    while (rows() != kFiles && std::chrono::steady_clock::now() - stalledAt < std::chrono::seconds(60)) {
        if (const std::int64_t now = rows(); now != seen) {
            seen = now;
            stalledAt = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(rows(), kFiles);
    // The uploads themselves are not the point here: the task goes, and with
    // it its unfinished rows.
    ph().postTaskFifo(TASK_DELETE_BACKUP_TASKS, new BackupTaskIdsJob{d.id(), {id}});
    EXPECT_TRUE(waitUntil([&] { return !IsBackupWatcherRunning(id); }));
}

}  // namespace
