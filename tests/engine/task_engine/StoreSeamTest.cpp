// The store reaches the engine only through its hooks: the engine fills them
// at start, and each one posts to the queue the engine would use itself.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/ProcessHelper.h"
#include "store/StoreServices.h"
#include "support/PollUntil.h"

namespace {

using namespace std::chrono_literals;

// The defaults mark fields that were never filled; fullRescan starts true, so a false read later
// shows the job itself set it.
struct Posted {
    int baseId = 0;
    std::string queueName;
    std::string faccId;
    int backupId = -1;
    bool fullRescan = true;
    std::intptr_t value = 0;
};

// recordPost runs on worker threads, so every access to g_posted goes through g_lock.
std::mutex g_lock;
std::vector<Posted> g_posted;

// This maps a named queue back to its base id and its name. The integer is read only when the slot
// holds a value, and the backup fields only when the record is a BackupQueueJob.
void recordPost(TaskEngine& engine, int taskId, TaskPayload& payload) {
    Posted p;
    p.baseId = engine.baseIdOf(taskId);
    p.queueName = engine.queueNameOf(taskId);
    if (payload.isValue()) p.value = payload.intValue();
    if (auto* job = payload.as<BackupQueueJob>()) {
        p.faccId = job->facc_id;
        p.backupId = job->backup_id;
        p.fullRescan = job->full_rescan;
    }
    std::lock_guard<std::mutex> g(g_lock);
    g_posted.push_back(p);
}

// This filters by base id, so posts to any named queue of that kind count.
std::vector<Posted> postedTo(int baseId) {
    std::lock_guard<std::mutex> g(g_lock);
    std::vector<Posted> out;
    for (const auto& p : g_posted)
        if (p.baseId == baseId) out.push_back(p);
    return out;
}

TEST(StoreSeamTest, StartFillsTheStoreHooksWithTheEnginesQueues) {
    ProcessHelper& ph = ProcessHelper::getInstance();
    ASSERT_TRUE(ph.stop());
    SetStoreHooks(StoreHooks());  // what a test of the store may have left
    ASSERT_TRUE(ph.start());
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_posted.clear();
    }
    // Set after start, these handlers replace the engine's own for the four ids, so posts are only
    // recorded.
    for (int id : {TASK_BACKUP_SCAN, TASK_BACKUP_CALC_FILE, TASK_BACKUP_TASK_CREATED, TASK_DOWNLOAD_FILE})
        ph.engine().setHandler(id, &recordPost);

    Json::Value login;
    login["user"]["mobile"] = "13800000000";
    ph.storeLoginData(login);
    EXPECT_EQ(store::loginMobile(), "13800000000");

    store::postBackupScan("vkh0001", 7);
    store::startBackupCalcFile("vkh0001", 7);
    store::postBackupTaskCreated(9);
    store::startDownloadFile("vkh0001");
    // The hooks post to workers, so the records appear asynchronously.
    ASSERT_TRUE(qmtest::pollUntil([] {
        return !postedTo(TASK_BACKUP_SCAN).empty() && !postedTo(TASK_BACKUP_CALC_FILE).empty() &&
               !postedTo(TASK_BACKUP_TASK_CREATED).empty() && !postedTo(TASK_DOWNLOAD_FILE).empty();
    }));
    const Posted scan = postedTo(TASK_BACKUP_SCAN).front();
    // The queue name joins the facc id and the backup id; download queues use the facc id alone.
    EXPECT_EQ(scan.queueName, "vkh0001_7_backup_scan");
    EXPECT_EQ(scan.faccId, "vkh0001");
    EXPECT_EQ(scan.backupId, 7);
    EXPECT_FALSE(scan.fullRescan);
    EXPECT_EQ(postedTo(TASK_BACKUP_CALC_FILE).front().queueName, "vkh0001_7_backup_calc_file");
    EXPECT_EQ(postedTo(TASK_BACKUP_TASK_CREATED).front().value, 9);
    EXPECT_EQ(postedTo(TASK_DOWNLOAD_FILE).front().queueName, "vkh0001_download_file");

    // The helper is shared, so it is stopped within a limit and then started again.
    EXPECT_TRUE(ph.stop(30s));
    ASSERT_TRUE(ph.start());
}

}  // namespace
