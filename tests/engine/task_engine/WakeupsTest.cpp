// The process engine's wake-ups and the UI seam's engine defaults: what they
// register and post.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"

namespace {

// One job as recordJob saw it; -99 marks a member that the payload's kind does not carry, and
// deviceId stays empty for such kinds.
struct WakePosted {
    int taskId;
    int baseId;
    std::string deviceId;
    int argument;
    int queueId;
};
std::mutex g_m;
std::vector<WakePosted> g_wakePosted;

// Tries each payload kind in turn with p.as<>, and the last match wins; a BackupQueueJob's facc_id
// goes into deviceId and its backup_id into argument, so the backup test compares those.
void recordJob(TaskEngine& e, int taskId, TaskPayload& p) {
    WakePosted rec{taskId, e.baseIdOf(taskId), "", -99, -99};
    if (auto* j = p.as<DeviceArgJob>()) rec = {taskId, rec.baseId, j->deviceId, j->argument, j->queueId};
    if (auto* j = p.as<DeviceJob>()) rec = {taskId, rec.baseId, j->deviceId, -99, j->queueId};
    if (auto* j = p.as<DeviceQueueJob>()) rec = {taskId, rec.baseId, j->deviceId, -99, j->queueId};
    if (auto* j = p.as<BackupQueueJob>()) rec = {taskId, rec.baseId, j->facc_id, j->backup_id, j->queue_id};
    if (auto* j = p.as<ToastJob>()) rec = {taskId, rec.baseId, "", j->which, j->queueId};
    // Handlers run on engine threads, so appends to the shared list are made under g_m.
    std::lock_guard<std::mutex> g(g_m);
    g_wakePosted.push_back(rec);
}

class WakeupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stopping and then starting gives each test a freshly started engine, and the handlers
        // below are set on that engine.
        ASSERT_TRUE(ph().stop());
        ASSERT_TRUE(ph().start());
        // Every id records instead of running its real handler: these tests
        // look only at what the wake-ups post.
        ph().engine().setFallbackHandler(&recordJob);
        // Fixed ids get recordJob one by one; every other id reaches it through the fallback
        // handler.
        for (int id = FIRST_FIXED_TASK_ID; id <= LAST_FIXED_TASK_ID; ++id) ph().engine().setHandler(id, &recordJob);
        std::lock_guard<std::mutex> g(g_m);
        g_wakePosted.clear();
    }
    void TearDown() override { EXPECT_TRUE(ph().stop(std::chrono::seconds(20))); }
    static ProcessHelper& ph() { return ProcessHelper::getInstance(); }
    std::vector<WakePosted> posted() {
        // Waiting for the engine to go idle lets every job posted so far reach recordJob before
        // the list is copied.
        EXPECT_TRUE(ph().engine().waitIdle(std::chrono::seconds(20)));
        std::lock_guard<std::mutex> g(g_m);
        return g_wakePosted;
    }
};

TEST_F(WakeupsTest, UploadPipelineWakesThreeNamedQueuesOfTheDevice) {
    ph().startUploadTasks("vkhW1");
    auto p = posted();
    ASSERT_EQ(p.size(), 3u);
    std::vector<int> bases;
    for (const WakePosted& x : p) {
        EXPECT_EQ(x.deviceId, "vkhW1");
        EXPECT_EQ(x.queueId, x.taskId);  // the job carries its own named id
        EXPECT_GE(x.taskId, FIRST_NAMED_TASK_ID);
        bases.push_back(x.baseId);
        // Only the parse-folder job's argument is left unchecked; the other two jobs must carry
        // -1.
        if (x.baseId != TASK_PARSE_UPLOAD_FOLDER) {
            EXPECT_EQ(x.argument, -1);
        }
    }
    std::sort(bases.begin(), bases.end());
    EXPECT_EQ(bases, (std::vector<int>{TASK_PARSE_UPLOAD_FOLDER, TASK_CALC_FILE, TASK_UPLOAD_FILE}));
    // The queue name is built from the device id and the task's suffix, so registering it again
    // must give back an id named "vkhW1_upload_file".
    EXPECT_EQ(ph().engine().queueNameOf(ph().registerTaskQueue("vkhW1_upload_file", TASK_UPLOAD_FILE)),
              "vkhW1_upload_file");
}

TEST_F(WakeupsTest, BackupWakeupsUseTheTaskQueueName) {
    ph().startBackupCalcFile("vkpB", 12);
    ph().startUpdateBackupTotalInfo("vkpB", 12);
    auto p = posted();
    ASSERT_EQ(p.size(), 2u);
    for (const WakePosted& x : p) {
        EXPECT_EQ(x.deviceId, "vkpB");
        EXPECT_EQ(x.argument, 12);
    }
    // Registering a name that is already known returns the id it already has; the order of p is
    // not fixed, so the ternary picks the calc-file wake-up.
    EXPECT_EQ(ph().registerTaskQueue("vkpB_12_backup_calc_file", 0),
              p[0].baseId == TASK_BACKUP_CALC_FILE ? p[0].taskId : p[1].taskId);
    EXPECT_EQ(ph().engine().baseIdOf(ph().registerTaskQueue("vkpB_12_update_backup_total_info", 0)),
              TASK_UPDATE_BACKUP_TOTAL_INFO);
}

TEST_F(WakeupsTest, RefreshEntryAndToastsPostToNamedQueues) {
    // A default UiHooks is installed, so the refresh and the toast below are expected to arrive at
    // the engine as posted jobs and be counted.
    SetUiHooks(UiHooks{});
    RefreshTransferCounts("vkhR");
    ph().postToast(2, L"正在上传，请稍候...", false);
    auto p = posted();
    ASSERT_EQ(p.size(), 2u);
    for (const WakePosted& x : p) {
        if (x.baseId == TASK_REFRESH_ENTRY) {
            EXPECT_EQ(x.deviceId, "vkhR");
            EXPECT_EQ(ph().engine().queueNameOf(x.taskId), "vkhR_refresh_entry");
        } else {
            EXPECT_EQ(x.baseId, TASK_WEAKHINT);
            EXPECT_EQ(x.argument, 2);
            // The toast's queue name begins with its first argument, 2, giving "2_weakhint".
            EXPECT_EQ(ph().engine().queueNameOf(x.taskId), "2_weakhint");
        }
        EXPECT_EQ(x.queueId, x.taskId);
    }
}

}  // namespace
