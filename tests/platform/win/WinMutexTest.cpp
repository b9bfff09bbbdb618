/*
 * Tests the mutex calls from WinMutex.h and the MutexGuard wrapper built on them. A mutex belongs
 * to the thread that holds it and counts nested holds, so the same number of releases must follow.
 * The helper tryFromOtherThread checks from a fresh thread with a zero wait whether the mutex is
 * free, and gives it straight back, so the check never changes who holds it. The MutexGuard tests
 * chain hold, release, reacquire and scope exit, and read the mutex's state after each step.
 */
#include "platform/win/WinMutex.h"
#include "support/PollUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Waits for a condition with a generous limit.
template <class F>
bool waitFor(F cond) {
    return qmtest::pollUntil(cond, std::chrono::seconds(30));
}

// The wait has a zero limit, so the probe never blocks. A successful probe releases at once, so
// the count the caller sees is unchanged. r starts as WAIT_FAILED and is read only after join.
bool tryFromOtherThread(HANDLE m) {
    DWORD r = WAIT_FAILED;
    std::thread t([&] {
        r = WaitForSingleObject(m, 0);
        if (r == WAIT_OBJECT_0) ReleaseMutex(m);
    });
    t.join();
    return r == WAIT_OBJECT_0;
}

}  // namespace

// Two waits give a count of two, so the first release still leaves the mutex held, and only the
// second frees it for another thread.
TEST(WinMutex, ReentrantForOwnerAndExclusiveForOthers) {
    HANDLE m = CreateMutexW(nullptr, false, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);  // re-entrant
    EXPECT_FALSE(tryFromOtherThread(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(tryFromOtherThread(m));  // still held once
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(tryFromOtherThread(m));
    // The probe thread took the mutex and gave it back, so this thread owns nothing and a further
    // release is refused.
    EXPECT_FALSE(ReleaseMutex(m));  // not owned any more
    EXPECT_TRUE(CloseHandle(m));
}

// The mutex is created already held by this thread. A release from another thread fails, and that
// thread's 20 ms wait ends in WAIT_TIMEOUT, because ownership stays with the creator.
TEST(WinMutex, NonOwnerCannotReleaseAndTimeoutReported) {
    HANDLE m = CreateMutexW(nullptr, true, nullptr);  // owned by this thread
    bool released = true;
    DWORD waited = WAIT_OBJECT_0;
    std::thread t([&] {
        released = ReleaseMutex(m);
        waited = WaitForSingleObject(m, 20);
    });
    t.join();
    EXPECT_FALSE(released);
    EXPECT_EQ(waited, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

// A null handle and a pointer to memory that is no mutex are both refused, with WAIT_FAILED or
// false, rather than being used.
TEST(WinMutex, BadHandlesFail) {
    int notAMutex = 0;
    EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(&notAMutex, 0), WAIT_FAILED);
    EXPECT_FALSE(ReleaseMutex(nullptr));
    EXPECT_FALSE(CloseHandle(nullptr));
}

// Two creations under one name return the same handle value, and a different name gives a
// different one. After a is closed, b still works, so the mutex lives as long as one of the two
// opens is left.
TEST(WinMutex, SameNameGivesSameMutexWhileOpen) {
    HANDLE a = CreateMutexW(nullptr, false, L"qm-test-named");
    HANDLE b = CreateMutexW(nullptr, false, L"qm-test-named");
    HANDLE c = CreateMutexW(nullptr, false, L"qm-test-other");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    ASSERT_EQ(WaitForSingleObject(a, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(tryFromOtherThread(b));
    ReleaseMutex(a);
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // b is still open
    ReleaseMutex(b);
    CloseHandle(b);
    CloseHandle(c);
}

TEST(MutexGuard, ReleasesOnEveryExitPath) {
    HANDLE m = CreateMutexW(nullptr, false, nullptr);
    try {
        // The guard takes a pointer to the handle here. The counting test below also builds one
        // from the handle value, so both constructors are used.
        MutexGuard g(&m);
        EXPECT_TRUE(g.holds());
        EXPECT_FALSE(tryFromOtherThread(m));
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(tryFromOtherThread(m));
    CloseHandle(m);
}

// For the mutex to be free at the end, reacquire must restore both levels that release gave up,
// because each guard's destructor then drops only one.
TEST(MutexGuard, ReleaseLetsAnotherThreadInAroundADelivery) {
    HANDLE m = CreateMutexW(nullptr, false, nullptr);
    std::atomic<bool> otherGotIt{false};
    {
        MutexGuard outer(&m);
        MutexGuard inner(&m);  // a nested hold of the same thread
        inner.release();       // gives up every level the thread holds
        EXPECT_FALSE(inner.holds());
        std::thread t([&] {
            MutexGuard g(&m);
            otherGotIt = true;
        });
        EXPECT_TRUE(waitFor([&] { return otherGotIt.load(); }));
        t.join();
        inner.reacquire();
        EXPECT_TRUE(inner.holds());
        EXPECT_FALSE(tryFromOtherThread(m));
    }
    // Both guards gave back their own level: the mutex is free again.
    EXPECT_TRUE(tryFromOtherThread(m));
    CloseHandle(m);
}

// The condition variable handshake makes sure the other thread already holds m before reacquire is
// called. Only then does reacquire have to wait for it.
TEST(MutexGuard, ReacquireWaitsForTheOtherHolder) {
    HANDLE m = CreateMutexW(nullptr, false, nullptr);
    MutexGuard g(&m);
    g.release();
    std::mutex sync;
    std::condition_variable cv;
    bool otherHolds = false, letGo = false;
    std::atomic<bool> otherLetGo{false};
    std::thread t([&] {
        {
            MutexGuard other(&m);
            std::unique_lock<std::mutex> lk(sync);
            otherHolds = true;
            cv.notify_all();
            cv.wait(lk, [&] { return letGo; });
            // Set while the lock is still held: a reacquire that waits for
            // it sees this once it returns.
            otherLetGo = true;
        }
    });
    {
        std::unique_lock<std::mutex> lk(sync);
        cv.wait(lk, [&] { return otherHolds; });
        letGo = true;
        cv.notify_all();
    }
    g.reacquire();  // returns only after the other thread let go
    EXPECT_TRUE(otherLetGo.load());
    EXPECT_TRUE(g.holds());
    t.join();
    // The lock is really this thread's again: no other thread takes it.
    EXPECT_FALSE(tryFromOtherThread(m));
    g.release();
    EXPECT_TRUE(tryFromOtherThread(m));
    CloseHandle(m);
}

// With 8 threads each adding 2000 times, the expected total is 16000. counter is a plain long, so
// any break in exclusion would show up as a lower number. The nested guard also tests re-entry
// while other threads are contending.
TEST(MutexGuard, ManyThreadsCountWithoutLoss) {
    HANDLE m = CreateMutexW(nullptr, false, nullptr);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 2000; ++k) {
                MutexGuard g(&m);
                MutexGuard again(m);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8 * 2000);
    CloseHandle(m);
}
