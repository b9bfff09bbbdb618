// The backup watcher against the simulated devices: rows of a renamed
// sub-folder follow it, a rename the device refuses for good is not asked
// again and again, and a file its writer keeps open is backed up once it
// settles.

#include "BackupTestSupport.h"

#include "engine/TransferShared.h"

#include <fcntl.h>
#include <sys/time.h>
#include <atomic>
#include <set>
#include <unistd.h>

using namespace bktest;

namespace {

class BackupWatcherTest : public BackupFixture {
protected:
    // Every row of the device finished, the watcher of the task runs.
    bool watching(const TxDevice& d, int id) { return IsBackupWatcherRunning(id) && settled(d, id); }
    // A "Backup" folder at the top of the device, the tasks' destination (on
    // hardware its label id as text, which `dest` gets; 0 on PC).
    static std::wstring addBackupDestination(const TxDevice& d, bool pc, long long& dest) {
        dest = 0;
        if (pc) {
            d.tree->addPcFolder("D:\\Backup");
            return L"D:\\Backup";
        }
        dest = d.tree->addLabel(1, "Backup");
        return Utf8ToWide(std::to_string(dest));
    }
    std::map<std::string, std::string> deviceTree(TxDevice& d, const std::string& pcBase, long long hwDest,
                                                  const std::string& name) {
        if (IsPcHostedDevice(d.id())) return pcTree(*d.tree, pcBase);
        auto base = d.tree->findLabel(hwDest, name);
        return base ? hwTree(*d.tree, base->id) : std::map<std::string, std::string>{};
    }
};

TEST_F(BackupWatcherTest, WaitingRowsFollowARenamedSubFolder) {
    for (bool pc : {true, false}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        long long dest = 0;
        const std::wstring destination = addBackupDestination(d, pc, dest);
        const std::string name = pc ? "RenamedPc" : "RenamedHw";
        const fs::path root = local_ / name;
        fs::create_directories(root);
        const int id = makeTask(d, root, destination);
        ph().startNasBackups(d.id());
        ASSERT_TRUE(waitUntil([&] { return watching(d, id); }));

        // The device refuses the uploads for now: the rows wait.
        const char* refused = pc ? "uploadFilePreCheck" : "uploadFileByHashForPC3";
        d.dev.device->setFault(refused, {qmsim::FaultKind::ErrorCode, 1999, 0, -1});
        put(root / "a/one.txt", "one");
        put(root / "a/deep/two.txt", "two");
        ASSERT_TRUE(waitUntil([&] { return db().getUploadFiles(d.id(), 0, 10).size() == 2; }));

        fs::rename(root / "a", root / "b");
        // The rows follow (the workers meanwhile find no file at the old place).
        ASSERT_TRUE(waitUntil([&] {
            const auto rows = db().getUploadFiles(d.id(), 0, 10);
            return rows.size() == 2 && std::all_of(rows.begin(), rows.end(), [&](const UploadFileInfo& r) {
                       return WideToUtf8(r.localPath).rfind((root / "b").string() + "/", 0) == 0;
                   });
        })) << [&] {
            std::string all;
            for (const UploadFileInfo& r : db().getUploadFiles(d.id(), 0, 10))
                all += WideToUtf8(r.localPath) + " (" + std::to_string(r.transferStatus) + ") ";
            return all;
        }();
        d.dev.device->clearFaults();
        const std::map<std::string, std::string> expected{{"b/one.txt", "one"}, {"b/deep/two.txt", "two"}};
        ASSERT_TRUE(waitUntil([&] {
            return settled(d, id) && deviceTree(d, "D:\\Backup\\" + name, dest, name) == expected;
        })) << deviceHolds(deviceTree(d, "D:\\Backup\\" + name, dest, name), expected);
        StopAllBackupWatchers();  // the next device connects on an idle engine
        ASSERT_TRUE(waitUntil([] { return BackupWatcherCount() == 0; }));
    }
}

// The device refuses a backed-up folder's rename (an error code, not a lost
// connection). Once: the rename is asked again and holds, nothing stays
// under the old name. For good: the folder's files go up under the new name
// (the old one stays as the device kept it). A hardware device that
// refuses the look-up of the folder once is asked again too. Never is a file
// taken as backed up while the device holds it only under the folder's old
// name.
TEST_F(BackupWatcherTest, ARefusedFolderRenameLeavesNoFileOnlyUnderTheOldName) {
    for (bool pc : {true, false}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        long long dest = 0;
        const std::wstring destination = addBackupDestination(d, pc, dest);
        const std::string name = pc ? "RefusedPc" : "RefusedHw";
        const fs::path root = local_ / name;
        writeFile(root / "a/one.txt", "one");
        writeFile(root / "a/deep/two.bin", bytesOf(70000, 9));
        const int id = makeTask(d, root, destination);
        ph().startNasBackups(d.id());
        const auto onDevice = [&] { return deviceTree(d, "D:\\Backup\\" + name, dest, name); };
        const auto under = [](const std::string& folder) {
            return std::map<std::string, std::string>{{folder + "/one.txt", "one"},
                                                      {folder + "/deep/two.bin", bytesOf(70000, 9)}};
        };
        ASSERT_TRUE(waitUntil([&] { return watching(d, id) && onDevice() == under("a"); }));
        scan(d, id);
        ASSERT_TRUE(waitUntil([&] { return IsBackupWatchCovered(id) && settled(d, id); }));
        const char* rename = pc ? "renameFile" : "renameLabel";
        const int refusal = pc ? 3017 : 2011;

        d.dev.device->setFault(rename, {qmsim::FaultKind::ErrorCode, refusal, 0, 1});
        fs::rename(root / "a", root / "b");
        ASSERT_TRUE(waitUntil([&] { return settled(d, id) && onDevice() == under("b"); }))
            << deviceHolds(onDevice(), under("b"));

        std::string now = "b";
        if (!pc) {
            // The folder's look-up (its label by path) is refused once: it
            // is asked again like the rename, which then holds.
            d.dev.device->setFault("createLabel", {qmsim::FaultKind::ErrorCode, 5001, 0, 1});
            fs::rename(root / "b", root / "x");
            ASSERT_TRUE(waitUntil([&] { return settled(d, id) && onDevice() == under("x"); }))
                << deviceHolds(onDevice(), under("x"));
            now = "x";
        }

        d.dev.device->setFault(rename, {qmsim::FaultKind::ErrorCode, refusal, 0, -1});
        fs::rename(root / now, root / "c");
        ASSERT_TRUE(waitUntil([&] { return settled(d, id) && bool(deviceHolds(onDevice(), under("c"))); }))
            << deviceHolds(onDevice(), under("c"));
        d.dev.device->clearFaults();
        StopAllBackupWatchers();  // the next device connects on an idle engine
        ASSERT_TRUE(waitUntil([] { return BackupWatcherCount() == 0; }));
    }
}

// The new name of a backed-up folder is taken on the device already (a
// folder of that name is there): the refusal cannot change, so the rename is
// asked once, not again and again (each ask held up the renames queued
// behind it), and the folder's files go up under the new name.
TEST_F(BackupWatcherTest, AFolderRenameToANameTheDeviceHoldsIsAskedOnce) {
    for (bool pc : {true, false}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        long long dest = 0;
        const std::wstring destination = addBackupDestination(d, pc, dest);
        const std::string name = pc ? "TakenPc" : "TakenHw";
        const fs::path root = local_ / name;
        writeFile(root / "a/one.txt", "one");
        const int id = makeTask(d, root, destination);
        ph().startNasBackups(d.id());
        const auto onDevice = [&] { return deviceTree(d, "D:\\Backup\\" + name, dest, name); };
        ASSERT_TRUE(waitUntil([&] { return watching(d, id) && onDevice().count("a/one.txt"); }));
        scan(d, id);
        ASSERT_TRUE(waitUntil([&] { return IsBackupWatchCovered(id) && settled(d, id); }));
        // Someone else made a folder "b" beside it on the device.
        if (pc)
            ASSERT_TRUE(d.tree->addPcFolder("D:\\Backup\\" + name + "\\b"));
        else
            ASSERT_GT(d.tree->addLabel(d.tree->findLabel(dest, name)->id, "b"), 0);
        const char* rename = pc ? "renameFile" : "renameLabel";
        const int asked = d.dev.device->requestCount(rename);
        const int renames = ph().registerTaskQueue(d.id() + QueueSuffix::RENAME_NAS_FILE_OR_LABEL,
                                                   TASK_RENAME_NAS_FILE_OR_LABEL);

        fs::rename(root / "a", root / "b");
        ASSERT_TRUE(waitUntil([&] {
            return d.dev.device->requestCount(rename) > asked && !ph().engine().isQueueBusy(renames) &&
                   settled(d, id) && onDevice().count("b/one.txt");
        })) << deviceHolds(onDevice(), {{"b/one.txt", "one"}});
        EXPECT_EQ(d.dev.device->requestCount(rename) - asked, 1);
        EXPECT_EQ(onDevice()["a/one.txt"], "one");  // kept by the device as it was
        StopAllBackupWatchers();  // the next device connects on an idle engine
        ASSERT_TRUE(waitUntil([] { return BackupWatcherCount() == 0; }));
    }
}

TEST_F(BackupWatcherTest, RowsFollowOnlyTheirFolderAndAWorkerHoldingTheOldPathDropsNone) {
    TxDevice& d = device(false);
    const long long dest = d.tree->addLabel(1, "Backup");
    const fs::path root = local_ / "Stale";
    writeFile(root / "a/f.txt", "f");
    writeFile(root / "a/%/g.txt", "g");  // a pattern character in a name matches only itself
    writeFile(root / "ab/h.txt", "h");   // a name that merely starts like the folder
    const int id = makeTask(d, root, Utf8ToWide(std::to_string(dest)));
    const auto file = [&](const char* rel) { return Utf8ToWide((root / rel).string()); };
    db().addBackupUploadFiles(ph().getAccountId(), d.id(), id, {file("a/f.txt"), file("a/%/g.txt"), file("ab/h.txt")});
    // Sent and finished; no worker of the engine runs afterwards.
    ASSERT_TRUE(waitUntil([&] { return settled(d, id); }));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    const auto rows = [&] {
        std::map<std::string, std::int64_t> out;
        for (const TransferHistoryItem& h : db().getTransferHistory(d.id(), 0, 10))
            out[fs::path(WideToUtf8(h.uploadFile.localPath)).lexically_relative(root).string()] = h.uploadFile.fileId;
        return out;
    };
    ASSERT_EQ(rows().size(), 3u);

    fs::rename(root / "a", root / "b");
    // Of a folder whose device rename did not hold, only rows on their way
    // follow: the finished ones tell what the device holds under the old name.
    const auto before = rows();
    db().moveBackupUploadFolder(d.id(), id, file("a"), file("b"), true);
    EXPECT_EQ(rows(), before);
    db().moveBackupUploadFolder(d.id(), id, file("a"), file("b"));
    const auto moved = rows();
    std::set<std::string> paths;
    for (const auto& [rel, fileId] : moved) {
        paths.insert(rel);
        // A worker that read the row before it moved finds no file at the old path.
        const std::string old = rel.rfind("b/", 0) == 0 ? "a/" + rel.substr(2) : rel;
        transfer_detail::dropVanishedUploadRow(d.id(), id, fileId, file(old.c_str()));
    }
    EXPECT_EQ(paths, (std::set<std::string>{"b/f.txt", "b/%/g.txt", "ab/h.txt"}));
    EXPECT_EQ(rows(), moved);
    ph().postTaskFifo(TASK_DELETE_BACKUP_TASKS, new BackupTaskIdsJob{d.id(), {id}});
}

TEST_F(BackupWatcherTest, FileKeptOpenByItsWriterIsBackedUpOnceItSettles) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const fs::path root = local_ / "Open";
    writeFile(root / "log.txt", "first line\n");
    const int id = makeTask(d, root, L"D:\\Backup");
    ph().startNasBackups(d.id());
    const std::string item = "D:\\Backup\\Open\\log.txt";
    ASSERT_TRUE(waitUntil([&] { return watching(d, id) && d.tree->pcItem(item); }));
    const int sent = d.tx->dataRequests();

    // Appended several times and kept open: no close ever tells the watcher.
    const int fd = ::open((root / "log.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    std::string all = "first line\n";
    for (int i = 0; i < 5; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        all += line;
    }
    ASSERT_TRUE(waitUntil([&] { return settled(d, id) && pcTree(*d.tree, "D:\\Backup\\Open")["log.txt"] == all; }));
    EXPECT_EQ(d.tx->dataRequests(), sent + 1);  // once, not at every write

    // The close that follows changes nothing: the device has these bytes.
    // Batches are handled in order, so once a later file is up the close
    // was handled too.
    ::close(fd);
    put(root / "after.txt", "after");
    ASSERT_TRUE(waitUntil([&] { return settled(d, id) && d.tree->pcItem("D:\\Backup\\Open\\after.txt"); }));
    EXPECT_EQ(d.tx->dataRequests(), sent + 2);
}

// Change batches handed to the store, counted on their way.
std::atomic<int> g_batches{0};
void countBatch(TaskEngine&, int, TaskPayload& payload) {
    ++g_batches;
    if (auto* batch = payload.as<BackupChangeBatch>()) ph().backupFileChangesMain(*batch);
}

// A burst of new files reaches the store in a few batches, and waiting rows
// of a folder renamed in the middle of the burst follow it.
TEST_F(BackupWatcherTest, BurstComesInFewBatchesAndRowsFollowAFolderRenamedWithinIt) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const fs::path root = local_ / "Burst";
    fs::create_directories(root);
    const int id = makeTask(d, root, L"D:\\Backup");
    ph().startNasBackups(d.id());
    ASSERT_TRUE(waitUntil([&] { return watching(d, id); }));
    // The device refuses the uploads for now: the rows wait.
    d.dev.device->setFault("uploadFilePreCheck", {qmsim::FaultKind::ErrorCode, 1999, 0, -1});
    put(root / "a/one.txt", "one");
    put(root / "a/two.txt", "two");
    ASSERT_TRUE(waitUntil([&] { return db().getUploadFiles(d.id(), 0, 10).size() == 2; }));

    g_batches = 0;
    ph().engine().setHandler(TASK_BACKUP_FILE_CHANGES, &countBatch);
    constexpr int kFiles = 2000;
    for (int i = 0; i < kFiles; ++i) {
        writeFile(root / ("burst/f" + std::to_string(i) + ".txt"), std::to_string(i));
        if (i == kFiles / 2) fs::rename(root / "a", root / "b");
    }
    std::set<std::string> paths;
    const bool complete = waitUntil([&] {
        paths.clear();
        for (const UploadFileInfo& r : db().getUploadFiles(d.id(), 0, kFiles + 10))
            paths.insert(fs::relative(fs::path(WideToUtf8(r.localPath)), root).string());
        return paths.size() >= static_cast<std::size_t>(kFiles + 2);
    });
    ph().installBackupHandlers();
    ASSERT_TRUE(complete) << paths.size() << " rows";
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kFiles + 2));
    EXPECT_TRUE(paths.count("b/one.txt") && paths.count("b/two.txt"));
    EXPECT_FALSE(paths.count("a/one.txt") || paths.count("a/two.txt"));
    EXPECT_LE(g_batches.load(), 20);  // one per read of the kernel queue: hundreds
    d.dev.device->clearFaults();
    ph().postTaskFifo(TASK_DELETE_BACKUP_TASKS, new BackupTaskIdsJob{d.id(), {id}});
}

void dropBatch(TaskEngine&, int, TaskPayload&) {}

// While the watcher has seen everything since a complete scan, a scan
// leaves files that were there before the watch began (a renamed folder's)
// to the watcher's reports; what changed since (a file moved in from
// outside, its own times old) it still queues, whatever became of the
// watcher's report of it.
TEST_F(BackupWatcherTest, ScanLeavesOlderMovedFilesToTheWatcherButCatchesUpNewerOnes) {
    TxDevice& d = device(true);
    d.tree->addPcFolder("D:\\Backup");
    const fs::path outside = local_ / "outside.txt";
    writeFile(outside, "from outside");
    const fs::path root = local_ / "Covered";
    writeFile(root / "old/keep.txt", "keep");
    const struct timeval past[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimes(outside.c_str(), past), 0);
    const int id = makeTask(d, root, L"D:\\Backup");
    ph().startNasBackups(d.id());
    ASSERT_TRUE(waitUntil([&] { return watching(d, id); }));
    scan(d, id);
    ASSERT_TRUE(waitUntil([&] { return IsBackupWatchCovered(id) && settled(d, id); }));

    // The watcher's reports go nowhere; the rows wait.
    ph().engine().setHandler(TASK_BACKUP_FILE_CHANGES, &dropBatch);
    d.dev.device->setFault("uploadFilePreCheck", {qmsim::FaultKind::ErrorCode, 1999, 0, -1});
    fs::rename(root / "old", root / "renamed");
    fs::rename(outside, root / "moved-in.txt");
    scan(d, id);
    auto waiting = [&] {
        std::set<std::string> out;
        for (const UploadFileInfo& r : db().getUploadFiles(d.id(), 0, 10))
            if (r.transferStatus != TRANSFER_STATUS_FINISHED)
                out.insert(fs::relative(fs::path(WideToUtf8(r.localPath)), root).string());
        return out;
    };
    // Only a scan queues the moved-in file; once no scan walks any more, the
    // one that did has decided on the renamed folder's file too.
    const bool queued = waitUntil([&] { return waiting().count("moved-in.txt") && !db().isBackupScanning(id); });
    const std::set<std::string> rows = waiting();
    ph().installBackupHandlers();
    d.dev.device->clearFaults();
    ASSERT_TRUE(queued);
    EXPECT_EQ(rows, (std::set<std::string>{"moved-in.txt"}));
}

}  // namespace
