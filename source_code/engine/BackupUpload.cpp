// The per-task backup workers. The hashing worker hashes the device's
// waiting backup rows of every task in batches of 200. The upload worker
// keeps the PC awake while there is backup work and hands the rows to the
// device's one upload worker, which serves backup rows first: a row is then
// sent by exactly one worker (the device's upload worker takes rows without
// claiming them, so a second sender beside it would send rows twice).
//
// Status moves of the hashing worker are claims (from the status it read to
// the next), so a row taken by another worker meanwhile is left to it.

#include <chrono>
#include <ctime>
#include <set>

#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/TransferShared.h"
#include "store/DBHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"

using namespace transfer_detail;

namespace {

constexpr auto kUnreadablePause = std::chrono::milliseconds(500);

// Moves a row and tells the transfer list; false when the row was not in
// `from` any more.
bool moveRow(DBHelper& db, const std::string& deviceId, std::int64_t fileId, int from, int to,
             const std::string& text = std::string()) {
    if (!db.claimUploadFile(deviceId, fileId, from, to)) return false;
    db.setUploadFileStatus(deviceId, fileId, to, text);
    return true;
}

}  // namespace

void ProcessHelper::backupCalcFileMain(DeviceArgJob& job) {
    if (IsPcHostedDevice(job.deviceId)) return;
    DBHelper& db = DBHelper::getInstance();
    // Rows whose file could not be read in this run stay waiting at the end
    // of the queue; a later wake-up tries them again, this run does not.
    std::set<std::int64_t> unreadable;
    bool hashedAny = false;
    for (;;) {
        std::vector<UploadFileInfo> batch;
        db.getBackupFilesByStatus(job.deviceId, TRANSFER_STATUS_WAITING, &batch, false);
        bool progress = false;
        for (const UploadFileInfo& row : batch) {
            if (unreadable.count(row.fileId)) continue;
            progress = true;
            if (!FileExists(row.localPath)) {
                dropVanishedUploadRow(job.deviceId, job.argument, row.fileId, row.localPath);
                continue;
            }
            if (GetFileModifyTime(row.localPath) == 0) {
                unreadable.insert(row.fileId);
                db.deferUploadFile(job.deviceId, row.fileId);
                if (!engine().sleepUnlessStopped(job.queueId, kUnreadablePause)) return;
                continue;
            }
            if (!moveRow(db, job.deviceId, row.fileId, TRANSFER_STATUS_WAITING, TRANSFER_STATUS_HASHING)) continue;
            const std::int64_t size = regularFileSize(row.localPath);
            if (size != row.fileBytes) {
                // Grew or shrank since it was queued: new size, hashed later.
                db.setUploadFileHashResult(job.deviceId, row.fileId, std::string(), 0, size);
                moveRow(db, job.deviceId, row.fileId, TRANSFER_STATUS_HASHING, TRANSFER_STATUS_WAITING);
                continue;
            }
            // A hash is kept only while the file is the version it was taken
            // of; otherwise it is taken again.
            if (row.fileHash.empty() ||
                !ReadLocalFileVersion(row.localPath).matchesRecord(row.fileBytes, row.fileVersion)) {
                std::string hash;
                LocalFileVersion version;
                const VersionHash hashed =
                    HashFileVersion(*this, job, row.localPath, row.fileId, row.fileBytes, true, hash, version);
                if (hashed == VersionHash::Changed) {
                    // Written to before or while it was read: hashed again
                    // once it settles (not again in this run), never failed
                    // for it here.
                    unreadable.insert(row.fileId);
                    db.requeueChangedUploadFile(job.deviceId, row.fileId, regularFileSize(row.localPath));
                    continue;
                }
                if (hashed != VersionHash::Hashed) {
                    moveRow(db, job.deviceId, row.fileId, TRANSFER_STATUS_HASHING, TRANSFER_STATUS_FAILED,
                            WideToUtf8(L"文件无法访问" + GetLastFileErrorText()));
                    continue;
                }
                db.setUploadFileHash(job.deviceId, row.fileId, hash, version.modifyTime, version.size, version.key());
            }
            if (moveRow(db, job.deviceId, row.fileId, TRANSFER_STATUS_HASHING, TRANSFER_STATUS_HASHED))
                hashedAny = true;
        }
        if (!progress) break;
    }
    if (hashedAny) startUploadFile(job.deviceId);
}

void ProcessHelper::backupUploadFileMain(DeviceArgJob& job) {
    DBHelper& db = DBHelper::getInstance();
    std::vector<UploadFileInfo> batch;
    db.getBackupFilesByStatus(job.deviceId, TRANSFER_STATUS_HASHED, &batch, true);
    if (batch.empty()) return;
    WriteDoTask(std::to_wstring(static_cast<long long>(std::time(nullptr))));
    for (const UploadFileInfo& row : batch)
        if (!FileExists(row.localPath)) dropVanishedUploadRow(job.deviceId, job.argument, row.fileId, row.localPath);
    // Paused uploads of this device stay paused.
    if (transfers_.stopMarker().uploadsStoppedFor(job.deviceId)) return;
    startUploadFile(job.deviceId);
}
