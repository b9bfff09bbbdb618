// The process engine's lifecycle: a stop joins every worker and drops later
// work, and the next start begins from the first state.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/ProcessHelper.h"
#include "support/PollUntil.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> g_served{0};
void countingHandler(TaskEngine&, int, TaskPayload&) { g_served++; }

TEST(EngineLifecycleTest, StopJoinsEveryWorkerAndStartBeginsAfresh) {
    ProcessHelper& ph = ProcessHelper::getInstance();
    ASSERT_TRUE(ph.stop());
    ASSERT_TRUE(ph.start());
    g_served = 0;

    // State and knobs of a session.
    Json::Value login;
    login["token"] = "session-token";
    login["user"]["mobile"] = "13800000000";
    ph.storeLoginData(login);
    Json::Value friends(Json::arrayValue);
    friends.append(Json::Value(Json::objectValue))["faccid"] = "vkhLifecycle";
    ph.storeFriendList(friends);
    ph.addUnboundDevice("vkhLifecycle");
    ph.mainViewNumber = 3;
    // State of the transfer, file-service, backup and renewal areas.
    ph.transfers().stopMarker().setUploads("vkhLifecycle", true);
    ph.setAutoReuploadWaitMs(5);
    ph.fileServices().setPlayerItem(PlayerItem{L"42", "http://127.0.0.1:1/f", 1, std::string(), L"42"});
    ph.setFileServiceTimerStepMs(5);
    EXPECT_EQ(ph.nextRemoteDesktopLocalPort(), 16316);
    EXPECT_EQ(ph.nextRemoteDesktopLocalPort(), 16317);
    ph.backup().rememberBackedUp("vkhLifecycle", 1, L"/tmp/f", 7);
    const std::uint64_t stampBeforeStop = ph.backup().startStamp();
    ph.setNextP2pLocalPort(40000);
    ph.setP2pLocalPortsFromSystem(true);
    EXPECT_EQ(ph.nextP2pLocalPort(), 0);
    const int firstName = ph.registerTaskQueue("vkhLifecycle_x", TASK_CALC_FILE);
    ph.engine().setHandler(TASK_LIST_FOLDERS, &countingHandler);
    ph.postTask(TASK_LIST_FOLDERS, TaskPayload::value(1));
    ASSERT_TRUE(qmtest::pollUntil([] { return g_served.load() == 1; }));

    // A worker in the automatic re-upload's wait, five minutes by default:
    // the stop wakes and joins it well inside its limit.
    ph.startAutoReupload("vkhLifecycle");
    ASSERT_TRUE(qmtest::pollUntil([&] { return ph.engine().workerCount() == 1; }));
    ASSERT_TRUE(ph.stop(30s));
    EXPECT_FALSE(ph.isRunning());
    EXPECT_EQ(ph.engine().workerCount(), 0u);

    // Stopped: work posted now is dropped, also after the start.
    ph.postTask(TASK_LIST_FOLDERS, TaskPayload::value(2));
    EXPECT_EQ(ph.engine().workerCount(), 0u);

    ASSERT_TRUE(ph.start());
    EXPECT_TRUE(ph.isRunning());
    EXPECT_TRUE(ph.getToken().empty());
    EXPECT_TRUE(ph.getLoginData().isNull());
    EXPECT_FALSE(ph.getFriendList().isArray());
    EXPECT_TRUE(ph.getUnboundDevices().empty());
    EXPECT_EQ(ph.mainViewNumber.load(), 0);
    EXPECT_EQ(ph.nextP2pLocalPort(), 18316);
    EXPECT_FALSE(ph.transfers().stopMarker().uploadsStoppedFor("vkhLifecycle"));
    EXPECT_EQ(ph.transfers().autoReuploadWaitMs(), TransferState::kAutoReuploadWaitMs);
    EXPECT_TRUE(ph.fileServices().playerItem().key.empty());
    EXPECT_EQ(ph.fileServices().timerStepMs(), FileServiceState::kTimerStepMs);
    EXPECT_EQ(ph.nextRemoteDesktopLocalPort(), 16316);
    EXPECT_FALSE(ph.backup().backedUpChangeTimes("vkhLifecycle", 1, {L"/tmp/f"})[0]);
    // A watcher start stamped before the stop stays void.
    EXPECT_FALSE(ph.backup().registerWatcher(1, TASK_DO_NAS_BACKUP, stampBeforeStop,
                                             std::make_shared<FolderWatcher>()));
    EXPECT_EQ(ph.registerTaskQueue("vkhLifecycle_y", TASK_UPLOAD_FILE), firstName);
    // The engine's own handler is back in place of the test's.
    ph.postTask(TASK_LIST_FOLDERS, TaskPayload::value(3));
    ASSERT_TRUE(ph.engine().waitIdle(20s));
    EXPECT_EQ(g_served.load(), 1);
    // A second start changes nothing.
    EXPECT_TRUE(ph.start());
    EXPECT_EQ(ph.registerTaskQueue("vkhLifecycle_y", TASK_UPLOAD_FILE), firstName);
    EXPECT_TRUE(ph.stop());
    EXPECT_TRUE(ph.start());
}

}  // namespace
