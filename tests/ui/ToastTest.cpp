// Toasts: a show posts on the bar's coalescing queue; the toast worker shows
// the text at once and hides it three seconds later unless a newer toast for
// the same bar came in; the two bars are independent; colours follow the
// last show; the close button hides at once and the late hide is harmless.
//
// The engine's toast worker is stood in for by a handler with the same
// contract (show a copy at once, wait 6 x 500 ms unless the queue got newer
// work, then hide a copy).
#include "ToolkitHarness.h"
#include "engine/ResultKinds.h"

#include "engine/ProcessHelper.h"
#include "support/ResultSinks.h"

#include <optional>
#include "dispatch/EngineToasts.h"
#include "ui/common/CommonButton.h"
#include "ui/common/WeakHintUI.h"

#include <QMetaObject>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>
#include "support/EngineIdle.h"

namespace {

struct Applied {
    int which;
    std::wstring text;
    int visible;
    DWORD color;
};

std::mutex g_lock;
std::vector<Applied> g_applied;

void toastWorker(TaskEngine& engine, int taskId, TaskPayload& payload)
{
    ToastJob* job = payload.as<ToastJob>();
    if (!job) return;
    engine.send(kToast, new ToastJob(*job));
    for (int i = 0; i < 6; ++i) {
        if (!engine.sleepUnlessStopped(taskId, std::chrono::milliseconds(500))) return;
        if (engine.isTaskObsolete(taskId)) return;
    }
    ToastJob hide = *job;
    hide.visible = 0;
    engine.send(kToast, new ToastJob(hide));
}

void deliverOnUiThread(int taskId, TaskPayload& payload)
{
    if (taskId != TASK_WEAKHINT) return;
    ToastJob* job = payload.as<ToastJob>();
    if (!job) return;
    ToastJob copy = *job;
    auto apply = [copy] {
        WeakHintUI::applyToast(copy.which, copy.visible, copy.text, copy.error);
        WeakHintUI* bar = WeakHintUI::forWhich(copy.which);
        std::lock_guard<std::mutex> g(g_lock);
        g_applied.push_back({copy.which, copy.text, copy.visible, bar ? bar->GetBkColor() : 0});
    };
    if (IsUIThread()) apply();
    else QMetaObject::invokeMethod(QCoreApplication::instance(), apply, Qt::BlockingQueuedConnection);
}

std::vector<Applied> appliedFor(int which)
{
    std::lock_guard<std::mutex> g(g_lock);
    std::vector<Applied> out;
    for (const Applied& a : g_applied)
        if (a.which == which) out.push_back(a);
    return out;
}

class E1Toast : public ::testing::Test {
protected:
    void SetUp() override
    {
        qmtest::app();
        // A toast an earlier test left on the engine (a confirm box's
        // "deleting" note) would hide itself into this test's record.
        EXPECT_TRUE(qmtest::waitEngineIdle(20000));
        QCoreApplication::processEvents();
        g_applied.clear();
        results.emplace(&deliverOnUiThread);
        TaskEngine& engine = ProcessHelper::getInstance().engine();
        savedWorker = engine.handler(TASK_WEAKHINT);
        savedPoster = WeakHintUI::toastPoster();
        engine.setHandler(TASK_WEAKHINT, &toastWorker);
        InstallEngineToasts(ProcessHelper::getInstance());
    }
    // Everything set up is put back: a toast worker left behind would
    // keep every later toast of the program three seconds on the engine.
    void TearDown() override
    {
        EXPECT_TRUE(qmtest::waitEngineIdle(20000));
        ProcessHelper::getInstance().engine().setHandler(TASK_WEAKHINT, savedWorker);
        WeakHintUI::setToastPoster(savedPoster);
        results.reset();
    }
    std::optional<qmtest::ResultsAttached> results;
    TaskHandler savedWorker = nullptr;
    ToastPoster savedPoster = nullptr;
};

}  // namespace

TEST_F(E1Toast, NewerToastReplacesTextAndOnlyItsHideComes)
{
    E1Host<> host(700, 300);
    auto* column = new CVerticalLayoutUI();
    host.add(column);
    WeakHintUI* main = WeakHintUI::getMainInstance();
    WeakHintUI* task = WeakHintUI::getTaskWindowInstance();
    column->Add(main);
    column->Add(task);
    column->Add(new CControlUI());
    host.layout();
    EXPECT_EQ(main->GetFixedHeight(), 40);
    EXPECT_EQ(main->label->GetFixedWidth(), 500);

    int queue = main->show(L"第一条", true);
    EXPECT_EQ(ProcessHelper::getInstance().engine().queueNameOf(queue), "1_weakhint");
    EXPECT_EQ(main->GetBkColor(), WeakHintUI::kErrorColor);
    ASSERT_TRUE(qmtest::waitFor([] { return appliedFor(1).size() == 1; }));
    EXPECT_TRUE(main->IsVisible());
    main->show(L"第二条", false);
    task->show(L"另一个窗口", true);
    ASSERT_TRUE(qmtest::waitFor([] { return appliedFor(1).size() == 3 && appliedFor(2).size() == 2; }, 20000));
    // Settle: no further deliveries arrive.
    EXPECT_TRUE(qmtest::waitEngineIdle(20000));
    QCoreApplication::processEvents();

    std::vector<Applied> m = appliedFor(1);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].text, L"第一条");
    EXPECT_EQ(m[0].visible, 1);
    EXPECT_EQ(m[0].color, WeakHintUI::kErrorColor);
    EXPECT_EQ(m[1].text, L"第二条");
    EXPECT_EQ(m[1].visible, 1);
    EXPECT_EQ(m[1].color, WeakHintUI::kInfoColor);  // green again after an error
    EXPECT_EQ(m[2].visible, 0);
    EXPECT_FALSE(main->IsVisible());
    EXPECT_EQ(std::wstring(main->label->GetText()), L"第二条");  // hiding keeps the text
    EXPECT_EQ(std::wstring(main->label->GetToolTip()), L"第二条");

    std::vector<Applied> t = appliedFor(2);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].color, WeakHintUI::kErrorColor);
    EXPECT_EQ(t[1].visible, 0);
    column->Remove(main, true);
    column->Remove(task, true);
}

TEST_F(E1Toast, CloseButtonHidesAtOnceAndTheLateHideIsHarmless)
{
    E1Host<> host(700, 200);
    WeakHintUI* main = WeakHintUI::getMainInstance();
    host.add(main);
    main->show(L"已复制", false);
    ASSERT_TRUE(qmtest::waitFor([] { return appliedFor(1).size() == 1; }));
    host.layout();
    host.click(main->closeButton);
    EXPECT_FALSE(main->IsVisible());
    ASSERT_TRUE(qmtest::waitFor([] { return appliedFor(1).size() == 2; }, 20000));
    EXPECT_FALSE(main->IsVisible());
    host.root->Remove(main, true);
}

TEST_F(E1Toast, ShowFromAWorkerThreadLeavesTheBarToTheUiThread)
{
    E1Host<> host(700, 200);
    WeakHintUI* main = WeakHintUI::getMainInstance();
    host.add(main);
    main->SetBkColor(WeakHintUI::kInfoColor);
    std::thread worker([main] { main->show(L"设备未连接", true); });
    worker.join();
    // Not touched from the worker; coloured when the toast is applied.
    EXPECT_EQ(main->GetBkColor(), WeakHintUI::kInfoColor);
    ASSERT_TRUE(qmtest::waitFor([] { return !appliedFor(1).empty(); }));
    EXPECT_EQ(appliedFor(1)[0].color, WeakHintUI::kErrorColor);
    ASSERT_TRUE(qmtest::waitFor([] { return appliedFor(1).size() == 2; }, 20000));
    host.root->Remove(main, true);
}
