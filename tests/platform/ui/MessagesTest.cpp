// The message layer: sends from workers block until the UI thread ran the
// handler (also inside nested loops), sends on the UI thread run at once,
// posts are queued in order, and a window that goes answers 0.
#include "UiTestSupport.h"
#include "support/PollUntil.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using uitest::TestWindow;
constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kQuitNested = WM_USER + 2;

// Spins without processing events: the UI thread stays busy.
bool SpinUntil(const std::function<bool()>& cond)
{
    return qmtest::pollUntil(cond, std::chrono::seconds(20), std::chrono::milliseconds(0));
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.hook = [this](UINT m, WPARAM wp, LPARAM, LRESULT& r) {
            if (m == kAsk) {
                handledOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                ++handled;
                r = static_cast<LRESULT>(wp * 2);
                return true;
            }
            if (m == kQuitNested) {
                if (onNested) onNested();
                r = 1;
                return true;
            }
            return false;
        };
        ASSERT_NE(w.Open(), nullptr);
    }
    void TearDown() override
    {
        if (IsWindow(w)) DestroyWindow(w);
    }
    TestWindow w;
    std::atomic<int> handled{0};
    std::atomic<bool> handledOnUiThread{false};
    std::function<void()> onNested;
};

TEST_F(Messages, SendOnTheUiThreadRunsTheHandlerAtOnce)
{
    EXPECT_TRUE(IsUIThread());
    EXPECT_EQ(SendMessageW(w, kAsk, 21, 0), 42);
    EXPECT_EQ(handled.load(), 1);
}

TEST_F(Messages, SendFromAWorkerBlocksUntilTheUiThreadHandledIt)
{
    std::atomic<bool> sending{false};
    std::atomic<bool> returned{false};
    std::atomic<LRESULT> result{0};
    HWND h = w;
    std::thread worker([&]() {
        EXPECT_FALSE(IsUIThread());
        sending = true;
        result = SendMessageW(h, kAsk, 50, 0);
        returned = true;
    });
    ASSERT_TRUE(SpinUntil([&] { return sending.load(); }));
    // Without the UI thread running events nothing can answer the worker.
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(handled.load(), 0);
    ASSERT_TRUE(uitest::WaitFor([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), 100);
    EXPECT_TRUE(handledOnUiThread.load());
}

TEST_F(Messages, WorkerSendsAreServedInsideANestedDialogLoop)
{
    QDialog dialog;
    HWND h = w;
    std::atomic<LRESULT> result{0};
    onNested = [&]() { dialog.done(7); };
    std::thread worker;
    QTimer::singleShot(0, [&]() {
        // Started once the dialog's own loop runs.
        worker = std::thread([&]() {
            EXPECT_EQ(SendMessageW(h, kAsk, 4, 0), 8);
            result = SendMessageW(h, kQuitNested, 0, 0);
        });
    });
    int code = dialog.exec();  // nested loop on the UI thread
    EXPECT_EQ(code, 7);
    worker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(handled.load(), 1);
}

TEST_F(Messages, WorkerSendsAreServedWhileAModalWindowRuns)
{
    TestWindow modal;
    ASSERT_NE(modal.Create(w, L"modal", WS_OVERLAPPEDWINDOW, 0, 0, 0, 200, 100), nullptr);
    onNested = [&]() { modal.Close(IDOK); };
    HWND h = w;
    std::thread worker;
    QTimer::singleShot(0, [&]() {
        worker = std::thread([&]() {
            for (int i = 0; i < 20; ++i) EXPECT_EQ(SendMessageW(h, kAsk, i, 0), 2 * i);
            SendMessageW(h, kQuitNested, 0, 0);
        });
    });
    EXPECT_EQ(modal.ShowModal(), IDOK);
    worker.join();
    EXPECT_EQ(handled.load(), 20);
    EXPECT_FALSE(IsWindow(modal));
    // The owner was disabled during the modal loop and is enabled again.
    EXPECT_TRUE(IsWindowEnabled(w));
}

TEST_F(Messages, PostsArriveInOrderAfterTheCallReturns)
{
    std::vector<WPARAM> seen;
    w.hook = [&](UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == kAsk) seen.push_back(wp);
        return m == kAsk;
    };
    HWND h = w;
    EXPECT_TRUE(PostMessageW(h, kAsk, 1, 0));
    std::thread worker([&]() {
        for (WPARAM i = 2; i <= 5; ++i) PostMessageW(h, kAsk, i, 0);
    });
    worker.join();
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(uitest::WaitFor([&] { return seen.size() == 5; }));
    EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2, 3, 4, 5}));
}

TEST_F(Messages, ASendToAWindowThatGoesIsAnsweredWithZero)
{
    HWND h = w;
    std::atomic<bool> sending{false};
    std::atomic<bool> returned{false};
    std::atomic<LRESULT> result{-1};
    std::thread worker([&]() {
        sending = true;
        result = SendMessageW(h, kAsk, 9, 0);
        returned = true;
    });
    ASSERT_TRUE(SpinUntil([&] { return sending.load(); }));
    // The UI thread takes the window down before it runs any event, so the
    // handler never runs: the worker must get 0 and not hang.
    DestroyWindow(h);
    ASSERT_TRUE(uitest::WaitFor([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(handled.load(), 0);
    EXPECT_EQ(SendMessageW(h, kAsk, 9, 0), 0);
}

TEST_F(Messages, QuitFromAWorkerEndsTheMessageLoop)
{
    std::thread worker;
    QTimer::singleShot(0, [&]() { worker = std::thread([]() { PostQuitMessage(3); }); });
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 3);
    worker.join();
    // A quit requested before the loop starts ends it at once.
    PostQuitMessage(4);
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 4);
    QCoreApplication::processEvents();
}

}  // namespace
