// Shut-down: the workers of an engine are stopped while one of them waits
// to hand a result to the UI and another sleeps in its loop; the waiting
// result is freed, nothing is left running.
#include "ShellTestSupport.h"

#include "engine/ResultKinds.h"
#include "engine/TaskEngine.h"
#include "results/TaskIds.h"
#include "dispatch/ShellShutdown.h"
#include "shell/ShellStart.h"
#include "support/PollUntil.h"
#include "support/TestShell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> g_sending{false};

void sendingWorker(TaskEngine& engine, int, TaskPayload&)
{
    g_sending = true;
    engine.send(kDeviceConnecting, new DeviceText{"vkh1", L"waiting"});
}

void sleepingWorker(TaskEngine& engine, int taskId, TaskPayload&)
{
    while (engine.sleepUnlessStopped(taskId, std::chrono::minutes(5))) {
    }
}

TEST(ShutdownTest, WorkersStopWhileOneWaitsForTheUiAndAnotherSleeps)
{
    shelltest::App();
    ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
    TaskEngine engine(ResultHandOff::process());
    engine.setHandler(TASK_DEVICE_CONNECT_ERROR, &sendingWorker);
    engine.setHandler(TASK_HEARTBEAT, &sleepingWorker);
    engine.postTask(TASK_HEARTBEAT, TaskPayload());
    // The UI thread does not pump here, so the send stays pending.
    g_sending = false;
    engine.postTask(TASK_DEVICE_CONNECT_ERROR, TaskPayload());
    ASSERT_TRUE(qmtest::pollUntil([] { return g_sending.load(); }, std::chrono::seconds(20), std::chrono::milliseconds(0)));
    ASSERT_EQ(engine.workerCount(), 2u);

    EXPECT_TRUE(stopShellWorkers([&] { return engine.stopAndJoin(std::chrono::seconds(20)); }));
    EXPECT_EQ(engine.workerCount(), 0u);
    EXPECT_EQ(ProcessUIHelper::getInstance().resultWindow(), nullptr);
}

}  // namespace
