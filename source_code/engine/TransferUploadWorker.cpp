// Upload worker: instant check by hash, then the data from the device's
// offset; a failing row is tried five times in a row before it fails. And the
// automatic re-upload of failed rows five minutes after the workers ran dry.

#include <chrono>
#include "engine/ResultKinds.h"
#include <optional>
#include <thread>

#include "engine/Backup.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "engine/TransferShared.h"
#include "store/DBHelper.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

using namespace transfer_detail;

namespace {

constexpr int kAttempts = 5;

bool servedUploadStatus(int s) {
    return s == TRANSFER_STATUS_HASHED || s == TRANSFER_STATUS_TRANSFERRING || s == TRANSFER_STATUS_CHECKING ||
           s == TRANSFER_STATUS_WAITING;
}

enum class RecordCheck { Current, Changed, Failed, LeftToHashing };

// A row is sent only as the version of its file that it recorded (on a
// hardware device: the version hashed), told by its size, times and
// identity. A waiting row without a record is the hashing worker's (it
// hashes the rows in their queue order, ahead of the sending); any other
// row without one is hashed or measured here. A file changed since its
// record (or while it was hashed) gives Changed, an unreadable one fails
// the row. On Current, `row` and `version` describe the version to send.
RecordCheck bringRecordUpToDate(ProcessHelper& ph, DBHelper& db, const DeviceArgJob& job, bool pc,
                                UploadFileInfo& row, LocalFileVersion& version) {
    const bool recorded = !row.fileVersion.empty() && (pc || !row.fileHash.empty());
    if (recorded) {
        version = ReadLocalFileVersion(row.localPath);
        return version.matchesRecord(row.fileBytes, row.fileVersion) ? RecordCheck::Current : RecordCheck::Changed;
    }
    // Also on a PC-hosted device, where the hashing worker only records the
    // file's size and times: recorded here as well, the hashing worker's
    // later record set the row back from its check to hashed, and it was
    // checked twice.
    if (row.transferStatus == TRANSFER_STATUS_WAITING) return RecordCheck::LeftToHashing;
    if (pc) {
        version = ReadSettledFileVersion(row.localPath);
        db.setUploadFileHashResult(job.deviceId, row.fileId, std::string(), version.modifyTime, version.size,
                                   version.key());
    } else {
        db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_HASHING, std::string());
        std::string hash;
        const std::int64_t size = regularFileSize(row.localPath);
        switch (HashFileVersion(ph, job, row.localPath, row.fileId, size, true, hash, version)) {
            case VersionHash::Failed:
                db.setUploadFileStatus(job.deviceId, row.fileId, TRANSFER_STATUS_FAILED,
                                       WideToUtf8(L"文件无法访问" + GetLastFileErrorText()));
                return RecordCheck::Failed;
            case VersionHash::Changed:
            case VersionHash::NotWanted:
                return RecordCheck::Changed;
            case VersionHash::Hashed:
                break;
        }
        db.setUploadFileHashResult(job.deviceId, row.fileId, hash, version.modifyTime, version.size, version.key());
        row.fileHash = hash;
    }
    row.fileBytes = version.size;
    row.fileLastModifyTimestamp = version.modifyTime;
    row.fileVersion = version.key();
    return RecordCheck::Current;
}

// The state of one run of the upload worker. The failed attempts of a row
// outlive the run (the engine's UploadFailureCounts), and so does the mark
// of a row whose device keeps another version's bytes (stored with the row).
struct UploadRun {
    bool pc = false;
};

// The next row to serve: transferring, checking, hashed, then waiting, read
// at one moment (the hashing worker moves waiting rows to hashed in their
// queue order: read status by status, a row hashed in between was passed
// over for the waiting row behind it, and the rows went out of order).
bool nextUploadRow(DBHelper& db, const std::string& deviceId, UploadFileInfo& row) {
    return db.getNextUploadFileOf(deviceId,
                                  {TRANSFER_STATUS_TRANSFERRING, TRANSFER_STATUS_CHECKING, TRANSFER_STATUS_HASHED,
                                   TRANSFER_STATUS_WAITING},
                                  &row);
}

// One pass over a row whose record is current: the instant check by hash,
// then the data from the offset the device names. A row paused or removed
// meanwhile is left alone at every step.
class UploadPass {
public:
    UploadPass(ProcessHelper& ph, DBHelper& db, const DeviceArgJob& job, UploadRun& run, UploadFileInfo& row)
        : ph_(ph), db_(db), job_(job), run_(run), row_(row),
          leavesLookAhead_(!run.pc && row.transferStatus == TRANSFER_STATUS_HASHED) {}

    LocalFileVersion& version() { return version_; }

    void run() {
        const std::optional<std::int64_t> offset = checkByHash();
        if (offset) send(*offset);
    }

    // The file changed under the row: the row forgets what it recorded and
    // is hashed and sent again as the new version (no failed attempt).
    void requeueChanged() { RequeueChangedRow(ph_, job_.deviceId, row_.fileId, row_.localPath); }

private:
    bool setStatus(int status, const std::string& text = std::string()) {
        return db_.setUploadFileStatus(job_.deviceId, row_.fileId, status, text);
    }
    bool still(int status) { return db_.getUploadFileStatus(job_.deviceId, row_.fileId) == status; }

    // Counts one failed attempt; the fifth in a row fails the row with
    // `text`, and a retry (automatic or by hand) has five attempts again.
    void countFailure(const std::string& text) {
        UploadFailureCounts& failures = ph_.transfers().uploadFailures();
        if (failures.add(job_.deviceId, row_.fileId) < kAttempts) return;
        failures.forget(job_.deviceId, row_.fileId);
        setStatus(TRANSFER_STATUS_FAILED, text);
    }
    // The device's error text (a refused token was renewed by the request).
    void countFailure(int r, const Json::Value& reply) {
        std::wstring text;
        ph_.getNasErrorText(text, r, reply);
        countFailure(WideToUtf8(text));
    }

    // A row ends finished only while its file is still the version that
    // went out; a file changed meanwhile is queued again in its place.
    void finishUnlessChanged() {
        const LocalFileVersion now = ReadLocalFileVersion(row_.localPath);
        if (now.ok && now != version_) {
            requeueChanged();
            return;
        }
        ph_.transfers().uploadFailures().forget(job_.deviceId, row_.fileId);
        if (const TransferState::HashRowRead checked = ph_.transfers().finishChecked())
            checked(job_.deviceId, row_.fileId);
        if (row_.backupId == -1) {
            if (setStatus(TRANSFER_STATUS_FINISHED)) queueAgainIfChanged();
            return;
        }
        std::lock_guard<std::mutex> follow(ph_.backup().folderFollowLock());
        if (movedMeanwhile()) return;
        // Known before the row shows finished: the scan that its finish
        // posts, or the change handler, must not find the row finished and
        // the version unknown, and send the file once more.
        const auto previous =
            backup_detail::RememberBackedUp(job_.deviceId, row_.backupId, row_.localPath, version_.changeTimeNs);
        if (!setStatus(TRANSFER_STATUS_FINISHED)) {
            backup_detail::RestoreBackedUp(job_.deviceId, row_.backupId, row_.localPath, previous);
            return;
        }
        queueAgainIfChanged();
    }

    // The file changed after the check above and before its row showed
    // finished: whoever changed it saw the row unfinished, so its new version
    // is sent too, by a new row (a change seen on the way, a backed-up
    // file's change handler among them, took the row that now finished for
    // the one that would send it).
    void queueAgainIfChanged() {
        const LocalFileVersion now = ReadLocalFileVersion(row_.localPath);
        if (!now.ok || now == version_) return;
        if (row_.backupId == -1) {
            UploadRequest again;
            again.faccId = job_.deviceId;
            again.rootParentLabelId = row_.parentLabelId;
            again.rootParentLocalPath = row_.parentPath;
            again.paths = {row_.localPath};
            db_.addUploadFiles(again, row_.userId);
        } else {
            db_.addBackupUploadFiles(row_.userId, job_.deviceId, row_.backupId, {row_.localPath});
        }
    }

    // A backed-up file's folder renamed while the file was sent: the row
    // followed the folder, but the bytes went to the device folder of the
    // old name, which the device may already have renamed (the send then
    // made the old folder anew). The row is sent again from its new place
    // (by hash when the device holds the bytes there already); no failure
    // is counted.
    bool movedMeanwhile() {
        UploadFileInfo now;
        if (!db_.getUploadFile(job_.deviceId, row_.fileId, &now) || now.localPath == row_.localPath) return false;
        db_.requeueChangedUploadFile(job_.deviceId, row_.fileId, regularFileSize(now.localPath));
        return true;
    }

    // The instant check: the offset to send the data from, or nothing when
    // this pass is over (finished by hash, failed, paused).
    std::optional<std::int64_t> checkByHash() {
        setStatus(TRANSFER_STATUS_CHECKING);
        if (!still(TRANSFER_STATUS_CHECKING)) return std::nullopt;  // paused
        // The row left the hashing worker's look-ahead: it may hash the next
        // file while this one is checked and sent.
        if (leavesLookAhead_) ph_.startCalcFile(job_.deviceId);
        Json::Value reply;
        const int r = ph_.uploadFileByHash(job_, row_, reply);
        // The device took the file by its hash (or holds it by that name):
        // the row ends with it, also when the user paused it meanwhile.
        if (r == HTTP_RESULT_OK || JsonInt(reply, "code", -1) == NAS_CODE_SAME_NAME_EXISTS) {
            finishUnlessChanged();
            return std::nullopt;
        }
        if (!still(TRANSFER_STATUS_CHECKING)) return std::nullopt;
        if (r == UPLOAD_RESULT_FILE_CHANGED) {
            // Changed right before the check: its hash is not this file's.
            requeueChanged();
            return std::nullopt;
        }
        if (r == UPLOAD_RESULT_BAD_NAME) {
            // No retry can help: the device's file system cannot hold the name.
            setStatus(TRANSFER_STATUS_FAILED, WideToUtf8(L"文件名包含设备不支持的字符"));
            return std::nullopt;
        }
        const std::int64_t code = JsonInt(reply, "code", -1);
        std::int64_t offset = row_.transferOffset;
        if (code == NAS_CODE_CONTINUE_AT_OFFSET || code == NAS_CODE_PC_CONTINUE_AT_OFFSET) {
            // The device names where it wants the data to go on; an offset
            // outside the file is a failure, never a success.
            const bool has = reply.isMember("offset");
            offset = JsonInt(reply, "offset", -1);
            // A PC-hosted device keeps received pieces by path alone: an
            // offset it names for a row that has sent nothing of this
            // version yet (or whose mark says the bytes are not its own) is
            // the start of an earlier upload, possibly of another version
            // and size. Those bytes are never completed under the file's
            // name: the row starts anew at its first byte, marked until the
            // device has started anew too (a pause, an exit or a restart
            // keeps the mark).
            if (has && run_.pc && offset > 0 && (row_.resendWhole || row_.transferOffset == 0))
                return startAnew(offset);
            if (!has || offset < 0 || (offset >= row_.fileBytes && offset != 0)) {
                countFailure(WideToUtf8(L"文件已被修改"));
                return std::nullopt;
            }
            if (run_.pc && offset == 0 && row_.resendWhole &&
                db_.setUploadResendWhole(job_.deviceId, row_.fileId, false))
                row_.resendWhole = false;  // the device holds nothing under the path
            db_.setUploadFileOffset(job_.deviceId, row_.fileId, offset, row_.fileBytes);
            return offset;
        }
        if (code == NAS_CODE_PC_SAME_NAME_EXISTS) {
            if (run_.pc && row_.resendWhole) return startAnew(0);
            return offset < 0 || offset > row_.fileBytes ? 0 : offset;
        }
        countFailure(r, reply);
        return std::nullopt;
    }

    // The row is sent from its first byte over the bytes the device keeps of
    // another version (up to `staleEnd`; 0 when not known): the mark is
    // stored first, so that no later pass resumes on those bytes.
    std::optional<std::int64_t> startAnew(std::int64_t staleEnd) {
        if (!row_.resendWhole && !db_.setUploadResendWhole(job_.deviceId, row_.fileId, true)) {
            countFailure(WideToUtf8(L"上传记录无法保存"));
            return std::nullopt;
        }
        row_.resendWhole = true;
        staleEnd_ = staleEnd;
        return 0;
    }

    // The device kept the other version's bytes when the file's first piece
    // went at offset 0: they go with its delete request for the path, and
    // the row is sent from its first byte once the device names offset 0.
    // A device that keeps them even then fails the row (they are never
    // completed under the file's name).
    void dropStaleBytes() {
        setStatus(TRANSFER_STATUS_CHECKING);
        if (!still(TRANSFER_STATUS_CHECKING)) return;
        Json::Value reply;
        ph_.removeUploadTarget(job_, row_, reply);
        if (!still(TRANSFER_STATUS_CHECKING)) return;
        reply = Json::Value();
        const int r = ph_.uploadFileByHash(job_, row_, reply);
        if (!still(TRANSFER_STATUS_CHECKING)) return;
        if (r == UPLOAD_RESULT_FILE_CHANGED) {
            requeueChanged();
            return;
        }
        if (JsonInt(reply, "code", -1) != NAS_CODE_PC_CONTINUE_AT_OFFSET || !reply.isMember("offset")) {
            countFailure(r, reply);
            return;
        }
        if (JsonInt(reply, "offset", -1) != 0) {
            setStatus(TRANSFER_STATUS_FAILED, WideToUtf8(L"设备保留着该文件旧版本未传完的部分，无法从头上传"));
            return;
        }
        // (A mark that stays only makes a later pass start anew.)
        if (db_.setUploadResendWhole(job_.deviceId, row_.fileId, false)) row_.resendWhole = false;
        staleEnd_ = -1;
        db_.setUploadFileOffset(job_.deviceId, row_.fileId, 0, row_.fileBytes);
        send(0);
    }

    // The data from `offset`; then the row is finished, counted as failed,
    // or (read error) failed at once.
    void send(std::int64_t offset) {
        if (ReadLocalFileVersion(row_.localPath) != version_) {
            requeueChanged();
            return;
        }
        setStatus(TRANSFER_STATUS_TRANSFERRING);
        if (!still(TRANSFER_STATUS_TRANSFERRING)) return;
        Json::Value reply;
        const int r = ph_.uploadFile(job_, row_, offset, reply, staleEnd_);
        // The device answered that it holds the whole file: the row ends
        // with it, also when the user paused it while the last bytes were on
        // their way (started again, it would send the file anew).
        const bool whole = r == HTTP_RESULT_OK && reply.isObject() && reply.isMember("code") &&
                           JsonInt(reply, "code", -1) == 0;
        // The engine stopped (a restart, the end of the program) and cut the
        // request: the row stays as it is and goes on at the next start.
        if (!whole && ph_.isTaskStopped(job_.queueId)) return;
        // A row paused or removed while its data went out is left alone.
        if (!whole && !still(TRANSFER_STATUS_TRANSFERRING)) return;
        if (r == HTTP_RESULT_OK)
            finishUnlessChanged();
        else if (r == UPLOAD_RESULT_START_REFUSED)
            dropStaleBytes();
        else if (r == UPLOAD_RESULT_FILE_CHANGED)
            // Changed before its last bytes went out: sent again as the new
            // version.
            requeueChanged();
        else if (r == NAS_CODE_HASH_MISMATCH && ph_.transfers().uploadFailures().takeRehash(job_.deviceId, row_.fileId))
            // The device received the whole file and found other bytes than
            // the hash names: the hash is taken again (once) before the
            // refusal counts as a failed attempt, as the file may have
            // changed in a way its times do not show.
            db_.requeueChangedUploadFile(job_.deviceId, row_.fileId, regularFileSize(row_.localPath));
        else if (r == HTTP_RESULT_LOCAL_READ_ERROR)
            // No retry reads what the disk failed to give: the row ends
            // with the disk's error.
            setStatus(TRANSFER_STATUS_FAILED, WideToUtf8(L"文件无法访问" + GetLastFileErrorText()));
        else
            countFailure(r, reply);
    }

    ProcessHelper& ph_;
    DBHelper& db_;
    const DeviceArgJob& job_;
    UploadRun& run_;
    UploadFileInfo& row_;
    const bool leavesLookAhead_;  // taken from the hashed rows
    LocalFileVersion version_;
    // >= 0: the file goes from its first byte over another version's bytes
    // the device keeps (ProcessHelper::uploadFile).
    std::int64_t staleEnd_ = -1;
};

}  // namespace

void ProcessHelper::uploadFileMain(DeviceArgJob& job) {
    DBHelper& db = DBHelper::getInstance();
    UploadRun run;
    run.pc = IsPcHostedDevice(job.deviceId);
    for (;;) {
        UploadFileInfo row;
        if (!nextUploadRow(db, job.deviceId, row)) {
            startAutoReupload(job.deviceId);
            return;
        }
        if (isTaskObsolete(job.queueId) && !servedUploadStatus(db.getUploadFileStatus(job.deviceId, row.fileId)))
            continue;
        if (!FileExists(row.localPath)) {
            dropVanishedUploadRow(job.deviceId, job.argument, row.fileId, row.localPath);
            continue;
        }
        UploadPass pass(*this, db, job, run, row);
        switch (bringRecordUpToDate(*this, db, job, run.pc, row, pass.version())) {
            case RecordCheck::Failed:
                continue;
            case RecordCheck::Changed:
                pass.requeueChanged();
                continue;
            case RecordCheck::LeftToHashing:
                // The first row to send is not hashed yet: the hashing worker
                // hashes it next and wakes this worker (rows are sent in
                // their queue order).
                startCalcFile(job.deviceId);
                return;
            case RecordCheck::Current:
                break;
        }
        pass.run();
        if (isTaskStopped(job.queueId)) return;
    }
}

void ProcessHelper::autoReuploadMain(DeviceQueueJob& job) {
    // The wait counts from the last time the upload worker ran dry: a wake-up
    // posted by an earlier run of it must not end the wait while rows are
    // still tried.
    for (;;) {
        const auto due =
            transfers_.uploadsDryAt(job.deviceId) + std::chrono::milliseconds(transfers_.autoReuploadWaitMs());
        const auto now = std::chrono::steady_clock::now();
        if (now >= due) break;
        if (!engine().sleepUnlessStopped(job.queueId,
                                         std::chrono::ceil<std::chrono::milliseconds>(due - now)))
            return;
    }
    // The upload worker is at work again: it arms a new wait when it runs dry.
    if (engine().isQueueBusy(registerTaskQueue(job.deviceId + QueueSuffix::UPLOAD_FILE, TASK_UPLOAD_FILE))) return;
    // Without failed rows there is nothing to set back: the pipeline is not
    // woken again, so an idle device does not keep a thread waiting forever.
    // A row that fails later arms a new wait when its workers run dry.
    DBHelper& db = DBHelper::getInstance();
    const TransferStatusCounts counts = db.getTransferStatusCounts(job.deviceId);
    auto failed = counts.uploadCounts.find(TRANSFER_STATUS_FAILED);
    if (failed == counts.uploadCounts.end() || failed->second == 0) return;
    send(kReuploadReset, new std::string(job.deviceId));
    db.resetFailedUploads(job.deviceId);
}
