// Automatic backup end to end against a simulated hardware device: labels
// for the folders, instant upload of content the device already holds, live
// changes through the watcher and the catch-up scan after a stop; and label
// paths that meet existing components on both device kinds.

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "BackupTestSupport.h"

using namespace bktest;

namespace {

class BackupHardwareTest : public BackupFixture {
protected:
    // Starts task `id` and waits until the device mirrors `root` below
    // `dest` and the watcher reports every move (a scan walked the tree
    // after it began); the label of `root`, none when that never happened.
    std::optional<qmsim::SimLabelNode> mirroredAndWatched(TxDevice& d, long long dest, const fs::path& root, int id) {
        ph().startNasBackups(d.id());
        std::optional<qmsim::SimLabelNode> base;
        if (!waitUntil([&] {
                base = d.tree->findLabel(dest, root.filename().string());
                return base && settled(d, id) && hwTree(*d.tree, base->id) == backedUp(root);
            }))
            return std::nullopt;
        scan(d, id);
        if (!waitUntil([&] { return IsBackupWatchCovered(id) && settled(d, id); })) return std::nullopt;
        return base;
    }
};

TEST_F(BackupHardwareTest, TreeIsMirroredAsLabelsThroughScanWatcherAndCatchUpScan) {
    TxDevice& d = device(false);
    const long long dest = d.tree->addLabel(1, "Backup");
    const fs::path root = local_ / "photos";
    writeSampleTree(root);

    const int id = makeTask(d, root, Utf8ToWide(std::to_string(dest)));
    ph().startNasBackups(d.id());

    // First scan: every file goes up once, the empty folder becomes a label
    // and the folder's own name is one label below the destination.
    std::optional<qmsim::SimLabelNode> base;
    ASSERT_TRUE(waitUntil([&] {
        base = d.tree->findLabel(dest, "photos");
        return base && settled(d, id) && hwTree(*d.tree, base->id) == backedUp(root);
    }));
    EXPECT_EQ(d.tx->dataRequests(), 4);
    EXPECT_TRUE(labelAt(*d.tree, base->id, {"emptydir"}));
    EXPECT_EQ(d.tree->childLabels(dest).size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return IsBackupWatcherRunning(id); }));

    // Live changes: a new file, a replaced file, a renamed file (the device
    // holds its bytes: instant upload, no data), a new folder with a file,
    // a renamed folder (its label is renamed, nothing is sent).
    put(root / "new.txt", "fresh");
    put(root / "sub/b.txt", "beta v2");
    fs::rename(root / "a.txt", root / "a-renamed.txt");
    put(root / "newdir/inner/n.txt", "n");
    fs::rename(root / "sub/deep", root / "sub/deeper");
    ASSERT_TRUE(waitUntil([&] {
        auto dev = hwTree(*d.tree, base->id);
        return settled(d, id) && deviceHolds(dev, backedUp(root)) && !dev.count("sub/deep/c.bin");
    })) << deviceHolds(hwTree(*d.tree, base->id), backedUp(root));
    EXPECT_EQ(d.tx->dataRequests(), 7);
    EXPECT_FALSE(labelAt(*d.tree, base->id, {"sub", "deep"}));
    EXPECT_EQ(hwTree(*d.tree, base->id).count("a.txt"), 1u);  // a rename does not remove on the device

    // Moves and deletions: a folder moved under another parent and a moved
    // file go up at their new places by hash alone; a deleted file stays.
    fs::rename(root / "newdir", root / "sub/moved");
    fs::rename(root / "new.txt", root / "sub/new.txt");
    fs::remove(root / "sub/b.txt");
    ASSERT_TRUE(waitUntil([&] {
        return settled(d, id) && deviceHolds(hwTree(*d.tree, base->id), backedUp(root));
    })) << deviceHolds(hwTree(*d.tree, base->id), backedUp(root));
    EXPECT_EQ(d.tx->dataRequests(), 7);
    EXPECT_EQ(hwTree(*d.tree, base->id)["sub/b.txt"], "beta v2");

    // Stopped meanwhile: a changed file, a new file and a new empty folder
    // are caught up by the incremental scan of the next start.
    StopAllBackupWatchers();
    ASSERT_TRUE(waitUntil([] { return BackupWatcherCount() == 0; }));
    const std::int64_t mark = JsonInt(task(id), "last_modify_timestamp");
    ASSERT_TRUE(waitUntil([&] { return static_cast<std::int64_t>(std::time(nullptr)) > mark; }));
    writeFile(root / "sub/deeper/c.bin", bytesOf(1000, 6));
    writeFile(root / "later.txt", "while stopped");
    fs::create_directories(root / "sub/quiet");
    ph().startNasBackups(d.id());
    ASSERT_TRUE(waitUntil([&] {
        auto dev = hwTree(*d.tree, base->id);
        return dev.count("later.txt") && settled(d, id) && deviceHolds(dev, backedUp(root)) &&
               labelAt(*d.tree, base->id, {"sub", "quiet"});
    })) << deviceHolds(hwTree(*d.tree, base->id), backedUp(root));
    EXPECT_EQ(d.tx->dataRequests(), 9);
    EXPECT_TRUE(noTwinLabels(*d.tree, dest));
}

// A scan that walks a folder renamed a moment ago, while the change handler
// is still on its way to rename the folder's label, leaves the moved files
// to the handler: nothing goes up again at the new place, so no label of the
// new name stands in the rename's way.
TEST_F(BackupHardwareTest, FolderRenamedWhileAScanWalksIsRenamedNotSentAgain) {
    TxDevice& d = device(false);
    const long long dest = d.tree->addLabel(1, "Backup");
    const fs::path root = local_ / "albums";
    writeFile(root / "x.txt", "x");
    writeFile(root / "trip/day1/p.bin", bytesOf(5000, 7));
    const int id = makeTask(d, root, Utf8ToWide(std::to_string(dest)));
    const std::optional<qmsim::SimLabelNode> base = mirroredAndWatched(d, dest, root, id);
    ASSERT_TRUE(base);

    // The handler finds the old label through slow label look-ups.
    d.dev.device->setFault("createLabel", {qmsim::FaultKind::Slow, 0, 1500, -1});
    const int lookups = d.dev.device->requestCount("createLabel");
    const int byHash = d.dev.device->requestCount("uploadFileByHashForPC3");
    fs::rename(root / "trip/day1", root / "trip/day-one");
    ASSERT_TRUE(waitUntil([&] { return d.dev.device->requestCount("createLabel") > lookups; }));
    const int scansDone = recorder().count(TASK_BACKUP_SCAN_DONE);
    scan(d, id);
    ASSERT_TRUE(waitUntil([&] { return recorder().count(TASK_BACKUP_SCAN_DONE) > scansDone; }));
    d.dev.device->clearFaults();

    ASSERT_TRUE(waitUntil([&] {
        return settled(d, id) && labelAt(*d.tree, base->id, {"trip", "day-one"}) &&
               !labelAt(*d.tree, base->id, {"trip", "day1"});
    })) << deviceHolds(hwTree(*d.tree, base->id), backedUp(root));
    EXPECT_EQ(hwTree(*d.tree, base->id), backedUp(root));
    EXPECT_EQ(d.dev.device->requestCount("uploadFileByHashForPC3"), byHash);
    EXPECT_TRUE(noTwinLabels(*d.tree, dest));
}

// A folder renamed while one of its files is being sent: the device renames
// its label before the held data request arrives, which then lands in a
// label of the old name made anew. The row followed the folder; it is sent
// again from the new place instead of ending finished with its bytes only
// under the old name.
TEST_F(BackupHardwareTest, FileSentWhileItsFolderIsRenamedEndsUnderTheNewName) {
    TxDevice& d = device(false);
    const long long dest = d.tree->addLabel(1, "Backup");
    const fs::path root = local_ / "docs";
    writeFile(root / "trip/a.txt", "a");
    const int id = makeTask(d, root, Utf8ToWide(std::to_string(dest)));
    const std::optional<qmsim::SimLabelNode> base = mirroredAndWatched(d, dest, root, id);
    ASSERT_TRUE(base);

    // The next data request is held until the rename has reached the device.
    d.dev.device->setFault("uploadFileForPC3", {qmsim::FaultKind::Slow, 0, 2000, 1});
    const int sends = d.dev.device->requestCount("uploadFileForPC3");
    put(root / "trip/b.bin", bytesOf(30000, 3));
    ASSERT_TRUE(waitUntil([&] { return d.dev.device->requestCount("uploadFileForPC3") > sends; }));
    fs::rename(root / "trip", root / "journey");
    ASSERT_TRUE(waitUntil([&] { return bool(labelAt(*d.tree, base->id, {"journey"})); }));

    ASSERT_TRUE(waitUntil([&] {
        return settled(d, id) && deviceHolds(hwTree(*d.tree, base->id), backedUp(root));
    })) << deviceHolds(hwTree(*d.tree, base->id), backedUp(root));
    EXPECT_EQ(hwTree(*d.tree, base->id)["journey/b.bin"], bytesOf(30000, 3));
    EXPECT_EQ(hwTree(*d.tree, base->id)["journey/a.txt"], "a");
}

// An existing component is reused: a hardware device names it (2046) and
// only the missing tail is made; a PC-hosted device refuses it (an existing
// name may be a file) and nothing is made twice.
TEST_F(BackupHardwareTest, LabelPathMeetsExistingComponents) {
    TxDevice& hw = device(false);
    const long long base = hw.tree->addLabel(1, "Base");
    const long long a = hw.tree->addLabel(base, "a");
    const long long b = hw.tree->addLabel(a, "b");
    const std::wstring baseId = Utf8ToWide(std::to_string(base));

    std::wstring deepest;
    ASSERT_TRUE(ph().createNasLabelPath(hw.id(), baseId, L"a\\b", &deepest));
    EXPECT_EQ(deepest, Utf8ToWide(std::to_string(b)));
    EXPECT_TRUE(hw.tree->childLabels(b).empty());
    EXPECT_EQ(hw.tree->childLabels(base).size(), 1u);

    ASSERT_TRUE(ph().createNasLabelPath(hw.id(), baseId, L"a\\b\\c\\d", &deepest));
    auto c = hw.tree->findLabel(b, "c");
    ASSERT_TRUE(c.has_value());
    auto dd = hw.tree->findLabel(c->id, "d");
    ASSERT_TRUE(dd.has_value());
    EXPECT_EQ(deepest, Utf8ToWide(std::to_string(dd->id)));
    EXPECT_EQ(hw.tree->childLabels(base).size(), 1u);
    EXPECT_EQ(hw.tree->childLabels(a).size(), 1u);
    EXPECT_TRUE(noTwinLabels(*hw.tree, base));

    TxDevice& pc = device(true);
    pc.tree->addPcFolder("D:\\Keep\\x");
    std::wstring out = L"untouched";
    EXPECT_FALSE(ph().createNasLabelPath(pc.id(), L"D:\\Keep", L"x\\y", &out));
    EXPECT_EQ(out, L"untouched");
    EXPECT_EQ(pc.tree->pcChildren("D:\\Keep").size(), 1u);
    EXPECT_TRUE(pc.tree->pcItem("D:\\Keep\\x")->folder);
    EXPECT_FALSE(pc.tree->pcItem("D:\\Keep\\x\\y").has_value());
}

// A backed-up file that a program writes to again and again while the
// hashing worker reads it (more often than a file may change before an
// upload fails) comes back to the queue each time; it is never failed for
// it, and once it holds still its last version is backed up.
TEST_F(BackupHardwareTest, FileWrittenToWhileItIsHashedIsNeverFailedForIt) {
    TxDevice& d = device(false);
    const long long dest = d.tree->addLabel(1, "Backup");
    const fs::path root = local_ / "busy";
    const fs::path file = root / "log.bin";
    writeFile(file, bytesOf(100000, 1));
    const int id = makeTask(d, root, Utf8ToWide(std::to_string(dest)));
    constexpr int kWrites = 8;
    std::atomic<int> writes{0};
    ph().transfers().setHashFileRead([&](std::FILE* f, char* buf, std::size_t size) {
        // At the start of each read of the file, while writes are left.
        if (std::ftell(f) == 0 && writes.load() < kWrites) {
            char target[4096];
            const std::string link = "/proc/self/fd/" + std::to_string(::fileno(f));
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && fs::path(std::string(target, static_cast<std::size_t>(n))) == file) {
                std::fstream(file, std::ios::binary | std::ios::in | std::ios::out)
                    .write(bytesOf(100000, 10 + static_cast<unsigned>(++writes)).data(), 100000);
            }
        }
        return TransferState::ReadFromDisk(f, buf, size);
    });
    db().addBackupUploadFiles(ph().getAccountId(), d.id(), id, {Utf8ToWide(file.string())});
    const std::string last = bytesOf(100000, 10 + kWrites);
    bool failed = false;
    const bool arrived = waitUntil([&] {
        for (const UploadFileInfo& r : db().getUploadFiles(d.id(), 0, 10))
            failed = failed || r.transferStatus == TRANSFER_STATUS_FAILED;
        const auto base = d.tree->findLabel(dest, "busy");
        return failed || (settled(d, id) && base && hwTree(*d.tree, base->id)["log.bin"] == last);
    });
    ph().transfers().setHashFileRead(nullptr);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(writes.load(), kWrites);
}

}  // namespace
