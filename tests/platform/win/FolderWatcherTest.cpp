/*
 * Exercises the recursive folder watcher on a real temporary tree: event order and relative paths,
 * rename pairs for files and folders, items already inside new or moved-in folders, moves out of
 * the tree, symlinks, stop, bursts, queue overflow, open failures, reporting of writes without a
 * close, and gathered batches. Most tests make their changes first and then call collect, which
 * reads batches until a predicate over everything read so far holds. A watchdog thread stops the
 * watcher after 60 seconds so a lost event fails the test. A last write to a marker file such as
 * "end" tells collect that the changes before it have come through.
 */
#include "platform/win/FolderWatcher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "support/TempDir.h"

namespace fs = std::filesystem;
using A = FolderChangeAction;

namespace {

void writeFile(const fs::path& p, const std::string& text = "x") {
    // The stream is opened and closed at once, which is why a new file gives both an Added and a
    // Modified event in the tests below.
    std::ofstream(p, std::ios::binary) << text;
}

// Reads until `done` holds for everything read so far. A watchdog stops the
// watcher after a generous limit so a missing event fails instead of hanging.
std::vector<FolderChange> collect(FolderWatcher& w,
                                  const std::function<bool(const std::vector<FolderChange>&)>& done,
                                  FolderWatchStatus* last = nullptr) {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    // If finished is not set within 60 seconds, stop is called; the blocked read then returns a
    // status other than Changes and the loop below ends.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lk(m);
        if (!cv.wait_for(lk, std::chrono::seconds(60), [&] { return finished; })) w.stop();
    });
    std::vector<FolderChange> all, batch;
    FolderWatchStatus s = FolderWatchStatus::Changes;
    // done is checked before each read, so a predicate already true on an empty list returns
    // without reading at all.
    while (!done(all)) {
        s = w.read(batch);
        // Any other status (Stopped, Overflow, RootGone, Failed, Quiet) ends collection and is
        // handed back through last.
        if (s != FolderWatchStatus::Changes) break;
        all.insert(all.end(), batch.begin(), batch.end());
    }
    {
        std::lock_guard<std::mutex> lk(m);
        // finished is set under the mutex before the notify, so the watchdog either sees it in its
        // predicate or is woken, and never stops a watcher that finished in time.
        finished = true;
    }
    cv.notify_all();
    watchdog.join();
    if (last != nullptr) *last = s;
    return all;
}

bool has(const std::vector<FolderChange>& all, A action, const std::string& path) {
    return std::any_of(all.begin(), all.end(),
                       [&](const FolderChange& c) { return c.action == action && c.path == path; });
}

std::function<bool(const std::vector<FolderChange>&)> until(A action, const std::string& path) {
    return [=](const std::vector<FolderChange>& all) { return has(all, action, path); };
}

// root/sub exists before open, so two folders are watched from the start. Members are built in
// order: dir first, so root and outside can use its path.
struct WatchedTree {
    TempDir dir;
    fs::path root = dir.path() / "watched";
    fs::path outside = dir.path() / "outside";
    FolderWatcher w;
    WatchedTree() {
        fs::create_directories(root / "sub");
        fs::create_directories(outside);
        EXPECT_TRUE(w.open(root)) << w.lastError();
    }
};

}  // namespace

TEST(FolderWatcher, ReportsAddModifyRemoveAndRenamePairsWithRelativePaths) {
    WatchedTree t;
    writeFile(t.root / "sub" / "report.docx");
    fs::rename(t.root / "sub" / "report.docx", t.root / "sub" / "final.docx");
    fs::remove(t.root / "sub" / "final.docx");
    writeFile(t.root / "end");

    auto all = collect(t.w, until(A::Added, "end"));
    std::vector<std::pair<A, std::string>> seen;
    for (const auto& c : all) seen.emplace_back(c.action, c.path);
    // Creating gives Added then Modified on close, the rename an old and new name pair, then the
    // removal, then the marker's own two events; paths are relative to root with forward slashes.
    std::vector<std::pair<A, std::string>> expected = {
        {A::Added, "sub/report.docx"},          {A::Modified, "sub/report.docx"},
        {A::RenamedOldName, "sub/report.docx"},
        {A::RenamedNewName, "sub/final.docx"},  {A::Removed, "sub/final.docx"},
        {A::Added, "end"},                      {A::Modified, "end"},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(all[0].widePath(), L"sub/report.docx");
}

TEST(FolderWatcher, RenamedFolderKeepsReportingUnderItsNewName) {
    WatchedTree t;
    fs::create_directories(t.root / "sub" / "a" / "deep");
    // Waits until the nested folders are reported so they are watched before the rename.
    collect(t.w, until(A::Added, "sub/a/deep"));
    fs::rename(t.root / "sub" / "a", t.root / "sub" / "b");
    writeFile(t.root / "sub" / "b" / "deep" / "x.txt");
    auto all = collect(t.w, until(A::Added, "sub/b/deep/x.txt"));
    ASSERT_GE(all.size(), 2u);
    // The first two events must be the folder's rename pair, flagged isFolder, and a file made
    // afterwards is reported under sub/b and never under the old name.
    EXPECT_EQ(all[0].action, A::RenamedOldName);
    EXPECT_EQ(all[0].path, "sub/a");
    EXPECT_TRUE(all[0].isFolder);
    EXPECT_EQ(all[1].action, A::RenamedNewName);
    EXPECT_EQ(all[1].path, "sub/b");
    EXPECT_FALSE(has(all, A::Added, "sub/a/deep/x.txt"));
}

TEST(FolderWatcher, ItemsAlreadyInsideNewOrMovedInFoldersAreReported) {
    WatchedTree t;
    // Made and filled before the watcher had a chance to watch it.
    fs::create_directories(t.root / "made" / "one" / "two");
    writeFile(t.root / "made" / "one" / "two" / "early.txt");
    // Built outside, then moved in whole.
    fs::create_directories(t.outside / "pics" / "2024");
    writeFile(t.outside / "pics" / "2024" / "a.jpg");
    writeFile(t.outside / "pics" / "b.jpg");
    fs::rename(t.outside / "pics", t.root / "pics");
    writeFile(t.root / "end");

    auto all = collect(t.w, until(A::Added, "end"));
    for (const char* p : {"made", "made/one", "made/one/two", "made/one/two/early.txt", "pics",
                          "pics/2024", "pics/2024/a.jpg", "pics/b.jpg"})
        EXPECT_TRUE(has(all, A::Added, p)) << p;
    // A count of exactly one checks that early.txt is not reported twice, although it was written
    // before the watcher could see its folder.
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const FolderChange& c) { return c.path == "made/one/two/early.txt" && c.action == A::Added; }),
              1);

    // The new folders are watched from now on.
    writeFile(t.root / "pics" / "2024" / "later.jpg");
    // The moved-in folder must be watched after the move, so a later file inside it is reported.
    all = collect(t.w, until(A::Added, "pics/2024/later.jpg"));
    EXPECT_TRUE(has(all, A::Added, "pics/2024/later.jpg"));
}

TEST(FolderWatcher, MovesOutOfTheTreeAreRemovalsAndStopBeingWatched) {
    WatchedTree t;
    fs::create_directories(t.root / "gone" / "inner");
    writeFile(t.root / "file.txt");
    collect(t.w, until(A::Added, "file.txt"));
    const std::size_t watchedBefore = t.w.watchedFolderCount();

    fs::rename(t.root / "file.txt", t.outside / "file.txt");
    fs::rename(t.root / "gone", t.outside / "gone");
    writeFile(t.root / "end");
    auto all = collect(t.w, until(A::Added, "end"));
    EXPECT_TRUE(has(all, A::Removed, "file.txt"));
    EXPECT_TRUE(has(all, A::Removed, "gone"));
    // The count drops by two because gone and gone/inner stop being watched; file.txt was never a
    // watched folder.
    EXPECT_EQ(t.w.watchedFolderCount(), watchedBefore - 2);

    // What happens in the moved-away folder is no longer reported.
    writeFile(t.outside / "gone" / "inner" / "after.txt");
    writeFile(t.root / "end2");
    all = collect(t.w, until(A::Added, "end2"));
    for (const auto& c : all) EXPECT_EQ(c.path.find("after.txt"), std::string::npos) << c.path;
}

TEST(FolderWatcher, SymlinkedFoldersAreNotFollowed) {
    WatchedTree t;
    fs::create_directories(t.outside / "elsewhere");
    fs::create_directory_symlink(t.outside / "elsewhere", t.root / "link");
    auto all = collect(t.w, until(A::Added, "link"));
    // The last event read here is expected to be the link, reported as Added but not as a folder.
    EXPECT_FALSE(all.back().isFolder);

    writeFile(t.outside / "elsewhere" / "secret.txt");
    writeFile(t.root / "end");
    all = collect(t.w, until(A::Added, "end"));
    // rfind with position 0 is a prefix test: nothing written behind the link may be reported
    // under link/.
    for (const auto& c : all) EXPECT_EQ(c.path.rfind("link/", 0), std::string::npos) << c.path;

    // A link present at open is not followed either.
    FolderWatcher again;
    ASSERT_TRUE(again.open(t.root));
    EXPECT_EQ(again.watchedFolderCount(), 2u);  // root and sub
}

TEST(FolderWatcher, StopEndsABlockedReadAtOnce) {
    WatchedTree t;
    auto blocked = std::async(std::launch::async, [&] {
        std::vector<FolderChange> c;
        return t.w.read(c);
    });
    // The read is still blocked after 50 ms because no changes are pending.
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    t.w.stop();
    // stop from another thread must wake the read with Stopped, and every later read returns
    // Stopped as well.
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(blocked.get(), FolderWatchStatus::Stopped);
    std::vector<FolderChange> c;
    EXPECT_EQ(t.w.read(c), FolderWatchStatus::Stopped);
}

TEST(FolderWatcher, BurstOfTenThousandNewFilesIsPickedUpCompletely) {
    WatchedTree t;
    constexpr int kFiles = 10000;
    std::set<std::string> reported;
    FolderWatchStatus last = FolderWatchStatus::Changes;
    // The reader drains the queue while the files are being written; looked keeps the predicate
    // from rescanning the whole list on each batch.
    std::thread reader([&] {
        std::size_t looked = 0;
        auto allSeen = [&](const std::vector<FolderChange>& all) {
            for (; looked < all.size(); ++looked)
                if (all[looked].action == A::Added && all[looked].path.rfind("sub/f", 0) == 0)
                    reported.insert(all[looked].path);
            return reported.size() == static_cast<std::size_t>(kFiles);
        };
        collect(t.w, allSeen, &last);
    });
    for (int i = 0; i < kFiles; ++i) writeFile(t.root / "sub" / ("f" + std::to_string(i)));
    reader.join();
    // last stays Changes, so the loop ended because all 10000 names were seen and not through
    // overflow or the watchdog.
    EXPECT_EQ(last, FolderWatchStatus::Changes);
    EXPECT_EQ(reported.size(), static_cast<std::size_t>(kFiles));
}

TEST(FolderWatcher, QueueOverflowIsReportedAndLaterFoldersAreWatchedAgain) {
    WatchedTree t;
    // Nobody reads meanwhile: more events than the kernel queue holds.
    for (int i = 0; i < 9000; ++i) writeFile(t.root / ("f" + std::to_string(i)));
    fs::create_directory(t.root / "madeWhileLost");
    std::vector<FolderChange> c;
    FolderWatchStatus s = FolderWatchStatus::Changes;
    // Read until the status is no longer Changes; the overflow is expected to come with an empty
    // batch.
    while ((s = t.w.read(c)) == FolderWatchStatus::Changes) {
    }
    EXPECT_EQ(s, FolderWatchStatus::Overflow);
    EXPECT_TRUE(c.empty());

    // The folder made while events were lost must be watched afterwards, so a file inside it is
    // reported.
    writeFile(t.root / "madeWhileLost" / "x.txt");
    auto all = collect(t.w, until(A::Added, "madeWhileLost/x.txt"));
    EXPECT_TRUE(has(all, A::Added, "madeWhileLost/x.txt"));
}

TEST(FolderWatcher, OpenFailuresAndARemovedRoot) {
    TempDir dir;
    FolderWatcher w;
    EXPECT_FALSE(w.open(dir.path() / "missing"));
    // lastError holds the errno value: ENOENT for a missing path, ENOTDIR for a plain file.
    EXPECT_EQ(w.lastError(), ENOENT);
    writeFile(dir.path() / "plain");
    EXPECT_FALSE(w.open(dir.path() / "plain"));
    EXPECT_EQ(w.lastError(), ENOTDIR);
    std::vector<FolderChange> c;
    // After a failed open, read returns Failed.
    EXPECT_EQ(w.read(c), FolderWatchStatus::Failed);

    fs::create_directories(dir.path() / "root" / "sub");
    ASSERT_TRUE(w.open(dir.path() / "root"));
    fs::remove_all(dir.path() / "root");
    FolderWatchStatus s = FolderWatchStatus::Changes;
    // The predicate never holds, so collect reads until the status changes; removing the root must
    // end it with RootGone, and later reads keep returning RootGone.
    collect(w, [](const std::vector<FolderChange>&) { return false; }, &s);
    EXPECT_EQ(s, FolderWatchStatus::RootGone);
    EXPECT_EQ(w.read(c), FolderWatchStatus::RootGone);
}

TEST(FolderWatcher, WritesWithoutACloseAreReportedOnlyWhenAskedFor) {
    TempDir dir;
    const fs::path root = dir.path() / "watched";
    fs::create_directories(root / "sub");
    writeFile(root / "sub" / "log.txt", "start");
    for (bool report : {false, true}) {
        SCOPED_TRACE(report ? "reporting writes" : "default");
        FolderWatcher w;
        w.setReportWrites(report);
        ASSERT_TRUE(w.open(root)) << w.lastError();
        // Nothing happens: a limited wait ends quietly.
        std::vector<FolderChange> batch;
        // With a 50 ms limit and no activity, read returns Quiet and leaves the batch empty.
        EXPECT_EQ(w.read(batch, 50), FolderWatchStatus::Quiet);
        EXPECT_TRUE(batch.empty());

        // A writer that keeps the file open, then a marker closed at once.
        const int fd = ::open((root / "sub" / "log.txt").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        // The file stays open, so no close follows these three writes; they must give exactly one
        // Written event only when writes are reported, and never a Modified event.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(::write(fd, "more", 4), 4);
        // The marker is closed at once, so its Modified event tells collect that the writes before
        // it have come through.
        writeFile(root / "marker");
        auto all = collect(w, until(A::Modified, "marker"));
        const auto written = std::count_if(all.begin(), all.end(), [](const FolderChange& c) {
            return c.action == A::Written && c.path == "sub/log.txt";
        });
        EXPECT_EQ(written, report ? 1 : 0);
        EXPECT_FALSE(has(all, A::Modified, "sub/log.txt"));
        ::close(fd);
    }
}

// With a gather window a burst comes out in a few large batches, while a
// steady trickle still comes out before it ends.
TEST(FolderWatcher, GatheredChangesComeInFewBatchesAndATrickleStillMoves) {
    WatchedTree t;
    t.w.setGatherWindow(150, 1000);
    struct Shape {
        const char* name;
        int files;
        std::chrono::milliseconds every;
    };
    for (const Shape& s : {Shape{"burst", 3000, std::chrono::milliseconds(0)},
                           Shape{"trickle", 60, std::chrono::milliseconds(40)}}) {
        SCOPED_TRACE(s.name);
        std::atomic<bool> writing{true};
        std::thread writer([&] {
            for (int i = 0; i < s.files; ++i) {
                writeFile(t.root / "sub" / (std::string(s.name) + std::to_string(i)));
                std::this_thread::sleep_for(s.every);
            }
            writing = false;
        });
        std::set<std::string> added;
        int batches = 0;
        bool batchWhileWriting = false;
        std::vector<FolderChange> batch;
        // Each read waits at most 60 seconds, so an event that never comes ends the loop instead
        // of hanging, and the count check below then fails.
        while (added.size() < static_cast<std::size_t>(s.files) &&
               t.w.read(batch, 60000) == FolderWatchStatus::Changes) {
            ++batches;
            // writing is checked after each batch: for the trickle, at least one batch must arrive
            // while the writer is still running.
            if (writing) batchWhileWriting = true;
            for (const FolderChange& c : batch)
                if (c.action == A::Added) added.insert(c.path);
        }
        writer.join();
        EXPECT_EQ(added.size(), static_cast<std::size_t>(s.files));
        // Read as it comes, a burst is hundreds of batches; gathered, at
        // most one a second of writing, a few dozen even when a busy
        // machine stretches the writing over half a minute.
        if (s.every.count() == 0)
            EXPECT_LE(batches, s.files / 100);
        else
            EXPECT_TRUE(batchWhileWriting);
    }
}

// The kernel hands over whole events up to the read buffer (256 KiB). 8192
// events of 32 bytes fill it exactly, the last being the first half of a
// rename: the second half comes with the next read of the kernel queue, and
// the gathered batch still holds one renamed pair, not a removal and an
// addition.
TEST(FolderWatcher, RenamePairSplitAcrossTwoKernelReadsStillPairs) {
    WatchedTree t;
    t.w.setGatherWindow(150, 1000);
    writeFile(t.root / "a");  // created and closed: two events
    // Numbering from 100000 keeps every link name seven characters long, so each event is the same
    // size. The file's two events, 8189 links and the rename's old half make 2 + 8189 + 1 = 8192
    // events, and 8192 × 32 bytes is 262144 bytes, the 256 KiB buffer.
    for (int i = 0; i < 8189; ++i) fs::create_symlink("a", t.root / ("l" + std::to_string(100000 + i)));
    fs::rename(t.root / "a", t.root / "b");
    auto all = collect(t.w, until(A::RenamedNewName, "b"));
    EXPECT_TRUE(has(all, A::RenamedOldName, "a"));
    EXPECT_TRUE(has(all, A::RenamedNewName, "b"));
    // Neither half of the split rename may appear as a removal of a or an addition of b.
    EXPECT_FALSE(has(all, A::Removed, "a"));
    EXPECT_FALSE(has(all, A::Added, "b"));
}
