// A queue of uploads to a hardware device: the hashing worker hashes the
// next files while the upload worker sends one, no further ahead than its
// bound; the files go out in their queue order and arrive byte for byte; a
// row paused or removed while it is hashed is given up, and a row whose
// file cannot be read fails without holding up the rows behind it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>

#include "TransferTestSupport.h"

using namespace txtest;

namespace {

// The name of the local file behind an open stream.
std::string nameOf(std::FILE* f) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(::fileno(f));
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return std::string();
    return fs::path(std::string(target, static_cast<std::size_t>(n))).filename().string();
}

// Holds the first read of one file (by name) that starts at or after
// `holdAfter` bytes of it were read, until released, and counts the bytes
// read of it after the hold; other files are read as usual.
struct ReadGate {
    std::mutex m;
    std::condition_variable cv;
    std::string name;
    std::int64_t holdAfter = 0;
    bool holding = false;  // a read is held now
    bool released = false;
    bool used = false;
    std::int64_t bytesBefore = 0;
    std::int64_t bytesAfter = 0;

    UploadFileRead reader() {
        return [this](std::FILE* f, char* buf, std::size_t size) {
            if (nameOf(f) == name) {
                std::unique_lock<std::mutex> lk(m);
                if (!used && bytesBefore >= holdAfter) {
                    used = true;
                    holding = true;
                    cv.notify_all();
                    cv.wait_for(lk, std::chrono::seconds(120), [&] { return released; });
                    holding = false;
                }
                const bool after = used;
                lk.unlock();
                const std::int64_t n = TransferState::ReadFromDisk(f, buf, size);
                lk.lock();
                if (n > 0) (after ? bytesAfter : bytesBefore) += n;
                return n;
            }
            return TransferState::ReadFromDisk(f, buf, size);
        };
    }
    bool waitHeld() {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::seconds(90), [&] { return holding; });
    }
    void release() {
        std::lock_guard<std::mutex> g(m);
        released = true;
        cv.notify_all();
    }
};

class TransferUploadPipelineTest : public TransferFixture {
protected:
    void TearDown() override {
        for (auto& g : gates_) g->release();
        ph().transfers().setUploadFileRead(nullptr);
        ph().transfers().setHashFileRead(nullptr);
        ph().transfers().setHashRowRead(nullptr);
        ph().transfers().setFinishChecked(nullptr);
        ph().transfers().setHashAheadBytes(TransferState::kHashAheadBytes);
        ph().setAutoReuploadWaitMs(300);
        TransferFixture::TearDown();
    }
    ReadGate& gate(const std::string& name, std::int64_t holdAfter = 0) {
        gates_.push_back(std::make_unique<ReadGate>());
        gates_.back()->name = name;
        gates_.back()->holdAfter = holdAfter;
        return *gates_.back();
    }

    // Files q1.bin .. qN.bin of different sizes (file i of `sizes[i]` bytes
    // where given), queued in one request.
    std::vector<std::string> queueFiles(const TxDevice& d, int n, std::map<int, std::size_t> sizes = {}) {
        std::vector<fs::path> paths;
        for (int i = 1; i <= n; ++i) {
            const std::string name = "q" + std::to_string(i) + ".bin";
            const std::size_t size = sizes.count(i) ? sizes[i] : 200000 + static_cast<std::size_t>(i) * 1000;
            contents_[name] = bytesOf(size, 40 + i);
            writeFile(local_ / name, contents_[name]);
            paths.push_back(local_ / name);
            names_.push_back(name);
        }
        upload(d, L"1", paths);
        return names_;
    }
    std::int64_t rowOf(const TxDevice& d, const std::string& name) {
        for (const UploadFileInfo& r : db().getUploadFiles(d.id(), 0, 100))
            if (fs::path(WideToUtf8(r.localPath)).filename().string() == name) return r.fileId;
        return 0;
    }
    // The status of an unfinished row (a finished one is no longer listed).
    int statusOf(const TxDevice& d, const std::string& name) {
        return db().getUploadFileStatus(d.id(), rowOf(d, name));
    }
    // The file names of the data uploads the device received, in order (or
    // of the requests to another endpoint).
    static std::vector<std::string> sentNames(const TxDevice& d, const char* endpoint = "uploadFileForPC3") {
        std::vector<std::string> out;
        for (const auto& r : d.dev.device->records(endpoint)) {
            const std::size_t at = r.rawQuery.find("file_name=");
            out.push_back(at == std::string::npos ? "" : r.rawQuery.substr(at + 10, r.rawQuery.find('&', at) - at - 10));
        }
        return out;
    }
    static bool onDevice(const TxDevice& d, const std::vector<std::string>& names) {
        for (const std::string& name : names)
            if (!d.tree->findFile(1, name)) return false;
        return true;
    }
    void expectOnDevice(const TxDevice& d, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            auto f = d.tree->findFile(1, name);
            ASSERT_TRUE(f.has_value());
            EXPECT_TRUE(f->bytes == contents_[name]);
        }
    }
    int calcQueue(const TxDevice& d) {
        return ph().registerTaskQueue(d.id() + QueueSuffix::CALC_FILE, TASK_CALC_FILE);
    }
    int uploadQueue(const TxDevice& d) {
        return ph().registerTaskQueue(d.id() + QueueSuffix::UPLOAD_FILE, TASK_UPLOAD_FILE);
    }
    // Neither the device's hashing worker nor its upload worker runs or has
    // work waiting.
    bool resting(const TxDevice& d) {
        return !ph().engine().isQueueBusy(uploadQueue(d)) && !ph().engine().isQueueBusy(calcQueue(d));
    }

    std::vector<std::unique_ptr<ReadGate>> gates_;
    std::map<std::string, std::string> contents_;
    std::vector<std::string> names_;
};

// While the first file is on its way, the files behind it are hashed; they
// go out in their queue order, each once, and arrive whole.
TEST_F(TransferUploadPipelineTest, NextFilesAreHashedWhileOneIsSentAndGoOutInQueueOrder) {
    TxDevice& d = device(false);
    ReadGate& sending = gate("q1.bin");
    ph().transfers().setUploadFileRead(sending.reader());
    const std::vector<std::string> names = queueFiles(d, 5);
    ASSERT_TRUE(sending.waitHeld());
    // q1 is held in its send; every other file gets hashed meanwhile.
    ASSERT_TRUE(waitUntil([&] {
        for (std::size_t i = 1; i < names.size(); ++i)
            if (statusOf(d, names[i]) != TRANSFER_STATUS_HASHED) return false;
        return true;
    }));
    EXPECT_EQ(statusOf(d, "q1.bin"), TRANSFER_STATUS_TRANSFERRING);
    sending.release();
    ASSERT_TRUE(waitUploadsFinished(d, 5));
    EXPECT_EQ(sentNames(d), names);
    expectOnDevice(d, names);
}

// With a bound below one file, the hashing worker is one file ahead of the
// send and no further; the rest waits unhashed until the send moves on.
TEST_F(TransferUploadPipelineTest, HashingRunsNoFurtherAheadThanItsBound) {
    TxDevice& d = device(false);
    ph().transfers().setHashAheadBytes(1);
    ReadGate& sending = gate("q1.bin");
    ph().transfers().setUploadFileRead(sending.reader());
    const std::vector<std::string> names = queueFiles(d, 4);
    ASSERT_TRUE(sending.waitHeld());
    const int calc = calcQueue(d);
    ASSERT_TRUE(waitUntil([&] {
        return statusOf(d, "q2.bin") == TRANSFER_STATUS_HASHED && !ph().engine().isQueueBusy(calc);
    }));
    for (const char* name : {"q3.bin", "q4.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(statusOf(d, name), TRANSFER_STATUS_WAITING);
        std::string hash;
        EXPECT_TRUE(db().getUploadFileHash(d.id(), rowOf(d, name), &hash));
        EXPECT_TRUE(hash.empty());
    }
    sending.release();
    ASSERT_TRUE(waitUploadsFinished(d, 4));
    EXPECT_EQ(sentNames(d), names);
    expectOnDevice(d, names);
}

// A row paused or removed while its file is hashed is given up part-way
// through a large file; nothing of it reaches the device, and the rows
// behind it go out in order.
TEST_F(TransferUploadPipelineTest, RowPausedOrRemovedWhileHashedIsGivenUpAndTheQueueGoesOn) {
    constexpr std::size_t kLarge = 72u << 20;
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed" : "paused");
        TxDevice& d = device(false);
        contents_.clear();
        names_.clear();
        ReadGate& hashing = gate("q2.bin");
        ph().transfers().setHashFileRead(hashing.reader());
        queueFiles(d, 3, {{2, kLarge}});
        ASSERT_TRUE(hashing.waitHeld());
        const std::int64_t row = rowOf(d, "q2.bin");
        ASSERT_NE(row, 0);
        if (remove) {
            auto* job = new FileTaskIdsJob;
            job->deviceId = d.id();
            job->listKind = TASK_LIST_KIND_UPLOAD;
            job->fileIds = {row};
            ph().postTaskFifo(TASK_DELETE_FILE_TASKS, job);
            ASSERT_TRUE(waitUntil([&] { return rowOf(d, "q2.bin") == 0; }));
        } else {
            auto* job = new FileTaskPauseJob;
            job->facc_id = d.id();
            job->kind = TASK_LIST_KIND_UPLOAD;
            job->pause = true;
            job->ids = {row};
            ph().postTaskFifo(TASK_PAUSE_FILE_TASKS, job);
            ASSERT_TRUE(waitUntil([&] { return statusOf(d, "q2.bin") == TRANSFER_STATUS_PAUSED; }));
        }
        hashing.release();
        ASSERT_TRUE(waitUntil([&] { return onDevice(d, {"q1.bin", "q3.bin"}); }));
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(90)));
        EXPECT_EQ(sentNames(d), (std::vector<std::string>{"q1.bin", "q3.bin"}));
        expectOnDevice(d, {"q1.bin", "q3.bin"});
        EXPECT_FALSE(d.tree->findFile(1, "q2.bin").has_value());
        {
            std::lock_guard<std::mutex> g(hashing.m);
            EXPECT_LT(hashing.bytesAfter, static_cast<std::int64_t>(contents_["q2.bin"].size()))
                << "the file was read to its end";
        }
        if (!remove) {
            EXPECT_EQ(statusOf(d, "q2.bin"), TRANSFER_STATUS_PAUSED);
            std::string hash;
            EXPECT_TRUE(db().getUploadFileHash(d.id(), row, &hash));
            EXPECT_TRUE(hash.empty());
        }
        db().deleteUnfinishedUploads(d.id());
    }
}

// The disk fails to give one file's bytes while it is hashed: that row
// fails with the disk's text, the rows around it are sent in order; the
// automatic re-upload sends it once the disk reads again.
TEST_F(TransferUploadPipelineTest, FailedHashOfOneRowDoesNotHoldUpTheQueue) {
    ph().setAutoReuploadWaitMs(10000);  // long enough to see the failed row
    TxDevice& d = device(false);
    ph().transfers().setHashFileRead([](std::FILE* f, char* buf, std::size_t size) {
        if (nameOf(f) == "q2.bin") {
            errno = EIO;
            return std::int64_t{-1};
        }
        return TransferState::ReadFromDisk(f, buf, size);
    });
    queueFiles(d, 4);
    ASSERT_TRUE(waitUntil([&] { return onDevice(d, {"q1.bin", "q3.bin", "q4.bin"}); }));
    const std::int64_t failed = rowOf(d, "q2.bin");
    bool seen = false;
    for (const UploadFileInfo& r : db().getUploadFiles(d.id(), 0, 10)) {
        if (r.fileId != failed) continue;
        seen = true;
        EXPECT_EQ(r.transferStatus, TRANSFER_STATUS_FAILED);
        EXPECT_EQ(r.transferErrorMessage, std::string("文件无法访问") + std::strerror(EIO));
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(sentNames(d), (std::vector<std::string>{"q1.bin", "q3.bin", "q4.bin"}));
    EXPECT_FALSE(d.tree->findFile(1, "q2.bin").has_value());

    ph().transfers().setHashFileRead(nullptr);
    ASSERT_TRUE(waitUploadsFinished(d, 4));
    expectOnDevice(d, names_);
}

// The device refuses every check by hash. Each row fails after five
// attempts in a row, also while the hashing worker keeps waking the upload
// worker; then the workers rest (no request, no worker) until the automatic
// re-upload gives each row five attempts again; the rows finish once the
// device takes them.
TEST_F(TransferUploadPipelineTest, ARefusedRowFailsAfterFiveAttemptsAndTheWorkersRestUntilTheRetry) {
    ph().setAutoReuploadWaitMs(4000);
    TxDevice& d = device(false);
    d.dev.device->setFault("uploadFileByHashForPC3", {qmsim::FaultKind::ErrorCode, 5001, 0, -1});
    const std::vector<std::string> names = queueFiles(d, 3);
    std::vector<std::string> round;
    for (const std::string& name : names) round.insert(round.end(), 5, name);
    auto allFailed = [&] {
        for (const std::string& name : names)
            if (statusOf(d, name) != TRANSFER_STATUS_FAILED) return false;
        return true;
    };
    const char* check = "uploadFileByHashForPC3";
    ASSERT_TRUE(waitUntil([&] { return allFailed() && resting(d); }));
    EXPECT_EQ(sentNames(d, check), round);
    EXPECT_TRUE(allFailed()) << "set back before the re-upload's wait";

    std::vector<std::string> twoRounds = round;
    twoRounds.insert(twoRounds.end(), round.begin(), round.end());
    ASSERT_TRUE(waitUntil([&] { return sentNames(d, check).size() >= twoRounds.size(); }));
    std::vector<std::string> sent = sentNames(d, check);
    sent.resize(twoRounds.size());
    EXPECT_EQ(sent, twoRounds);
    EXPECT_TRUE(sentNames(d).empty());

    d.dev.device->clearFaults();
    ASSERT_TRUE(waitUploadsFinished(d, 3));
    expectOnDevice(d, names);
}

// A row recorded before and set waiting again (here: paused while it was
// checked, then resumed) is served by whichever worker takes it first. Here
// the hashing worker reads it as waiting, and before it takes it the upload
// worker has: the hashing worker leaves it alone, so the row is checked and
// sent once more, as the upload worker's own attempt (had the hashing worker
// set it back, the upload worker would have dropped its attempt and served
// the row again). On both device kinds: a hardware device's row is hashed, a
// PC-hosted device's row only records its file's size and time.
TEST_F(TransferUploadPipelineTest, ARecordedRowTheUploadWorkerTookIsLeftToItByTheHashingWorker) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const std::string deviceId = d.id();
        const char* check = pc ? "uploadFilePreCheck" : "uploadFileByHashForPC3";
        auto checks = [&] { return d.dev.device->requestCount(check); };
        const std::string name = pc ? "resumed-pc.bin" : "resumed-hw.bin";
        const std::string bytes = bytesOf(300000, pc ? 61 : 62);
        writeFile(local_ / name, bytes);
        d.dev.device->setFault(check, {qmsim::FaultKind::Slow, 0, 3000, 1});
        upload(d, pc ? L"D:\\" : L"1", {local_ / name});

        // Paused while the device holds its answer to the check.
        ASSERT_TRUE(waitUntil([&] { return statusOf(d, name) == TRANSFER_STATUS_CHECKING && checks() == 1; }));
        const std::int64_t id = rowOf(d, name);
        db().setUploadFilesPaused(deviceId, true, {id});
        ASSERT_TRUE(waitUntil([&] { return statusOf(d, name) == TRANSFER_STATUS_PAUSED && resting(d); }));
        ASSERT_EQ(checks(), 1);
        ASSERT_EQ(d.tx->dataRequests(), 0);
        UploadFileInfo row;
        ASSERT_TRUE(db().getUploadFile(deviceId, id, &row));
        ASSERT_NE(row.fileLastModifyTimestamp, 0);
        ASSERT_EQ(row.fileHash.empty(), pc);

        // Resumed: waiting, with its record. Only the hashing worker is
        // woken; once it has read the row it wakes the upload worker and
        // waits until that worker has taken the row. (The user's resume
        // wakes the upload worker at once; the row is set waiting without it,
        // so that the hashing worker reads it first.)
        std::atomic<int> readAsWaiting{0};
        std::atomic<bool> takenMeanwhile{false};
        ph().transfers().setHashRowRead([&, id, deviceId](const std::string& device, std::int64_t fileId) {
            if (device != deviceId || fileId != id) return;
            if (db().getUploadFileStatus(deviceId, id) != TRANSFER_STATUS_WAITING) return;
            ++readAsWaiting;
            ph().startUploadFile(deviceId);
            takenMeanwhile =
                pollUntil([&] { return db().getUploadFileStatus(deviceId, id) != TRANSFER_STATUS_WAITING; });
        });
        ASSERT_TRUE(db().claimUploadFile(deviceId, id, TRANSFER_STATUS_PAUSED, TRANSFER_STATUS_WAITING));
        ph().startCalcFile(deviceId);

        ASSERT_TRUE(waitUploadsFinished(d, 1));
        ASSERT_TRUE(waitUntil([&] { return resting(d); }));
        ph().transfers().setHashRowRead(nullptr);
        EXPECT_EQ(readAsWaiting.load(), 1);
        EXPECT_TRUE(takenMeanwhile) << "the upload worker did not take the row while the hashing worker held it";
        EXPECT_EQ(checks(), 2) << "the resumed row was not checked exactly once";
        EXPECT_EQ(d.tx->dataRequests(), 1);
        if (pc) {
            const auto got = d.tree->readPc("D:\\" + name);
            ASSERT_TRUE(got.has_value());
            EXPECT_TRUE(*got == bytes);
        } else {
            const auto got = d.tree->findFile(1, name);
            ASSERT_TRUE(got.has_value());
            EXPECT_TRUE(got->bytes == bytes);
        }
    }
}

// A file hashed while it waited behind another is rewritten in place (same
// size, same last-write time): its hash is no longer its file's. It goes out
// as its new version, whether the device holds its old bytes elsewhere (a
// check by the old hash would have finished it with them) or not (the
// device would have refused the new bytes under the old hash for ever).
TEST_F(TransferUploadPipelineTest, AFileRewrittenAfterItWasHashedGoesOutAsItsNewVersion) {
    for (bool heldElsewhere : {true, false}) {
        SCOPED_TRACE(heldElsewhere ? "old bytes held elsewhere" : "old bytes nowhere");
        TxDevice& d = device(false);
        contents_.clear();
        names_.clear();
        ReadGate& sending = gate("q1.bin");
        ph().transfers().setUploadFileRead(sending.reader());
        queueFiles(d, 2);
        if (heldElsewhere) d.tree->addFile(d.tree->addLabel(2, "elsewhere"), "copy.bin", contents_["q2.bin"]);
        ASSERT_TRUE(sending.waitHeld());
        ASSERT_TRUE(waitUntil([&] { return statusOf(d, "q2.bin") == TRANSFER_STATUS_HASHED; }));
        contents_["q2.bin"] = bytesOf(contents_["q2.bin"].size(), 77);
        rewriteInPlace(local_ / "q2.bin", contents_["q2.bin"]);
        sending.release();
        ASSERT_TRUE(waitUploadsFinished(d, 2));
        expectOnDevice(d, names_);
        ph().transfers().setUploadFileRead(nullptr);
    }
}

// A file rewritten in place (same size, same last-write time) while it is
// hashed: what was read mixes both versions. It is hashed again and goes out
// as its new version.
TEST_F(TransferUploadPipelineTest, AFileRewrittenWhileItIsHashedIsHashedAgain) {
    TxDevice& d = device(false);
    ReadGate& hashing = gate("q1.bin", 1);  // after the first block
    ph().transfers().setHashFileRead(hashing.reader());
    queueFiles(d, 1, {{1, 1000000}});
    ASSERT_TRUE(hashing.waitHeld());
    contents_["q1.bin"] = bytesOf(1000000, 78);
    rewriteInPlace(local_ / "q1.bin", contents_["q1.bin"]);
    hashing.release();
    ASSERT_TRUE(waitUploadsFinished(d, 1));
    expectOnDevice(d, names_);
}

// A file rewritten in place (same size, same last-write time) while it is
// sent, after the bytes the device keeps of the broken-off send: those old
// bytes are never completed with new ones into a file of neither version.
TEST_F(TransferUploadPipelineTest, AFileRewrittenWhileItIsSentNeverArrivesAsAMixOfBothVersions) {
    constexpr std::int64_t kKept = 6 * 32768;
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const fs::path file = local_ / (pc ? "sent-pc.bin" : "sent-hw.bin");
        const std::string next = bytesOf(600000, pc ? 82 : 81);
        writeFile(file, bytesOf(600000, pc ? 80 : 79));
        ReadGate& sending = gate(file.filename().string(), kKept);
        ph().transfers().setUploadFileRead(sending.reader());
        d.tx->breakUploadAfter(kKept);
        upload(d, pc ? L"D:\\" : L"1", {file});
        ASSERT_TRUE(sending.waitHeld());
        rewriteInPlace(file, next);
        sending.release();
        ASSERT_TRUE(waitUploadsFinished(d, 1));
        std::optional<std::string> got;
        if (pc)
            got = d.tree->readPc("D:\\" + file.filename().string());
        else if (auto f = d.tree->findFile(1, file.filename().string()))
            got = std::string(f->bytes);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == next);
        ph().transfers().setUploadFileRead(nullptr);
    }
}

// The device refuses a completely sent file for its hash ("文件hash不匹配").
// The file may have changed in a way its times do not show: the hash is
// taken again once before the refusals count as failed attempts, so five
// refusals do not fail the row.
TEST_F(TransferUploadPipelineTest, AHashRefusedAfterACompleteSendIsTakenAgainBeforeRefusalsCount) {
    ph().setAutoReuploadWaitMs(5000);  // long enough to see a failed row
    TxDevice& d = device(false);
    d.dev.device->setFault("uploadFileForPC3", {qmsim::FaultKind::ErrorCode, 2007, 0, 5});
    queueFiles(d, 1);
    std::int64_t id = 0;
    ASSERT_TRUE(waitUntil([&] { return (id = rowOf(d, "q1.bin")) != 0; }));
    int status = TRANSFER_STATUS_WAITING;
    ASSERT_TRUE(waitUntil([&] {
        status = db().getUploadFileStatus(d.id(), id);
        return status == TRANSFER_STATUS_FINISHED || status == TRANSFER_STATUS_FAILED;
    }));
    ASSERT_EQ(status, TRANSFER_STATUS_FINISHED);
    EXPECT_EQ(d.dev.device->requestCount("uploadFileForPC3"), 6);
    expectOnDevice(d, names_);
}

// The file is rewritten in place (same size, same last-write time) just
// after the worker found it unchanged once the device held it, before its
// row shows finished: whoever rewrote it saw the row unfinished, so the new
// version goes out too (by a second row).
TEST_F(TransferUploadPipelineTest, AFileRewrittenAsItsRowFinishesGoesOutAgain) {
    for (bool pc : {false, true}) {
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        TxDevice& d = device(pc);
        const fs::path file = local_ / (pc ? "finish-pc.bin" : "finish-hw.bin");
        const std::string next = bytesOf(50000, pc ? 93 : 92);
        writeFile(file, bytesOf(50000, pc ? 91 : 90));
        std::atomic<bool> rewritten{false};
        ph().transfers().setFinishChecked([&](const std::string&, std::int64_t) {
            if (!rewritten.exchange(true)) rewriteInPlace(file, next);
        });
        upload(d, pc ? L"D:\\" : L"1", {file});
        ASSERT_TRUE(waitUploadsFinished(d, 2));
        ph().transfers().setFinishChecked(nullptr);
        std::optional<std::string> got;
        if (pc)
            got = d.tree->readPc("D:\\" + file.filename().string());
        else if (auto f = d.tree->findFile(1, file.filename().string()))
            got = std::string(f->bytes);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == next);
    }
}

}  // namespace
