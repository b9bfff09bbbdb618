// Automatic backup's own state: which watcher starts are void, the guard
// thread that ends watchers of stopped queues and deleted tasks (and is
// joined, never left running on a freed object), and the change times of
// backed-up files.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/BackupState.h"
#include "support/PollUntil.h"
#include "support/ThreadNames.h"

namespace {

using namespace std::chrono_literals;

// Checks read from flags the test sets.
struct Flags {
    std::atomic<int> stoppedQueue{-1};
    std::atomic<int> deletedTask{-1};
    BackupState::WatcherChecks checks() {
        return {[this](int q) { return q == stoppedQueue.load(); }, [this](int id) { return id != deletedTask.load(); }};
    }
};

TEST(BackupStateTest, StartsStampedBeforeAStopAreVoid) {
    Flags flags;
    BackupState s(flags.checks());
    auto w = std::make_shared<FolderWatcher>();
    const auto early = s.startStamp();
    s.stopWatcher(1);
    EXPECT_FALSE(s.registerWatcher(1, 10, early, w));  // stopped after it was stamped
    EXPECT_TRUE(s.registerWatcher(2, 20, early, w));   // another task's stop does not count
    EXPECT_TRUE(s.registerWatcher(1, 10, s.startStamp(), w));
    EXPECT_EQ(s.watcherCount(), 2u);

    const auto beforeAll = s.startStamp();
    s.stopAllWatchers();
    EXPECT_TRUE(w->stopped());
    EXPECT_FALSE(s.registerWatcher(3, 30, beforeAll, std::make_shared<FolderWatcher>()));
    s.unregisterWatcher(1, w.get());
    s.unregisterWatcher(2, w.get());
    EXPECT_FALSE(s.watcherRunning(1));

    // A reset voids every start stamped before it and forgets the stops.
    const auto beforeReset = s.startStamp();
    s.reset();
    EXPECT_FALSE(s.registerWatcher(4, 40, beforeReset, std::make_shared<FolderWatcher>()));
    EXPECT_TRUE(s.registerWatcher(4, 40, s.startStamp(), std::make_shared<FolderWatcher>()));
    EXPECT_TRUE(s.watcherRunning(4));
    s.reset();
    EXPECT_EQ(s.watcherCount(), 0u);
}

TEST(BackupStateTest, GuardEndsWatchersOfStoppedQueuesAndDeletedTasks) {
    Flags flags;
    BackupState s(flags.checks());
    auto a = std::make_shared<FolderWatcher>();
    auto b = std::make_shared<FolderWatcher>();
    ASSERT_TRUE(s.registerWatcher(1, 10, s.startStamp(), a));
    ASSERT_TRUE(s.registerWatcher(2, 20, s.startStamp(), b));
    EXPECT_TRUE(qmtest::pollUntil([] { return qmtest::threadNamed("backup-guard"); }));
    // The guard looks when told to (the engine stopped its queues, a task
    // may have been deleted), never on a clock.
    flags.stoppedQueue = 10;
    s.recheck();
    ASSERT_TRUE(qmtest::pollUntil([&] { return a->stopped(); }));
    EXPECT_FALSE(b->stopped());
    flags.deletedTask = 2;
    s.recheck();
    ASSERT_TRUE(qmtest::pollUntil([&] { return b->stopped(); }));

    // The guard ends when the last watcher goes; the next one starts another.
    s.unregisterWatcher(1, a.get());
    s.unregisterWatcher(2, b.get());
    // A watcher registered on a queue already stopped is looked at as it
    // comes.
    flags.stoppedQueue = 30;
    auto c = std::make_shared<FolderWatcher>();
    ASSERT_TRUE(s.registerWatcher(3, 30, s.startStamp(), c));
    EXPECT_TRUE(qmtest::pollUntil([&] { return c->stopped(); }));
}

// The guard thread reads the object and its checks: destroying or resetting
// the state with a watcher still registered must join it first (the
// sanitizers report a thread left on freed memory).
TEST(BackupStateTest, GuardThreadIsJoinedAtResetAndDestruction) {
    for (bool resetFirst : {false, true}) {
        auto flags = std::make_unique<Flags>();
        auto s = std::make_unique<BackupState>(flags->checks());
        auto w = std::make_shared<FolderWatcher>();
        ASSERT_TRUE(s->registerWatcher(1, 10, s->startStamp(), w));
        if (resetFirst) {
            s->reset();
            EXPECT_TRUE(w->stopped());
            EXPECT_EQ(s->watcherCount(), 0u);
            ASSERT_TRUE(s->registerWatcher(1, 10, s->startStamp(), w));
        }
        s.reset();
        flags.reset();
        EXPECT_TRUE(w->stopped());
    }
}

TEST(BackupStateTest, ChangeTimesFollowRenamedFoldersAndAreForgottenAtReset) {
    Flags flags;
    BackupState s(flags.checks());
    s.rememberBackedUp("vkh1", 7, L"/home/u/pics/a.jpg", 100);
    s.rememberBackedUp("vkh1", 7, L"/home/u/pics2/b.jpg", 200);  // a sibling sharing the name's start
    s.rememberBackedUp("vkh1", 8, L"/home/u/pics/c.jpg", 300);   // another task
    s.moveBackedUp("vkh1", 7, L"/home/u/pics", L"/home/u/photos");

    const std::vector<std::wstring> files = {L"/home/u/pics/a.jpg", L"/home/u/photos/a.jpg", L"/home/u/pics2/b.jpg"};
    auto got = s.backedUpChangeTimes("vkh1", 7, files);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FALSE(got[0]);
    EXPECT_EQ(got[1].value_or(-1), 100);
    EXPECT_EQ(got[2].value_or(-1), 200);
    EXPECT_EQ(s.backedUpChangeTimes("vkh1", 8, {L"/home/u/pics/c.jpg"})[0].value_or(-1), 300);
    EXPECT_FALSE(s.backedUpChangeTimes("vkh2", 7, {L"/home/u/photos/a.jpg"})[0]);

    s.reset();
    EXPECT_FALSE(s.backedUpChangeTimes("vkh1", 7, {L"/home/u/photos/a.jpg"})[0]);
}

TEST(BackupStateTest, SeveralThreadsAtOnce) {
    Flags flags;
    BackupState s(flags.checks());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                auto w = std::make_shared<FolderWatcher>();
                const int id = t * 100 + i;
                if (s.registerWatcher(id, id, s.startStamp(), w)) s.unregisterWatcher(id, w.get());
                s.rememberBackedUp("vkh1", t, L"/f/" + std::to_wstring(i), i);
                s.backedUpChangeTimes("vkh1", t, {L"/f/0"});
                if (i % 10 == 0) s.moveBackedUp("vkh1", t, L"/f", L"/f");
                s.watcherCount();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(s.watcherCount(), 0u);
    EXPECT_EQ(s.backedUpChangeTimes("vkh1", 3, {L"/f/49"})[0].value_or(-1), 49);
}

}  // namespace
