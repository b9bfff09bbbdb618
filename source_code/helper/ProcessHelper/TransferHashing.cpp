// Upload hashing: the MD5 of each waiting upload row's file, so that the
// device can take a file it already holds by its hash.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "helper/tasks/DebugOutput.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/TransferRecords.h"
#include "helper/ProcessHelper/TransferShared.h"
#include "helper/dbhelper/DBHelper.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

namespace transfer_detail {

OwnedFd openRegularFileForReading(const std::wstring& path) {
    // Non-blocking open so that a pipe or device node cannot stall the
    // worker; anything but a regular file is refused.
    OwnedFd fd(::open(WideToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd.reset();
        errno = EACCES;
        return fd;
    }
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::int64_t regularFileSize(const std::wstring& path) {
    OwnedFd fd = openRegularFileForReading(path);
    if (!fd) return 0;
    struct stat st {};
    return ::fstat(fd.get(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

LocalFileVersion ReadLocalFileVersion(const std::wstring& path) {
    LocalFileVersion v;
    struct stat st {};
    if (::stat(WideToUtf8(path).c_str(), &st) != 0) return v;
    v.ok = true;
    v.size = static_cast<std::int64_t>(st.st_size);
    v.modifyTime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    v.changeTimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    v.device = static_cast<std::uint64_t>(st.st_dev);
    v.inode = static_cast<std::uint64_t>(st.st_ino);
    return v;
}

OwnedFile openRegularFile(const std::wstring& path) {
    OwnedFd fd = openRegularFileForReading(path);
    if (!fd) return OwnedFile();
    OwnedFile f(::fdopen(fd.get(), "rb"));
    if (f) fd.release();  // the stream closes it now
    return f;
}

void sendRowNotice(int kind, const std::string& deviceId, std::int64_t fileId, int status, std::int64_t bytes,
                   std::int64_t offset) {
    auto* u = new FileTaskUpdate;
    u->kind = kind;
    u->deviceId = deviceId;
    u->fileId = fileId;
    u->status = status;
    u->fileBytes = bytes;
    u->transferredBytes = offset;
    ProcessHelper::getInstance().sendTaskResult(TASK_UPDATE_FILE_TASK, u);
}

void dropVanishedUploadRow(const std::string& deviceId, int backupId, std::int64_t fileId,
                           const std::wstring& seenPath) {
    // The caller found no file at `seenPath`, the path its copy of the row
    // had. Only a row that still names it goes, in one step with the check
    // of its path: a row that followed its renamed folder meanwhile stays,
    // however the rename and this drop interleave.
    if (FileExists(seenPath)) return;
    if (!DBHelper::getInstance().deleteUploadFileAt(deviceId, fileId, seenPath)) return;
    auto* job = new FileTaskIdsJob;
    job->deviceId = deviceId;
    job->backupId = backupId;
    job->listKind = TASK_LIST_KIND_UPLOAD;
    job->fileIds.push_back(fileId);
    ProcessHelper::getInstance().postTaskFifo(TASK_DELETE_FILE_TASKS, job);
}

}  // namespace transfer_detail

using namespace transfer_detail;

namespace {

// Large enough that a read costs little beside the hashing of its bytes,
// small enough to stay in the processor's cache while they are hashed.
constexpr std::size_t kHashBlock = 128 * 1024;
// A row paused or removed while its file is read is given up at this many
// bytes at the latest.
constexpr std::int64_t kStillWantedEvery = 64LL << 20;

struct DigestFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

bool ProcessHelper::calcFileHash(const DeviceArgJob& job, const std::wstring& localPath, std::int64_t fileId,
                                 std::int64_t expectedSize, std::string& hash, int& error, bool skipCheck) {
    OwnedFile f = openRegularFile(localPath);
    if (!f) {
        error = 1;
        if (errno != 0) SetLastFileError(errno);
        return false;
    }
    sendRowNotice(1, job.deviceId, fileId, TRANSFER_STATUS_HASHING, expectedSize, 0);

    // A row paused or removed while it is read is given up, also when its
    // own queue has no newer wake-up (a pause wakes other queues).
    auto wanted = [&] {
        const int stored = DBHelper::getInstance().getUploadFileStatus(job.deviceId, fileId);
        return !isFileTaskChanged(job.queueId, TRANSFER_STATUS_HASHING, job.deviceId, fileId, false) &&
               stored == TRANSFER_STATUS_HASHING;
    };
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
    const UploadFileRead read = transfers_.hashFileRead();
    std::vector<char> block(kHashBlock);
    std::int64_t count = 0;
    std::int64_t nextCheck = kStillWantedEvery;
    bool dropped = false;
    for (;;) {
        const std::int64_t n = read(f.get(), block.data(), block.size());
        if (n < 0) {
            // The disk failed to give the bytes: that is the row's error,
            // not a change of the file.
            SetLastFileError(errno != 0 ? errno : EIO);
            error = 3;
            sendRowNotice(1, job.deviceId, fileId, TRANSFER_STATUS_PAUSED, expectedSize, 0);
            return false;
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(n));
        count += n;
        if (!skipCheck && count >= nextCheck) {
            nextCheck = count + kStillWantedEvery;
            if (!wanted()) {
                dropped = true;
                break;
            }
        }
    }
    sendRowNotice(1, job.deviceId, fileId,
                  count == expectedSize && !dropped ? TRANSFER_STATUS_TRANSFERRING : TRANSFER_STATUS_PAUSED,
                  expectedSize, 0);
    if (dropped || (!skipCheck && !wanted())) return true;
    if (count != expectedSize) {
        error = 2;
        return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &len);
    hash = HexDigest(digest, len);
    return true;
}

namespace {

// The hashing worker is as far ahead of the upload worker as it may be:
// the device's hashed rows waiting to be sent hold the look-ahead's bytes.
bool hashedFarEnough(DBHelper& db, const std::string& deviceId, std::int64_t aheadBytes) {
    return db.countHashedUploads(deviceId) > 0 && db.hashedUploadBytes(deviceId) >= aheadBytes;
}

}  // namespace

namespace {

enum class HashOutcome {
    Left,                // nothing stored: gone, failed, changed or paused
    Stored,              // hashed and the first row waiting to be sent
    StoredBehindOthers,  // hashed behind rows already waiting to be sent
};

// Hashes one waiting (or interrupted) row and stores its hash with status 1.
HashOutcome hashRow(ProcessHelper& ph, const DeviceArgJob& job, const UploadFileInfo& row) {
    DBHelper& db = DBHelper::getInstance();
    if (!FileExists(row.localPath)) {
        dropVanishedUploadRow(job.deviceId, job.argument, row.fileId, row.localPath);
        return HashOutcome::Left;
    }
    const std::int64_t modifyTime = GetFileModifyTime(row.localPath);
    if (modifyTime == 0) {
        db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED,
                               WideToUtf8(L"无法访问文件" + GetLastFileErrorText()));
        return HashOutcome::Left;
    }
    if (modifyTime == row.fileLastModifyTimestamp && !row.fileHash.empty()) {
        // Hashed before (a row set waiting again): only as it was read. The
        // upload worker may have taken it meanwhile (its attempt would no
        // longer count) or the user paused it.
        if (!db.claimUploadFile(job.deviceId, row.fileId, row.transferStatus, TRANSFER_STATUS_HASHED))
            return HashOutcome::Left;
        sendRowNotice(1, job.deviceId, row.fileId, TRANSFER_STATUS_HASHED, row.fileBytes, 0);
        return HashOutcome::Stored;
    }
    if (ph.isTaskObsolete(job.queueId)) {
        const int stored = db.getUploadFileStatus(job.deviceId, row.fileId);
        if (stored != TRANSFER_STATUS_WAITING && stored != TRANSFER_STATUS_HASHING) return HashOutcome::Left;
    }
    // The row is taken only as it was read: another worker may have it by
    // now, or the row was paused or removed.
    if (!db.claimUploadFile(job.deviceId, row.fileId, row.transferStatus, TRANSFER_STATUS_HASHING))
        return HashOutcome::Left;
    db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_HASHING, std::string());
    if (db.getUploadFileStatus(job.deviceId, row.fileId) != TRANSFER_STATUS_HASHING) return HashOutcome::Left;
    const std::int64_t size = regularFileSize(row.localPath);
    if (size != row.fileBytes) {
        db.setUploadFileHashResult(job.deviceId, row.fileId, std::string(), 0, size);
        db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_WAITING, std::string());
        return HashOutcome::Left;
    }
    std::string hash;
    int error = 0;
    if (!ph.calcFileHash(job, row.localPath, row.fileId, row.fileBytes, hash, error, false)) {
        db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED,
                               WideToUtf8(L"文件无法访问" + GetLastFileErrorText()));
        return HashOutcome::Left;
    }
    if (hash.empty()) return HashOutcome::Left;  // no longer wanted
    const int hashed = db.countHashedUploads(job.deviceId);
    // The record is that of the version read: its time from before the
    // read, its size the bytes hashed (a later change then shows).
    if (db.setUploadFileHashResult(job.deviceId, row.fileId, hash, modifyTime, row.fileBytes) &&
        db.getUploadFileStatus(job.deviceId, row.fileId) == TRANSFER_STATUS_HASHED)
        sendRowNotice(1, job.deviceId, row.fileId, TRANSFER_STATUS_HASHED, row.fileBytes, 0);
    // With rows already waiting in status 1 the upload worker is busy and
    // finds this one.
    return hashed == 0 ? HashOutcome::Stored : HashOutcome::StoredBehindOthers;
}

}  // namespace

void ProcessHelper::calcFileMain(DeviceArgJob& job) {
    DBHelper& db = DBHelper::getInstance();
    const bool pc = IsPcHostedDevice(job.deviceId);
    for (;;) {
        // Far enough ahead: the upload worker wakes this worker again when
        // it takes the next hashed row.
        if (!pc && hashedFarEnough(db, job.deviceId, transfers_.hashAheadBytes())) return;
        UploadFileInfo row;
        // Nothing left to hash. The automatic re-upload is armed by the
        // upload worker, which this worker wakes for every row it stores or
        // gives up, once that worker runs dry: armed here, while rows are
        // still tried, its wait would run out in the middle of their attempts
        // and set failed rows waiting again at once.
        if (!db.getNextUploadFile(job.deviceId, TRANSFER_STATUS_HASHING, &row) &&
            !db.getNextUploadFile(job.deviceId, TRANSFER_STATUS_WAITING, &row))
            return;
        if (const TransferState::HashRowRead seen = transfers_.hashRowRead()) seen(job.deviceId, row.fileId);
        if (pc) {
            // Sent without a hash, but the size and time of the version it
            // is taken as are recorded all the same: a change shows. The row
            // is taken only as it was read (the upload worker may have it,
            // or the user paused it); a pause meanwhile stays.
            if (db.claimUploadFile(job.deviceId, row.fileId, row.transferStatus, TRANSFER_STATUS_HASHING)) {
                const LocalFileVersion version = ReadLocalFileVersion(row.localPath);
                db.setUploadFileHashResult(job.deviceId, row.fileId, std::string(), version.modifyTime, version.size);
                if (db.getUploadFileStatus(job.deviceId, row.fileId) == TRANSFER_STATUS_HASHED)
                    sendRowNotice(1, job.deviceId, row.fileId, TRANSFER_STATUS_HASHED, version.size, 0);
            }
            startUploadFile(job.deviceId);
            DebugOutput("======= " + WideToUtf8(row.localPath) + "\n");
            continue;
        }
        // The upload worker waits for the first row of the queue to be
        // hashed: whatever becomes of a row here, it is woken again.
        if (hashRow(*this, job, row) != HashOutcome::StoredBehindOthers) startUploadFile(job.deviceId);
    }
}

