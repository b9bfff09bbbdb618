// Upload hashing: the MD5 of each waiting upload row's file, so that the
// device can take a file it already holds by its hash.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

bool ProcessHelper::calcFileHash(const DeviceArgJob& job, const std::wstring& localPath, std::int64_t fileId,
                                 std::int64_t expectedSize, std::string& hash, int& error, bool skipCheck) {
    OwnedFile f = openRegularFile(localPath);
    if (!f) {
        error = 1;
        if (errno != 0) SetLastFileError(errno);
        return false;
    }
    sendRowNotice(1, job.deviceId, fileId, TRANSFER_STATUS_HASHING, expectedSize, 0);

    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    std::vector<unsigned char> block(32768);
    std::int64_t count = 0;
    std::size_t n;
    errno = 0;
    while ((n = std::fread(block.data(), 1, block.size(), f.get())) > 0) {
        EVP_DigestUpdate(ctx, block.data(), n);
        count += static_cast<std::int64_t>(n);
    }
    // The disk failed to give the bytes: that is the row's error, not a
    // change of the file.
    if (std::ferror(f.get())) {
        const int readError = errno != 0 ? errno : EIO;
        EVP_MD_CTX_free(ctx);
        SetLastFileError(readError);
        error = 3;
        sendRowNotice(1, job.deviceId, fileId, TRANSFER_STATUS_PAUSED, expectedSize, 0);
        return false;
    }
    sendRowNotice(1, job.deviceId, fileId,
                  count == expectedSize ? TRANSFER_STATUS_TRANSFERRING : TRANSFER_STATUS_PAUSED, expectedSize, 0);

    bool wanted = true;
    if (!skipCheck) {
        // A row paused or removed while it was read is given up, also when
        // its own queue has no newer wake-up (a pause wakes other queues).
        const int stored = DBHelper::getInstance().getUploadFileStatus(job.deviceId, fileId);
        wanted = !isFileTaskChanged(job.queueId, TRANSFER_STATUS_HASHING, job.deviceId, fileId, false) &&
                 stored == TRANSFER_STATUS_HASHING;
    }
    if (!wanted) {
        EVP_MD_CTX_free(ctx);
        return true;
    }
    if (count != expectedSize) {
        EVP_MD_CTX_free(ctx);
        error = 2;
        return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    EVP_MD_CTX_free(ctx);
    std::string out = HexDigest(digest, len);
    hash = out;
    return true;
}

void ProcessHelper::calcFileMain(DeviceArgJob& job) {
    DBHelper& db = DBHelper::getInstance();
    const bool pc = IsPcHostedDevice(job.deviceId);
    for (;;) {
        UploadFileInfo row;
        if (!db.getNextUploadFile(job.deviceId, TRANSFER_STATUS_HASHING, &row) &&
            !db.getNextUploadFile(job.deviceId, TRANSFER_STATUS_WAITING, &row)) {
            startAutoReupload(job.deviceId);
            return;
        }
        if (pc) {
            // Sent without a hash, but the size and time of the version it
            // is taken as are recorded all the same: a change shows.
            const LocalFileVersion version = ReadLocalFileVersion(row.localPath);
            db.setUploadFileHashResult(job.deviceId, row.fileId, std::string(), version.modifyTime, version.size);
            db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_HASHED, std::string());
            startUploadFile(job.deviceId);
            DebugOutput("======= " + WideToUtf8(row.localPath) + "\n");
            continue;
        }
        if (!FileExists(row.localPath)) {
            dropVanishedUploadRow(job.deviceId, job.argument, row.fileId, row.localPath);
            continue;
        }
        const std::int64_t modifyTime = GetFileModifyTime(row.localPath);
        if (modifyTime == 0) {
            db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED,
                                   WideToUtf8(L"无法访问文件" + GetLastFileErrorText()));
            continue;
        }
        if (modifyTime == row.fileLastModifyTimestamp && !row.fileHash.empty()) {
            db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_HASHED, std::string());
            startUploadFile(job.deviceId);
            continue;
        }
        if (isTaskObsolete(job.queueId)) {
            const int stored = db.getUploadFileStatus(job.deviceId, row.fileId);
            if (stored != TRANSFER_STATUS_WAITING && stored != TRANSFER_STATUS_HASHING) continue;
        }
        // The row is taken only as it was read: the upload worker hashes a
        // row it finds unhashed itself and may be checking or sending it by
        // now, or the row was paused or removed.
        if (!db.claimUploadFile(job.deviceId, row.fileId, row.transferStatus, TRANSFER_STATUS_HASHING)) continue;
        db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_HASHING, std::string());
        if (db.getUploadFileStatus(job.deviceId, row.fileId) != TRANSFER_STATUS_HASHING) continue;  // paused
        const std::int64_t size = regularFileSize(row.localPath);
        if (size != row.fileBytes) {
            db.setUploadFileHashResult(job.deviceId, row.fileId, std::string(), 0, size);
            db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_WAITING, std::string());
            continue;
        }
        std::string hash;
        int error = 0;
        if (!calcFileHash(job, row.localPath, row.fileId, row.fileBytes, hash, error, false)) {
            db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED,
                                   WideToUtf8(L"文件无法访问" + GetLastFileErrorText()));
            continue;
        }
        if (hash.empty()) continue;  // no longer wanted
        const int hashed = db.countHashedUploads(job.deviceId);
        // The record is that of the version read: its time from before the
        // read, its size the bytes hashed (a later change then shows).
        if (db.setUploadFileHashResult(job.deviceId, row.fileId, hash, modifyTime, row.fileBytes) &&
            db.getUploadFileStatus(job.deviceId, row.fileId) == TRANSFER_STATUS_HASHED)
            sendRowNotice(1, job.deviceId, row.fileId, TRANSFER_STATUS_HASHED, row.fileBytes, 0);
        if (hashed == 0) startUploadFile(job.deviceId);
    }
}
