// Upload hashing: the MD5 of each waiting upload row's file, so that the
// device can take a file it already holds by its hash.

#include <fcntl.h>
#include "engine/ResultKinds.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include "engine/EngineRoutes.h"
#include "results/DebugOutput.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/TransferShared.h"
#include "store/DBHelper.h"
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
    v.modifyTimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    v.changeTimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    v.device = static_cast<std::uint64_t>(st.st_dev);
    v.inode = static_cast<std::uint64_t>(st.st_ino);
    return v;
}

std::string LocalFileVersion::key() const {
    if (!ok) return std::string();
    return std::to_string(modifyTimeNs) + ":" + std::to_string(changeTimeNs) + ":" + std::to_string(device) + ":" +
           std::to_string(inode);
}

LocalFileVersion ReadSettledFileVersion(const std::wstring& path) {
    // A file system stamps a change with its coarse clock (or, once its
    // times were read, with a finer and later time): while that clock has
    // not passed the file's last change, a write now could give the file
    // the very same change time (the last-write time can be set at will, the
    // change time cannot).
    auto coarseNowNs = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    };
    LocalFileVersion v = ReadLocalFileVersion(path);
    for (int waits = 0; v.ok && waits < 100 && v.changeTimeNs >= coarseNowNs(); ++waits) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        v = ReadLocalFileVersion(path);
    }
    return v;
}

VersionHash HashFileVersion(ProcessHelper& ph, const DeviceArgJob& job, const std::wstring& path,
                            std::int64_t fileId, std::int64_t expectedSize, bool skipCheck, std::string& hash,
                            LocalFileVersion& version) {
    version = ReadSettledFileVersion(path);
    if (version.ok && version.size != expectedSize) return VersionHash::Changed;
    int error = 0;
    std::string digest;
    if (!ph.calcFileHash(job, path, fileId, expectedSize, digest, error, skipCheck))
        return error == 2 ? VersionHash::Changed : VersionHash::Failed;
    if (digest.empty()) return VersionHash::NotWanted;
    // The bytes read are those of one version only when the file is still
    // the one seen before the read: a rewrite in place (same size, same
    // second) during the read shows in its times.
    if (!version.ok || ReadLocalFileVersion(path) != version) return VersionHash::Changed;
    hash = digest;
    return VersionHash::Hashed;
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
    ProcessHelper::getInstance().send(kFileTaskChanged, MakeFileTaskUpdate(kind, deviceId, fileId, status, bytes, offset));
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
    ProcessHelper::getInstance().postFifo(kDeleteFileTasks, job);
}

void RequeueChangedRow(ProcessHelper& ph, const std::string& deviceId, std::int64_t fileId,
                       const std::wstring& path) {
    DBHelper& db = DBHelper::getInstance();
    UploadFailureCounts& counts = ph.transfers().uploadFailures();
    // A backed-up file that a program keeps writing is waited for, never
    // failed for it: the backup sends it once it holds still.
    UploadFileInfo row;
    const bool backedUp = db.getUploadFile(deviceId, fileId, &row) && row.backupId != -1;
    if (!backedUp && counts.addChange(deviceId, fileId) >= kChangesInARow) {
        counts.forget(deviceId, fileId);
        db.requeueChangedUploadFile(deviceId, fileId, regularFileSize(path));
        db.setUploadFileStatus(deviceId, fileId, TRANSFER_STATUS_FAILED, WideToUtf8(L"文件已被修改"));
        return;
    }
    db.requeueChangedUploadFile(deviceId, fileId, regularFileSize(path));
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
    // A row paused while its last bytes were read is told so, never that
    // it is on its way.
    const bool paused =
        DBHelper::getInstance().getUploadFileStatus(job.deviceId, fileId) == TRANSFER_STATUS_PAUSED;
    sendRowNotice(1, job.deviceId, fileId,
                  count == expectedSize && !dropped && !paused ? TRANSFER_STATUS_TRANSFERRING : TRANSFER_STATUS_PAUSED,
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
    if (!row.fileHash.empty() && ReadLocalFileVersion(row.localPath).matchesRecord(row.fileBytes, row.fileVersion)) {
        // Hashed before (a row set waiting again), and the file is still the
        // version that was hashed: only as it was read. The upload worker
        // may have taken it meanwhile (its attempt would no longer count) or
        // the user paused it.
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
    LocalFileVersion version;
    switch (HashFileVersion(ph, job, row.localPath, row.fileId, row.fileBytes, false, hash, version)) {
        case VersionHash::Failed:
            db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED,
                                   WideToUtf8(L"文件无法访问" + GetLastFileErrorText()));
            return HashOutcome::Left;
        case VersionHash::NotWanted:
            return HashOutcome::Left;
        case VersionHash::Changed:
            // Written to before or while it was read: what was read is no
            // one version of it. Hashed again on a later pass.
            RequeueChangedRow(ph, job.deviceId, row.fileId, row.localPath);
            return HashOutcome::Left;
        case VersionHash::Hashed:
            break;
    }
    const int hashed = db.countHashedUploads(job.deviceId);
    // The record is that of the version read: its times and identity from
    // before the read, which the file still had after it (a later change
    // then shows).
    if (db.setUploadFileHashResult(job.deviceId, row.fileId, hash, version.modifyTime, version.size, version.key()) &&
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
        if (!db.getNextUploadFileOf(job.deviceId, {TRANSFER_STATUS_HASHING, TRANSFER_STATUS_WAITING}, &row)) return;
        if (const TransferState::HashRowRead seen = transfers_.hashRowRead()) seen(job.deviceId, row.fileId);
        if (pc) {
            // Sent without a hash, but the size and time of the version it
            // is taken as are recorded all the same: a change shows. The row
            // is taken only as it was read (the upload worker may have it,
            // or the user paused it); a pause meanwhile stays.
            if (db.claimUploadFile(job.deviceId, row.fileId, row.transferStatus, TRANSFER_STATUS_HASHING)) {
                const LocalFileVersion version = ReadSettledFileVersion(row.localPath);
                db.setUploadFileHashResult(job.deviceId, row.fileId, std::string(), version.modifyTime, version.size,
                                           version.key());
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

