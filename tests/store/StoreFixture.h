// Shared fixture of the store tests: a fresh QUILLMERE_HOME per test, a
// signed-in mobile, a store of its own, and recorders in the store's hooks
// for what it asks of the engine and delivers to the UI (no engine runs).
#pragma once

#include "store/DBHelper.h"
#include "store/StoreServices.h"
#include "results/TaskIds.h"
#include "quillmerecommon/QuillmereCommon.h"
#include "support/PollUntil.h"
#include "support/TempDir.h"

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

// What the store asked of the engine or the windows, one per hook.
enum class Call {
    None,
    UploadTasks,
    UploadFile,
    DownloadFile,
    BackupCalcFile,
    BackupUploadFile,
    BackupTotalInfo,
    BackupScan,
    BackupTaskCreated,
    RefreshEntry,
};

// One thing the store handed out: a delivery to the UI or a call of a hook.
struct Event {
    bool delivered = false; // false: a call of one of the engine's hooks
    int taskId = 0;         // of a delivery
    Call call = Call::None;
    std::string faccId;
    int64_t backupId = -1;
    std::shared_ptr<FileTaskUpdate> update;
    std::shared_ptr<TaskRowsResult> rows;
    std::shared_ptr<FileTaskDeferred> deferred;
    std::shared_ptr<FileTaskIdsJob> ids;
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
    std::vector<Event> posted(Call call)
    {
        std::vector<Event> out;
        for (auto& e : events())
            if (!e.delivered && e.call == call) out.push_back(e);
        return out;
    }
    // Waits for a condition with a generous limit.
    static bool waitFor(const std::function<bool()>& cond, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        return qmtest::pollUntil(cond, limit, std::chrono::milliseconds(5));
    }

    // While set, every delivery also runs this (on the delivering thread,
    // with no store lock held), as a UI handler would.
    std::function<void(int)> onDeliver;

private:
    std::mutex m_;
    std::vector<Event> events_;
};

inline void recordDelivery(int taskId, TaskPayload payload)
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

// The result sink the tests' stores are made with: each result recorded, or
// handed to `to` while a test sets it.
struct StoreResults final : ResultSink {
    void (*to)(int, TaskPayload&) = nullptr;
    void deliver(int taskId, TaskPayload& payload) override
    {
        if (to)
            to(taskId, payload);
        else
            recordDelivery(taskId, std::move(payload));
    }
};
inline StoreResults& storeResults()
{
    static StoreResults sink;
    return sink;
}

inline void recordCall(Call call, const std::string& faccId, int64_t backupId = -1)
{
    Event e;
    e.call = call;
    e.faccId = faccId;
    e.backupId = backupId;
    Recorder::get().add(std::move(e));
}

// The signed-in mobile the store's hook answers with.
inline std::string& signedInMobile()
{
    static std::string mobile;
    return mobile;
}

// The store's hooks, each recording its call.
inline StoreHooks recordingHooks()
{
    StoreHooks h;
    h.loginMobile = [] { return signedInMobile(); };
    h.startUploadTasks = [](const std::string& f) { recordCall(Call::UploadTasks, f); };
    h.startUploadFile = [](const std::string& f) { recordCall(Call::UploadFile, f); };
    h.startDownloadFile = [](const std::string& f) { recordCall(Call::DownloadFile, f); };
    h.startBackupCalcFile = [](const std::string& f, int32_t b) { recordCall(Call::BackupCalcFile, f, b); };
    h.startBackupUploadFile = [](const std::string& f, int32_t b) { recordCall(Call::BackupUploadFile, f, b); };
    h.startUpdateBackupTotalInfo = [](const std::string& f, int32_t b) { recordCall(Call::BackupTotalInfo, f, b); };
    h.postBackupScan = [](const std::string& f, int32_t b) { recordCall(Call::BackupScan, f, b); };
    h.postBackupTaskCreated = [](int32_t b) { recordCall(Call::BackupTaskCreated, "", b); };
    h.refreshTransferCounts = [](const std::string& f) { recordCall(Call::RefreshEntry, f); };
    return h;
}

class StoreTest : public ::testing::Test {
public:
    static constexpr const char* kMobile = "13800000000";
    static constexpr const char* kDevice = "vkh0001";

    void SetUp() override
    {
        home_ = qmtest::makeTempDir("qm_store_");
        ASSERT_FALSE(home_.empty());
        setenv("QUILLMERE_HOME", home_.c_str(), 1);
        SetStoreHooks(recordingHooks());
        signIn(kMobile);
        Recorder::get().clear();
        Recorder::get().onDeliver = nullptr;
        storeResults().to = nullptr;
        store_ = std::make_unique<DBHelper>(storeResults());
        store_->setDeferNoticeDelayMs(0);
        ASSERT_TRUE(store_->createMainTables());
        ASSERT_TRUE(store_->upgradeMainTables());
    }

    void TearDown() override
    {
        store_.reset();
        SetStoreHooks(StoreHooks());
        Recorder::get().onDeliver = nullptr;
        std::filesystem::remove_all(home_);
    }

    static void signIn(const std::string& mobile) { signedInMobile() = mobile; }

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

    // Every upload row announced by `events` is, field by field, the row the
    // store holds under its id.
    void expectAnnouncedAsStored(const std::vector<Event>& events)
    {
        for (const Event& e : events) {
            ASSERT_TRUE(e.rows);
            for (const UploadFileInfo& got : e.rows->uploadFiles) {
                UploadFileInfo held;
                ASSERT_TRUE(db().getUploadFile(e.rows->deviceId, got.fileId, &held)) << got.fileId;
                EXPECT_EQ(got.taskId, held.taskId);
                EXPECT_EQ(got.userId, held.userId);
                EXPECT_EQ(got.backupId, held.backupId);
                EXPECT_EQ(got.parentPath, held.parentPath);
                EXPECT_EQ(got.parentLabelId, held.parentLabelId);
                EXPECT_EQ(got.localPath, held.localPath);
                EXPECT_EQ(got.nasPath, held.nasPath);
                EXPECT_EQ(got.fileLastModifyTimestamp, held.fileLastModifyTimestamp);
                EXPECT_EQ(got.fileHash, held.fileHash);
                EXPECT_EQ(got.fileBytes, held.fileBytes);
                EXPECT_EQ(got.transferOffset, held.transferOffset);
                EXPECT_EQ(got.transferStatus, held.transferStatus);
                EXPECT_EQ(got.transferErrorMessage, held.transferErrorMessage);
                EXPECT_EQ(got.finishTimestamp, 0);
            }
        }
    }

    std::string home_;
    std::unique_ptr<DBHelper> store_;
};

} // namespace storetest
