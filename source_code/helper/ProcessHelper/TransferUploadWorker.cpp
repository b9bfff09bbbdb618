// Upload worker: instant check by hash, then the data from the device's
// offset; a failing row is tried five times in a row before it fails. And the
// automatic re-upload of failed rows five minutes after the workers ran dry.

#include <chrono>
#include <set>
#include <thread>

#include "helper/ProcessHelper/Backup.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/TransferRecords.h"
#include "helper/ProcessHelper/TransferShared.h"
#include "helper/dbhelper/DBHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

using namespace transfer_detail;

namespace {

constexpr int kAttempts = 5;

bool servedUploadStatus(int s) {
    return s == TRANSFER_STATUS_HASHED || s == TRANSFER_STATUS_TRANSFERRING || s == TRANSFER_STATUS_CHECKING ||
           s == TRANSFER_STATUS_WAITING;
}

enum class RecordCheck { Current, Changed, Failed };

// A row is sent only as the version of its file that it recorded (on a
// hardware device: the version hashed). A row without a record is hashed or
// measured here; a file changed since its record (or while it was hashed)
// gives Changed, an unreadable one fails the row. On Current, `row` and
// `version` describe the version to send.
RecordCheck bringRecordUpToDate(ProcessHelper& ph, DBHelper& db, const DeviceArgJob& job, bool pc,
                                UploadFileInfo& row, LocalFileVersion& version) {
    version = ReadLocalFileVersion(row.localPath);
    const bool recorded = row.fileLastModifyTimestamp != 0 && (pc || !row.fileHash.empty());
    if (recorded) return version.matchesRecord(row.fileBytes, row.fileLastModifyTimestamp) ? RecordCheck::Current
                                                                                           : RecordCheck::Changed;
    if (pc) {
        db.setUploadFileHashResult(job.deviceId, row.fileId, std::string(), version.modifyTime, version.size);
    } else {
        db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_HASHING, std::string());
        std::string hash;
        int error = 0;
        const bool hashed = ph.calcFileHash(job, row.localPath, row.fileId, version.size, hash, error, true);
        if (!hashed && error != 2) {
            db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED,
                                   WideToUtf8(L"文件无法访问" + GetLastFileErrorText()));
            return RecordCheck::Failed;
        }
        if (!hashed || ReadLocalFileVersion(row.localPath) != version) return RecordCheck::Changed;
        db.setUploadFileHashResult(job.deviceId, row.fileId, hash, version.modifyTime, version.size);
        row.fileHash = hash;
    }
    row.fileBytes = version.size;
    row.fileLastModifyTimestamp = version.modifyTime;
    return RecordCheck::Current;
}

}  // namespace

void ProcessHelper::uploadFileMain(DeviceArgJob& job) {
    DBHelper& db = DBHelper::getInstance();
    const bool pc = IsPcHostedDevice(job.deviceId);
    std::int64_t lastRow = -1;
    int failures = 0;
    std::set<std::int64_t> foreignStart;  // rows resumed on bytes they did not send
    static const int order[] = {TRANSFER_STATUS_TRANSFERRING, TRANSFER_STATUS_CHECKING, TRANSFER_STATUS_HASHED,
                                TRANSFER_STATUS_WAITING};
    for (;;) {
        UploadFileInfo row;
        bool found = false;
        for (int s : order)
            if ((found = db.getNextUploadFile(job.deviceId, s, &row))) break;
        if (!found) {
            startAutoReupload(job.deviceId);
            return;
        }
        if (row.fileId != lastRow) {
            lastRow = row.fileId;
            failures = 0;
        }
        // Counts one failed attempt; the fifth fails the row with `text`.
        auto countFailure = [&](const std::string& text) {
            if (failures++ >= kAttempts - 1)
                db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED, text);
        };
        // A refused token was renewed by the request itself.
        auto errorText = [&](int r, const Json::Value& reply) {
            std::wstring text;
            getNasErrorText(text, r, reply);
            return WideToUtf8(text);
        };

        if (isTaskObsolete(job.queueId) && !servedUploadStatus(db.getUploadFileStatus(job.deviceId, row.fileId)))
            continue;
        if (!FileExists(row.localPath)) {
            dropVanishedUploadRow(job.deviceId, job.argument, row.fileId, row.localPath);
            continue;
        }
        // The file changed under the row: the row forgets what it recorded
        // and is hashed and sent again as the new version. A file that keeps
        // changing fails like a row that failed five times in a row (and is
        // tried again later).
        auto requeueChanged = [&] {
            db.requeueChangedUploadFile(job.deviceId, row.fileId, regularFileSize(row.localPath));
            if (failures++ >= kAttempts - 1)
                db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED, WideToUtf8(L"文件已被修改"));
        };
        LocalFileVersion version;
        const RecordCheck check = bringRecordUpToDate(*this, db, job, pc, row, version);
        if (check == RecordCheck::Failed) continue;
        if (check == RecordCheck::Changed) {
            requeueChanged();
            continue;
        }
        // A row ends finished only while its file is still the version that
        // went out; a file changed meanwhile is queued again in its place.
        auto finishUnlessChanged = [&] {
            const LocalFileVersion now = ReadLocalFileVersion(row.localPath);
            if (now.ok && now != version) {
                requeueChanged();
                return;
            }
            if (row.backupId == -1) {
                db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FINISHED, std::string());
                return;
            }
            // Known before the row shows finished: the scan that its finish
            // posts, or the change handler, must not find the row finished
            // and the version unknown, and send the file once more.
            const auto previous =
                backup_detail::RememberBackedUp(job.deviceId, row.backupId, row.localPath, version.changeTimeNs);
            if (!db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FINISHED, std::string()))
                backup_detail::RestoreBackedUp(job.deviceId, row.backupId, row.localPath, previous);
        };

        db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_CHECKING, std::string());
        if (db.getUploadFileStatus(job.deviceId, row.fileId) != TRANSFER_STATUS_CHECKING) continue;  // paused
        Json::Value reply;
        const int r = uploadFileByHash(row.userId, job.queueId, job, row.localPath, row.parentPath,
                                       row.parentLabelId, row.fileHash, row.fileBytes, row.backupId, row.nasPath,
                                       reply);
        if (db.getUploadFileStatus(job.deviceId, row.fileId) != TRANSFER_STATUS_CHECKING) continue;

        if (r == UPLOAD_RESULT_BAD_NAME) {
            // No retry can help: the device's file system cannot hold the name.
            db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED,
                                   WideToUtf8(L"文件名包含设备不支持的字符"));
            continue;
        }
        const std::int64_t code = JsonInt(reply, "code", -1);
        std::int64_t offset = row.transferOffset;
        if (r == HTTP_RESULT_OK || code == NAS_CODE_SAME_NAME_EXISTS) {
            finishUnlessChanged();
            continue;
        } else if (code == NAS_CODE_CONTINUE_AT_OFFSET || code == NAS_CODE_PC_CONTINUE_AT_OFFSET) {
            // The device names where it wants the data to go on; an offset
            // outside the file is a failure, never a success.
            const bool has = reply.isMember("offset");
            offset = JsonInt(reply, "offset", -1);
            if (!has || offset < 0 || (offset >= row.fileBytes && offset != 0)) {
                countFailure(WideToUtf8(L"文件已被修改"));
                continue;
            }
            // A PC-hosted device keeps received pieces by path alone: an
            // offset it names for a row that has sent nothing yet is the
            // start of an earlier upload, possibly of another version. Those
            // bytes are completed, then the row is sent again whole.
            if (pc && offset > 0 && row.transferOffset == 0) foreignStart.insert(row.fileId);
            db.setUploadFileOffset(job.deviceId, row.fileId, offset, row.fileBytes);
        } else if (code == NAS_CODE_PC_SAME_NAME_EXISTS) {
            if (offset < 0 || offset > row.fileBytes) offset = 0;
        } else {
            countFailure(errorText(r, reply));
            continue;
        }

        if (ReadLocalFileVersion(row.localPath) != version) {
            requeueChanged();
            continue;
        }
        db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_TRANSFERRING, std::string());
        if (db.getUploadFileStatus(job.deviceId, row.fileId) != TRANSFER_STATUS_TRANSFERRING) continue;
        Json::Value reply2;
        const int r2 = uploadFile(row.userId, job.queueId, job, row.fileId, row.localPath, row.parentPath,
                                  row.parentLabelId, row.fileHash, offset, row.fileBytes, row.backupId, row.nasPath,
                                  reply2);
        // The engine stopped (a restart, the end of the program) and cut the
        // request: the row stays as it is and goes on at the next start.
        if (isTaskStopped(job.queueId)) return;
        // A row paused or removed while its data went out is left alone.
        if (db.getUploadFileStatus(job.deviceId, row.fileId) != TRANSFER_STATUS_TRANSFERRING) continue;
        if (r2 == HTTP_RESULT_OK && foreignStart.erase(row.fileId))
            db.requeueChangedUploadFile(job.deviceId, row.fileId, version.size);
        else if (r2 == HTTP_RESULT_OK)
            finishUnlessChanged();
        else if (r2 == HTTP_RESULT_LOCAL_READ_ERROR)
            // No retry reads what the disk failed to give: the row ends
            // with the disk's error.
            db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED,
                                   WideToUtf8(L"文件无法访问" + GetLastFileErrorText()));
        else
            countFailure(errorText(r2, reply2));
    }
}

void ProcessHelper::autoReuploadMain(DeviceQueueJob& job) {
    if (!engine().sleepUnlessStopped(job.queueId, std::chrono::milliseconds(transfers_.autoReuploadWaitMs()))) return;
    // Without failed rows there is nothing to set back: the pipeline is not
    // woken again, so an idle device does not keep a thread waiting forever.
    // A row that fails later arms a new wait when its workers run dry.
    DBHelper& db = DBHelper::getInstance();
    const TransferStatusCounts counts = db.getTransferStatusCounts(job.deviceId);
    auto failed = counts.uploadCounts.find(TRANSFER_STATUS_FAILED);
    if (failed == counts.uploadCounts.end() || failed->second == 0) return;
    sendTaskResult(TASK_AUTO_REUPLOAD, new std::string(job.deviceId));
    db.resetFailedUploads(job.deviceId);
}
