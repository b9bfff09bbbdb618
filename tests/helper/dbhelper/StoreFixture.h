// Shared fixture of the store tests: a fresh QUILLMERE_HOME per test, a
// signed-in mobile, a store of its own, and recorders for what the store
// posts to the engine and delivers to the UI.
#pragma once

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "helper/dbhelper/DBHelper.h"
#include "quillmerecommon/QuillmereCommon.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace storetest {

// One thing the store handed out: a delivery to the UI or a post to a queue.
struct Event {
    bool delivered = false; // false: a post served by a queue's handler
    int taskId = 0;
    int baseId = 0;
    std::string queueName;
    int64_t intValue = 0; // a value payload (backup id)
    std::shared_ptr<FileTaskUpdate> update;
    std::shared_ptr<TaskRowsResult> rows;
    std::shared_ptr<FileTaskDeferred> deferred;
    std::shared_ptr<FileTaskIdsJob> ids;
    std::shared_ptr<BackupQueueJob> backupJob;
    std::shared_ptr<DeviceArgJob> argJob;
};

class Recorder {
public:
    static Recorder& get()
    {
        static Recorder r;
        return r;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(m_);
        events_.clear();
    }
    void add(Event e)
    {
        std::lock_guard<std::mutex> g(m_);
        events_.push_back(std::move(e));
    }
    std::vector<Event> events()
    {
        std::lock_guard<std::mutex> g(m_);
        return events_;
    }
    std::vector<Event> delivered(int taskId)
    {
        std::vector<Event> out;
        for (auto& e : events())
            if (e.delivered && e.taskId == taskId) out.push_back(e);
        return out;
    }
    std::vector<Event> posted(int baseId)
    {
        std::vector<Event> out;
        for (auto& e : events())
            if (!e.delivered && e.baseId == baseId) out.push_back(e);
        return out;
    }
    // Waits for a condition with a generous limit.
    static bool waitFor(const std::function<bool()>& cond, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return cond();
    }

    // While set, every delivery also runs this (on the delivering thread,
    // with no store lock held), as a UI handler would.
    std::function<void(int)> onDeliver;

private:
    std::mutex m_;
    std::vector<Event> events_;
};

inline void recordDelivery(int taskId, TaskPayload& payload)
{
    Event e;
    e.delivered = true;
    e.taskId = taskId;
    if (auto p = payload.take<FileTaskUpdate>()) e.update = std::move(p);
    else if (auto p = payload.take<TaskRowsResult>()) e.rows = std::move(p);
    else if (auto p = payload.take<FileTaskDeferred>()) e.deferred = std::move(p);
    else if (auto p = payload.take<FileTaskIdsJob>()) e.ids = std::move(p);
    Recorder::get().add(std::move(e));
    if (Recorder::get().onDeliver) Recorder::get().onDeliver(taskId);
}

inline void recordPost(TaskEngine& engine, int taskId, TaskPayload& payload)
{
    Event e;
    e.taskId = taskId;
    e.baseId = engine.baseIdOf(taskId);
    e.queueName = engine.queueNameOf(taskId);
    if (payload.isValue()) e.intValue = payload.intValue();
    else if (auto p = payload.take<BackupQueueJob>()) e.backupJob = std::move(p);
    else if (auto p = payload.take<DeviceArgJob>()) e.argJob = std::move(p);
    Recorder::get().add(std::move(e));
}

inline void recordRefreshEntry(const std::string& faccId)
{
    Event e;
    e.baseId = TASK_REFRESH_ENTRY;
    e.queueName = faccId + "_refresh_entry";
    Recorder::get().add(std::move(e));
}

class StoreTest : public ::testing::Test {
public:
    static constexpr const char* kMobile = "13800000000";
    static constexpr const char* kDevice = "vkh0001";

    void SetUp() override
    {
        char tmpl[] = "/tmp/qm_store_XXXXXX";
        home_ = mkdtemp(tmpl);
        setenv("QUILLMERE_HOME", home_.c_str(), 1);
        // A clean engine for every test (the last one stops in TearDown).
        ProcessHelper& ph = ProcessHelper::getInstance();
        ASSERT_TRUE(ph.stop());
        ASSERT_TRUE(ph.start());
        signIn(kMobile);
        UiHooks hooks;
        hooks.deliverResult = &recordDelivery;
        hooks.taskWindowGetInstance = [] {};
        hooks.taskWindowRefreshEntry = &recordRefreshEntry;
        SetUiHooks(hooks);
        for (int id : {TASK_CALC_FILE, TASK_UPLOAD_FILE, TASK_PARSE_UPLOAD_FOLDER, TASK_DOWNLOAD_FILE,
                       TASK_BACKUP_CALC_FILE, TASK_BACKUP_UPLOAD_FILE, TASK_UPDATE_BACKUP_TOTAL_INFO, TASK_BACKUP_SCAN,
                       TASK_BACKUP_TASK_CREATED})
            ph.engine().setHandler(id, &recordPost);
        Recorder::get().clear();
        Recorder::get().onDeliver = nullptr;
        store_ = std::make_unique<DBHelper>();
        store_->setDeferNoticeDelayMs(0);
        ASSERT_TRUE(store_->createMainTables());
        ASSERT_TRUE(store_->upgradeMainTables());
    }

    void TearDown() override
    {
        EXPECT_TRUE(ProcessHelper::getInstance().stop(std::chrono::seconds(30)));
        store_.reset();
        Recorder::get().onDeliver = nullptr;
        std::filesystem::remove_all(home_);
    }

    static void signIn(const std::string& mobile)
    {
        Json::Value data;
        data["user"]["mobile"] = mobile;
        ProcessHelper::getInstance().storeLoginData(data);
    }

    DBHelper& db() { return *store_; }
    std::filesystem::path home() const { return home_; }
    std::filesystem::path deviceFile(const std::string& device = kDevice) const
    {
        return std::filesystem::path(home_) / kMobile / (device + ".db");
    }

    // Runs SQL on a separate connection to the device file (fixtures and
    // checks that the store's API does not expose).
    static void rawExec(const std::filesystem::path& file, const std::string& sql)
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &h), SQLITE_OK);
        sqlite3_busy_timeout(h, 60000);
        char* err = nullptr;
        int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
        std::string msg = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(h);
        ASSERT_EQ(rc, SQLITE_OK) << msg << " in " << sql;
    }
    // The first column of each row, as text ("NULL" for NULL).
    static std::vector<std::string> rawColumn(const std::filesystem::path& file, const std::string& sql)
    {
        std::vector<std::string> out;
        sqlite3* h = nullptr;
        if (sqlite3_open(file.c_str(), &h) != SQLITE_OK) return out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* t = sqlite3_column_text(st, 0);
                out.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(h);
        return out;
    }
    static std::string rawValue(const std::filesystem::path& file, const std::string& sql)
    {
        auto v = rawColumn(file, sql);
        return v.empty() ? std::string("<none>") : v.front();
    }

    std::filesystem::path mainFile() const { return std::filesystem::path(home_) / "quillmere.db"; }

    // Writes a local file of `bytes` bytes and returns its path.
    std::wstring makeFile(const std::string& relative, size_t bytes = 3)
    {
        std::filesystem::path p = std::filesystem::path(home_) / "local" / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << std::string(bytes, 'x');
        return p.wstring();
    }

    std::string home_;
    std::unique_ptr<DBHelper> store_;
};

} // namespace storetest
