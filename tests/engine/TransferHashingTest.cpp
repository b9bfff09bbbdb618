// Upload hashing against the simulated devices: a row paused while its file
// is hashed, and local paths that are no regular file.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <optional>

#include "ToastRecorder.h"
#include "TransferTestSupport.h"
#include "support/ResultSinks.h"

using namespace txtest;

namespace {

// Holds a worker that hashes a row of the device inside its notice after the
// read (status 6 while the store still says 5), until the test lets it go. Every result still
// reaches the program's recorder.
struct HashHold {
    std::mutex m;
    std::condition_variable cv;
    std::string deviceId;
    std::int64_t heldRow = 0;
    bool releasing = false;
    ResultSink* next = nullptr;
};

HashHold& hold() {
    static HashHold h;
    return h;
}

void holdingDeliver(int taskId, TaskPayload& payload) {
    HashHold& h = hold();
    if (taskId == TASK_UPDATE_FILE_TASK) {
        if (auto* u = payload.as<FileTaskUpdate>()) {
            std::string device;
            {
                std::lock_guard<std::mutex> g(h.m);
                device = h.deviceId;
            }
            if (u->kind == TASK_LIST_KIND_UPLOAD && u->deviceId == device && u->status == TRANSFER_STATUS_TRANSFERRING &&
                u->transferredBytes == 0 &&
                db().getUploadFileStatus(u->deviceId, u->fileId) == TRANSFER_STATUS_HASHING) {
                std::unique_lock<std::mutex> lk(h.m);
                h.heldRow = u->fileId;
                h.cv.notify_all();
                h.cv.wait_for(lk, std::chrono::seconds(120), [&] { return h.releasing; });
            }
        }
    }
    if (h.next) h.next->deliver(taskId, payload);
}

class TransferHashingTest : public TransferFixture {
protected:
    void TearDown() override {
        releaseHold();
        attached_.reset();
        TransferFixture::TearDown();
    }
    void holdHashingOf(const TxDevice& d) {
        HashHold& h = hold();
        {
            std::lock_guard<std::mutex> g(h.m);
            h.deviceId = d.id();
            h.heldRow = 0;
            h.releasing = false;
        }
        if (attached_) return;
        h.next = ResultHandOff::process().receiver();
        attached_.emplace(&holdingDeliver);
    }
    std::int64_t waitHeld() {
        HashHold& h = hold();
        std::unique_lock<std::mutex> lk(h.m);
        h.cv.wait_for(lk, std::chrono::seconds(90), [&] { return h.heldRow != 0; });
        return h.heldRow;
    }
    void releaseHold() {
        HashHold& h = hold();
        std::lock_guard<std::mutex> g(h.m);
        h.deviceId.clear();
        h.releasing = true;
        h.cv.notify_all();
    }
    void pause(const TxDevice& d, std::int64_t row, bool paused) {
        auto* job = new FileTaskPauseJob;
        job->facc_id = d.id();
        job->kind = TASK_LIST_KIND_UPLOAD;
        job->pause = paused;
        job->ids = {row};
        ph().postTaskFifo(TASK_PAUSE_FILE_TASKS, job);
    }
    // Queues one upload row of the local file into the device's label "1";
    // its row id. The store wakes the device's workers for a new row: no
    // thread is started for them meanwhile, their wake-ups stay queued until
    // the next post of their queue.
    std::int64_t queueRow(const TxDevice& d, const fs::path& path) {
        UploadRequest request;
        request.faccId = d.id();
        request.rootParentLabelId = L"1";
        request.rootParentLocalPath = Utf8ToWide(path.parent_path().string());
        request.paths = {Utf8ToWide(path.string())};
        ph().engine().setThreadStarter([](TaskEngine*, int, bool) { return false; });
        const bool added = db().addUploadFiles(request, ph().getAccountId());
        ph().engine().setThreadStarter(nullptr);
        if (!added) return 0;
        for (const UploadFileInfo& r : db().getUploadFiles(d.id(), 0, 100))
            if (r.localPath == request.paths[0]) return r.fileId;
        return 0;
    }
    int uploadRequests(const TxDevice& d) {
        int n = 0;
        for (const auto& r : d.dev.device->records())
            if (r.endpoint.find("upload") != std::string::npos) ++n;
        return n;
    }

    std::optional<qmtest::ResultsAttached> attached_;
};

// Held between reading the file and storing its hash, the row is paused:
// it stays paused, nothing reaches the device, and a start finishes it.
// (The hashing worker is held: the upload worker leaves a waiting row
// without a hash to it.)
TEST_F(TransferHashingTest, RowPausedWhileItsFileIsHashedStaysPausedAndStartFinishesIt) {
    TxDevice& d = device(false);
    const std::string bytes = bytesOf(3u * 1024 * 1024 + 17, 61);
    writeFile(local_ / "held.bin", bytes);
    holdHashingOf(d);
    upload(d, L"1", {local_ / "held.bin"});
    const std::int64_t row = waitHeld();
    ASSERT_NE(row, 0);

    pause(d, row, true);
    ASSERT_TRUE(waitUntil([&] { return db().getUploadFileStatus(d.id(), row) == TRANSFER_STATUS_PAUSED; }));
    releaseHold();
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    EXPECT_EQ(db().getUploadFileStatus(d.id(), row), TRANSFER_STATUS_PAUSED);
    EXPECT_EQ(uploadRequests(d), 0);
    EXPECT_FALSE(d.tree->findFile(1, "held.bin").has_value());

    pause(d, row, false);
    ASSERT_TRUE(waitUploadsFinished(d, 1));
    auto got = d.tree->findFile(1, "held.bin");
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->bytes == bytes);
}

// Paths the user may pick that are no regular file: a pipe without a
// writer and device nodes that never end or are always empty. None is
// opened for reading (a pipe or /dev/zero would hold the worker for
// ever); each row fails with a clear text and nothing reaches the device.
TEST_F(TransferHashingTest, PipesAndDeviceNodesAreNeverReadAndTheirRowsFail) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const fs::path dir = local_ / (pc ? "pc" : "hw");
        fs::create_directories(dir);
        ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", dir / "zero.bin");
        fs::create_symlink("/dev/null", dir / "null.bin");
        upload(d, pc ? L"D:\\" : L"1", {dir / "pipe.bin", dir / "zero.bin", dir / "null.bin"});

        std::vector<UploadFileInfo> rows;
        const bool failed = waitUntil([&] {
            rows = db().getUploadFiles(d.id(), 0, 10);
            if (rows.size() != 3) return false;
            for (const UploadFileInfo& r : rows)
                if (r.transferStatus != TRANSFER_STATUS_FAILED) return false;
            return true;
        });
        for (const UploadFileInfo& r : rows) {
            SCOPED_TRACE(WideToUtf8(r.localPath));
            EXPECT_EQ(r.transferStatus, TRANSFER_STATUS_FAILED);
            EXPECT_FALSE(r.transferErrorMessage.empty());
        }
        ASSERT_TRUE(failed);
        EXPECT_EQ(d.tx->dataRequests(), 0);
        for (const char* name : {"pipe.bin", "zero.bin", "null.bin"}) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(pc ? d.tree->readPc(std::string("D:\\") + name).has_value()
                            : d.tree->findFile(1, name).has_value());
        }
        db().deleteUnfinishedUploads(d.id());
    }
}

// A file the disk fails to read while it is hashed (here a file whose every
// read fails with EIO) ends its row with the disk's error: not as a file
// that changed, nor as an empty file that went out.
TEST_F(TransferHashingTest, ReadErrorWhileHashingFailsTheRowWithTheDisksText) {
    TxDevice& d = device(false);
    const fs::path dir = local_ / "eio";
    fs::create_directories(dir);
    fs::create_symlink("/proc/self/mem", dir / "unreadable.bin");
    upload(d, L"1", {dir / "unreadable.bin"});
    std::vector<UploadFileInfo> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = db().getUploadFiles(d.id(), 0, 10);
        return rows.size() == 1 && rows[0].transferStatus == TRANSFER_STATUS_FAILED;
    }));
    EXPECT_EQ(rows[0].transferErrorMessage.rfind("文件无法访问", 0), 0u) << rows[0].transferErrorMessage;
    EXPECT_NE(rows[0].transferErrorMessage.find(std::strerror(EIO)), std::string::npos)
        << rows[0].transferErrorMessage;
    EXPECT_EQ(d.tx->dataRequests(), 0);
    EXPECT_FALSE(d.tree->findFile(1, "unreadable.bin").has_value());
    db().deleteUnfinishedUploads(d.id());
}

// Rows the store cannot take (here refused by a trigger, as a full or
// broken disk would) are told to the user with the store's text, for files
// and for folders alike; once the store takes them again, they queue.
TEST_F(TransferHashingTest, UploadRowsTheStoreCannotTakeAreToldToTheUser) {
    ToastRecorder toasts;
    TxDevice& d = device(false);
    writeFile(local_ / "one.bin", "one");
    writeFile(local_ / "tree" / "two.bin", "two");
    DeviceDB* ddb = db().getDeviceDB(d.id());
    auto exec = [&](const char* sql) {
        MutexGuard guard(ddb->mutex);
        ddb->db.execDML(sql);
    };
    exec("CREATE TRIGGER refuse_files BEFORE INSERT ON quillmere_transfer_upload_file_infos "
         "BEGIN SELECT RAISE(ABORT, 'simulated store failure'); END");
    exec("CREATE TRIGGER refuse_folders BEFORE INSERT ON quillmere_transfer_folder_infos "
         "BEGIN SELECT RAISE(ABORT, 'simulated store failure'); END");
    upload(d, L"1", {local_ / "one.bin", local_ / "tree"});
    ASSERT_TRUE(waitUntil([&] { return toasts.errors().size() >= 2; }));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
    std::vector<std::wstring> told = toasts.errors();
    ASSERT_EQ(told.size(), 2u);
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told[0].rfind(L"上传的文件夹未能加入传输列表（", 0), 0u) << WideToUtf8(told[0]);
    EXPECT_EQ(told[1].rfind(L"上传的文件未能加入传输列表（", 0), 0u) << WideToUtf8(told[1]);
    for (const std::wstring& t : told) EXPECT_NE(t.find(L"simulated store failure"), std::wstring::npos);
    EXPECT_TRUE(db().getUploadFiles(d.id(), 0, 10).empty());

    exec("DROP TRIGGER refuse_files");
    exec("DROP TRIGGER refuse_folders");
    upload(d, L"1", {local_ / "one.bin", local_ / "tree"});
    ASSERT_TRUE(waitUploadsFinished(d, 2));
    EXPECT_EQ(toasts.errors().size(), 2u);
}

// A queued file that has become a folder by its turn counts as gone: its
// row is dropped (the transfer list is told) without reading anything.
TEST_F(TransferHashingTest, QueuedFileThatBecameAFolderIsDropped) {
    TxDevice& d = device(false);
    const fs::path path = local_ / "was a file.bin";
    writeFile(path, bytesOf(5000, 62));
    ASSERT_NE(queueRow(d, path), 0);
    fs::remove(path);
    fs::create_directories(path / "inside");

    const int before = recorder().count(TASK_DELETE_FILE_TASKS, d.id());
    // Both the hashing and the upload worker come to the row.
    ph().startUploadTasks(d.id());
    EXPECT_TRUE(waitUntil([&] { return db().getUploadFiles(d.id(), 0, 10).empty(); }));
    EXPECT_TRUE(waitUntil([&] { return recorder().count(TASK_DELETE_FILE_TASKS, d.id()) > before; }));
    EXPECT_EQ(uploadRequests(d), 0);
    EXPECT_TRUE(fs::is_directory(path / "inside"));
}

}  // namespace
