#include "store/StoreInternal.h"
#include "store/StoreResults.h"
#include "store/LocalFileFacts.h"

#include "results/TaskIds.h"
#include "store/StoreServices.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"

#include <algorithm>
#include <optional>

using namespace store_detail;

namespace {

constexpr size_t kUploadGroupSize = 20;
// Groups inserted in one transaction: about a thousand rows first, so that
// the first rows show soon; each further transaction of a long list takes
// twice as many, up to ten thousand rows (each commit waits for the disk).
constexpr size_t kFirstGroupsPerTransaction = 50;
constexpr size_t kMostGroupsPerTransaction = 500;

// The device-side folder of a local file under its root folder: the root's
// name followed by the file's sub-folder, with the device's "\" separator.
std::wstring deviceFolderOf(std::wstring root, const std::wstring& file)
{
    while (root.size() > 1 && root.back() == L'/') root.pop_back();
    const std::wstring rootName = GetFileName(root, kLocalPathSep);
    if (rootName.empty()) return std::wstring();
    std::wstring rest = file.size() > root.size() ? file.substr(root.size()) : std::wstring();
    rest = GetParentPath(rest, kLocalPathSep);
    for (wchar_t& c : rest)
        if (c == L'/') c = L'\\';
    return rest.empty() ? rootName : rootName + rest;
}

// The duplicate test's rule for the first stored row of a file: true when
// the file is to be skipped; `exists` tells whether an unfinished row of it
// that holds a record of what it sends was found.
bool skipForStoredRow(int64_t stored, int status, int64_t modifyTime, bool* exists)
{
    if (exists) *exists = true;
    bool result = (stored == modifyTime);
    // No time stored: the row has not been hashed yet. It reads the file as
    // it is then, unless it is already on its way (a row taken as it was, or
    // one of an older version): that row holds no record of what it sends,
    // so the file is queued again.
    if (stored == 0) {
        const bool started = status == TRANSFER_STATUS_HASHED || status == TRANSFER_STATUS_CHECKING ||
                             status == TRANSFER_STATUS_TRANSFERRING;
        if (exists) *exists = started;
        result = !started;
    }
    if (status == TRANSFER_STATUS_FINISHED) {
        if (exists) *exists = false;
        result = false;
    }
    return result;
}

// One file of a group on its way into the store.
struct GroupFile {
    std::string pathUtf8;
    std::string nasUtf8;
    LocalFileFacts facts;
    bool decided = false;  // the duplicate test met a stored row of it
    bool skip = false;
    bool exists = false;
};

// `count` copies of `one` joined by ", ": "?, ?" for two "?".
std::string places(size_t count, const char* one)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += one;
    }
    return out;
}

// The statement texts of a group, made once for every number of rows (a
// group's text is the key its prepared statement is kept under).
struct GroupTexts {
    std::string manualDuplicates;  // the duplicate test of manual uploads
    std::string backupDuplicates;  // of backup rows
    std::string insert;
    std::string insertReturning;
};

const GroupTexts& groupTexts(size_t rows)
{
    static const std::vector<GroupTexts> texts = [] {
        std::vector<GroupTexts> all(kUploadGroupSize + 1);
        for (size_t n = 1; n <= kUploadGroupSize; ++n) {
            const std::string duplicates = "SELECT local_path, nas_path, file_last_modify_timestamp, transfer_status "
                                           "FROM quillmere_transfer_upload_file_infos WHERE ";
            const std::string among = " AND local_path IN (" + places(n, "?") + ") ORDER BY file_id";
            all[n].manualDuplicates = duplicates + "parent_label_id = ?" + among;
            all[n].backupDuplicates = duplicates + "backup_id = ?" + among;
            all[n].insert = "REPLACE INTO quillmere_transfer_upload_file_infos(task_id, user_id, nas_path, "
                            "parent_path, parent_label_id, backup_id, local_path, transfer_status, "
                            "file_last_modify_timestamp, file_bytes, transfer_offset, file_hash, "
                            "transfer_error_message, create_timestamp, finish_timestamp, is_backup_delay) VALUES" +
                            places(n, "(?, ?, ?, ?, ?, ?, ?, 0, 0, ?, 0, '', '', ?, 0, 0)");
            all[n].insertReturning = all[n].insert + " RETURNING file_id, local_path, nas_path, file_bytes";
        }
        return all;
    }();
    return texts[std::min(rows, kUploadGroupSize)];
}

// The duplicate test of a whole group in one query. Of the rows stored for
// the same file (same destination or backup, same device folder and local
// path) the oldest decides, as it is the one the test of a single file
// meets first. A failed query finds nothing, as it does for a single file.
void checkGroupQueued(CppSQLite3DB& db, int32_t backupId, const std::string& labelUtf8, std::vector<GroupFile>& files)
{
    const GroupTexts& texts = groupTexts(files.size());
    const std::string& sql = backupId == -1 ? texts.manualDuplicates : texts.backupDuplicates;
    SqlValues values;
    values.reserve(files.size() + 1);
    if (backupId == -1) values.emplace_back(labelUtf8);
    else values.emplace_back(backupId);
    for (const GroupFile& f : files) values.emplace_back(f.pathUtf8);
    try {
        CppSQLite3Query q = db.execCachedQuery(sql.c_str(), values);
        for (; !q.eof(); q.nextRow()) {
            const std::string path = q.getStringField("local_path");
            const std::string nas = q.getStringField("nas_path");
            // Read as 64 bits: times after 2038 must compare equal too.
            const int64_t stored = q.getInt64Field("file_last_modify_timestamp");
            const int status = q.getIntField("transfer_status");
            for (GroupFile& f : files) {
                if (f.decided || f.pathUtf8 != path || f.nasUtf8 != nas) continue;
                f.decided = true;
                f.skip = skipForStoredRow(stored, status, f.facts.modifyTime, &f.exists);
            }
        }
        q.finalizeAndDestroy();
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(std::string("upload duplicates not checked: ") + e.errorMessage() + "\n");
        for (GroupFile& f : files) f = GroupFile{f.pathUtf8, f.nasUtf8, f.facts};
    }
}

// The rows of a group to announce, in the read-back order " ORDER BY
// backup_id DESC, create_timestamp, local_path ASC" (a group's rows share
// their backup id and time, so the path decides). The insert returns what
// the store chose for each row (its id) with the row's key and size; the
// other columns are the group's own values, as `common` holds them. Of the
// rows given for one file the last one stands (it replaced the others).
std::vector<UploadFileInfo> announcedRows(CppSQLite3Query& inserted, const std::vector<GroupFile>& files,
                                          const UploadFileInfo& common)
{
    struct Row {
        std::string path, nas;
        int64_t fileId, bytes;
    };
    std::vector<Row> rows;
    for (; !inserted.eof(); inserted.nextRow())
        rows.push_back({inserted.getStringField("local_path"), inserted.getStringField("nas_path"),
                        inserted.getInt64Field("file_id"), inserted.getInt64Field("file_bytes")});
    std::vector<const Row*> kept;
    for (const GroupFile& f : files) {
        if (f.skip || f.exists) continue;
        const Row* newest = nullptr;
        for (const Row& r : rows)
            if (r.path == f.pathUtf8 && r.nas == f.nasUtf8 && (!newest || r.fileId > newest->fileId)) newest = &r;
        if (newest && std::find(kept.begin(), kept.end(), newest) == kept.end()) kept.push_back(newest);
    }
    std::sort(kept.begin(), kept.end(), [](const Row* a, const Row* b) { return a->path < b->path; });
    std::vector<UploadFileInfo> out;
    out.reserve(kept.size());
    for (const Row* r : kept) {
        UploadFileInfo info = common;
        info.fileId = r->fileId;
        info.localPath = Utf8ToWide(r->path);
        info.nasPath = Utf8ToWide(r->nas);
        info.fileBytes = r->bytes;
        out.push_back(std::move(info));
    }
    return out;
}

} // namespace

bool DBHelper::insertTransferTask(DeviceDB* db, bool isUpload, const std::wstring& rootParentLabelId,
                                  const std::wstring& rootParentLocalPath, int64_t* taskId)
{
    if (execDML(db->db,
                "INSERT INTO quillmere_transfer_task_infos(root_parent_label_id, root_parent_local_path, "
                "transfer_status, is_upload, create_timestamp) VALUES(?, ?, 0, ?, ?)",
                {WideToUtf8(rootParentLabelId), WideToUtf8(rootParentLocalPath), isUpload ? 1 : 0,
                 CurrentUnixTime()}) != 0)
        return false;
    try {
        if (taskId) *taskId = db->db.lastRowId();
    } catch (const CppSQLite3Exception&) {
        return false;
    }
    return true;
}

bool DBHelper::insertUploadFolders(DeviceDB* db, int64_t taskId, const std::vector<std::wstring>& folders,
                                   const std::wstring& parentLabelId, std::string* failure)
{
    bool stored = true;
    for (size_t start = 0; start < folders.size(); start += kUploadGroupSize) {
        const size_t end = std::min(folders.size(), start + kUploadGroupSize);
        std::string sql = "INSERT OR IGNORE INTO quillmere_transfer_folder_infos(task_id, parent_label_id, "
                          "local_path, create_timestamp) VALUES";
        SqlValues values;
        const int64_t now = CurrentUnixTime();
        for (size_t i = start; i < end; ++i) {
            sql += (i == start) ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
            values.emplace_back(taskId);
            values.emplace_back(WideToUtf8(parentLabelId));
            values.emplace_back(WideToUtf8(folders[i]));
            values.emplace_back(now);
        }
        std::string error;
        if (execDML(db->db, sql.c_str(), values, &error) != 0) {
            if (stored && failure) *failure = error;
            stored = false;
        }
    }
    return stored;
}

bool DBHelper::checkUploadFileQueued(DeviceDB* db, int32_t backupId, const std::wstring& parentLabelId,
                                     const std::wstring& nasPath, const std::wstring& localPath, int64_t modifyTime,
                                     bool* exists)
{
    if (exists) *exists = false;
    // Asked once per queued file: the two texts stay prepared on the
    // connection.
    CppSQLite3Query q;
    try {
        if (backupId == -1) {
            q = db->db.execCachedQuery(
                "SELECT file_last_modify_timestamp, transfer_status FROM quillmere_transfer_upload_file_infos "
                "WHERE local_path = ? AND parent_label_id = ? AND nas_path = ?",
                {WideToUtf8(localPath), WideToUtf8(parentLabelId), WideToUtf8(nasPath)});
        } else {
            q = db->db.execCachedQuery(
                "SELECT file_last_modify_timestamp, transfer_status FROM quillmere_transfer_upload_file_infos "
                "WHERE local_path = ? AND backup_id = ? AND nas_path = ?",
                {WideToUtf8(localPath), backupId, WideToUtf8(nasPath)});
        }
    } catch (const CppSQLite3Exception&) {
        return false;
    }
    bool result = false;
    try {
        if (q.eof()) {
            q.finalizeAndDestroy();
            return false;
        }
        // Read as 64 bits: times after 2038 must compare equal too.
        result = skipForStoredRow(q.getInt64Field("file_last_modify_timestamp"), q.getIntField("transfer_status"),
                                  modifyTime, exists);
    } catch (const CppSQLite3Exception&) {
        result = false;
    }
    q.finalizeAndDestroy();
    return result;
}

namespace {

// The values of one multi-row insert for the group's files not skipped
// (nine a row); `rows` counts them, `announce` tells whether one of them is
// new to the list.
SqlValues groupInsertValues(const std::vector<GroupFile>& group, const UploadRowsTarget& target,
                            const std::string& rootUtf8, const std::string& labelUtf8, int64_t now, int& rows,
                            bool& announce)
{
    SqlValues values;
    values.reserve(group.size() * 9);
    rows = 0;
    announce = false;
    for (const GroupFile& f : group) {
        if (f.skip) continue;
        values.emplace_back(target.taskId);
        values.emplace_back(target.userId);
        values.emplace_back(f.nasUtf8);
        values.emplace_back(rootUtf8);
        values.emplace_back(labelUtf8);
        values.emplace_back(target.backupId);
        values.emplace_back(f.pathUtf8);
        values.emplace_back(f.facts.size);
        values.emplace_back(now);
        ++rows;
        if (!f.exists) announce = true;
    }
    return values;
}

// After a failed insert: the rows of the group's new files that were there
// before, read back into `result`.
void readBackGroupRows(DeviceDB* db, const std::vector<GroupFile>& group, const UploadRowsTarget& target,
                       const std::string& labelUtf8, TaskRowsResult& result)
{
    std::string readBack;
    SqlValues readBackValues;
    for (const GroupFile& f : group) {
        if (f.skip || f.exists) continue;
        readBack += readBack.empty() ? "" : " OR ";
        readBack += "(task_id = ? AND backup_id = ? AND parent_label_id = ? AND nas_path = ? AND local_path = ?)";
        for (SqlValue v : SqlValues{target.taskId, target.backupId, labelUtf8, f.nasUtf8, f.pathUtf8})
            readBackValues.push_back(std::move(v));
    }
    const std::string sql = "SELECT * FROM quillmere_transfer_upload_file_infos WHERE " + readBack +
                            " ORDER BY backup_id DESC, create_timestamp, local_path ASC";
    CppSQLite3Query q;
    try {
        q = db->db.execQuery(sql.c_str(), readBackValues);
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(std::string("upload rows not read back: ") + e.errorMessage() + "\n");
        return;
    }
    try {
        while (!q.eof()) {
            result.uploadFiles.push_back(readUploadRow(q, UploadColumns::NoFinish));
            q.nextRow();
        }
    } catch (const CppSQLite3Exception&) {
    }
    q.finalizeAndDestroy();
}

} // namespace

std::unique_ptr<TaskRowsResult> DBHelper::insertUploadGroup(DeviceDB* db, const UploadRowsTarget& target,
                                                           const std::vector<std::wstring>& files,
                                                           const LocalFileFacts* facts, std::string* failure)
{
    const std::wstring root =
        target.backupId == -1 ? getTaskRootLocalPath(target.faccId, target.taskId) : target.backupFolder;
    const std::string rootUtf8 = WideToUtf8(root);
    const std::string labelUtf8 = WideToUtf8(target.parentLabelId);
    const int64_t now = CurrentUnixTime();

    std::vector<GroupFile> group;
    group.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::wstring& file = files[i];
        GroupFile f{WideToUtf8(file), WideToUtf8(deviceFolderOf(root, file)),
                    facts ? facts[i] : readLocalFileFacts(file)};
        group.push_back(std::move(f));
    }
    checkGroupQueued(db->db, target.backupId, labelUtf8, group);

    int rows = 0;
    bool announce = false;
    const SqlValues insertValues = groupInsertValues(group, target, rootUtf8, labelUtf8, now, rows, announce);
    if (rows == 0 || !announce) {
        if (rows > 0) {
            try {
                db->db.execCachedDML(groupTexts(static_cast<size_t>(rows)).insert.c_str(), insertValues);
            } catch (const CppSQLite3Exception& e) {
                DebugOutput(std::string("upload rows not inserted: ") + e.errorMessage() + "\n");
                if (failure && failure->empty()) *failure = e.errorMessage();
            }
        }
        return nullptr;
    }

    auto result = std::make_unique<TaskRowsResult>();
    result->deviceId = target.faccId;
    result->kind = target.backupId == -1 ? TASK_LIST_KIND_UPLOAD : TASK_LIST_KIND_BACKUP_FILES;
    // The insert gives back the rows it stored, so the new ones need no
    // second query.
    try {
        CppSQLite3Query q =
            db->db.execCachedQuery(groupTexts(static_cast<size_t>(rows)).insertReturning.c_str(), insertValues);
        UploadFileInfo common;
        common.taskId = target.taskId;
        common.userId = target.userId;
        common.backupId = target.backupId;
        common.parentPath = Utf8ToWide(rootUtf8);
        common.parentLabelId = Utf8ToWide(labelUtf8);
        common.transferStatus = TRANSFER_STATUS_WAITING;
        result->uploadFiles = announcedRows(q, group, common);
        q.finalizeAndDestroy();
        return result;
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(std::string("upload rows not inserted: ") + e.errorMessage() + "\n");
        if (failure && failure->empty()) *failure = e.errorMessage();
    }

    // The insert failed: the files' rows that were there before are read
    // back and announced.
    readBackGroupRows(db, group, target, labelUtf8, *result);
    return result;
}

void DBHelper::announceUploadGroup(MutexGuard& guard, std::unique_ptr<TaskRowsResult> added)
{
    const std::string faccId = added->deviceId;
    store::refreshTransferCounts(faccId);
    store::startUploadTasks(faccId);

    // The delivery waits for the UI thread, whose handlers use this database:
    // give the caller's hold of the lock up meanwhile.
    guard.release();
    store::deliver(results_, kFileTasksAdded, std::move(added));
    guard.reacquire();
}

bool DBHelper::insertUploadFiles(DeviceDB* db, MutexGuard& guard, const UploadRowsTarget& target,
                                 const std::vector<std::wstring>& files, std::string* failure,
                                 const UploadRowsOptions& options)
{
    std::string failed;
    // Groups of rows are inserted in transactions of several groups; what
    // each group added is announced, in the groups' order, once the
    // transaction holds it. The caller holds the device lock throughout, and
    // no announcement (which gives the lock up) happens while the
    // transaction is open.
    // The rows of a long list touch pages all over the table's indexes (its
    // paths arrive in no index order): with the connection's small cache a
    // transaction spends most of its time writing the same pages to the log
    // again and again. A short list (a folder of the walker, a batch of the
    // backup watcher) keeps the cache as it is.
    std::optional<CppSQLite3CacheSize> cache;
    if (files.size() > LocalFactsReader::kReadInPlaceUpTo) cache.emplace(db->db, kQueueingCacheKiB);
    // A long list's files are opened and measured on a thread of their own
    // meanwhile, a transaction's worth ahead at most (unless the caller read
    // them just before).
    size_t groupsPerTransaction =
        options.wholeTransactions ? kMostGroupsPerTransaction : kFirstGroupsPerTransaction;
    static const std::vector<std::wstring> none;
    LocalFactsReader facts(options.facts ? none : files, kUploadGroupSize * groupsPerTransaction);
    for (size_t chunk = 0, chunkEnd = 0; chunk < files.size();
         chunk = chunkEnd, groupsPerTransaction = std::min(groupsPerTransaction * 2, kMostGroupsPerTransaction)) {
        chunkEnd = std::min(files.size(), chunk + kUploadGroupSize * groupsPerTransaction);
        std::vector<std::unique_ptr<TaskRowsResult>> added;
        try {
            CppSQLite3Transaction tx(db->db, options.commitsWait);
            for (size_t start = chunk; start < chunkEnd; start += kUploadGroupSize) {
                const size_t end = std::min(chunkEnd, start + kUploadGroupSize);
                std::vector<std::wstring> group(files.begin() + static_cast<long>(start),
                                                files.begin() + static_cast<long>(end));
                const LocalFileFacts* known = options.facts ? options.facts + start : facts.take(start, end);
                if (auto rows = insertUploadGroup(db, target, group, known, &failed))
                    added.push_back(std::move(rows));
            }
            tx.commit();
        } catch (const CppSQLite3Exception& e) {
            // Nothing of this part was kept (the transaction rolled back), so
            // nothing of it is announced.
            DebugOutput(std::string("upload rows not queued: ") + e.errorMessage() + "\n");
            if (failed.empty()) failed = e.errorMessage();
            added.clear();
        }
        for (auto& rows : added) announceUploadGroup(guard, std::move(rows));
    }
    if (!failed.empty() && failure) *failure = failed;
    return failed.empty();
}

bool DBHelper::addUploadFolders(const UploadRequest& request, std::string* failure)
{
    DeviceDB* db = getDeviceDB(request.faccId);
    MutexGuard guard(db->mutex);
    int64_t taskId = -1;
    if (!insertTransferTask(db, true, request.rootParentLabelId, request.rootParentLocalPath, &taskId)) {
        if (failure) *failure = "transfer task not stored";
        return false;
    }
    std::string error;
    if (request.skipHidden &&
        execDML(db->db, "UPDATE quillmere_transfer_task_infos SET skip_hidden = 1 WHERE task_id = ?", {taskId},
                &error) != 0) {
        if (failure) *failure = error;
        return false;
    }
    return insertUploadFolders(db, taskId, request.paths, request.rootParentLabelId, failure);
}

bool DBHelper::addUploadFiles(const UploadRequest& request, int64_t userId, std::string* failure)
{
    DeviceDB* db = getDeviceDB(request.faccId);
    int64_t taskId = -1;
    bool stored;
    {
        MutexGuard guard(db->mutex);
        if (!insertTransferTask(db, true, request.rootParentLabelId, request.rootParentLocalPath, &taskId)) {
            if (failure) *failure = "transfer task not stored";
            return false;
        }
        stored = insertUploadFiles(db, guard,
                                   UploadRowsTarget{request.faccId, taskId, userId, -1, request.rootParentLabelId,
                                                    std::wstring()},
                                   request.paths, failure);
    }
    deleteTransferTaskIfDone(request.faccId, taskId);
    return stored;
}

void DBHelper::moveBackupUploadFolder(const std::string& faccId, int32_t backupId, const std::wstring& oldFolder,
                                      const std::wstring& newFolder, bool unfinishedOnly)
{
    const std::wstring root = getBackupLocalPath(backupId);
    if (root.empty() || oldFolder.empty() || newFolder.empty()) return;
    const std::string oldPrefix = WideToUtf8(oldFolder) + "/";
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    // The prefix is compared here, not in SQL: a "%" or "_" in a folder name
    // must not widen the match.
    std::vector<std::pair<int64_t, std::string>> rows;
    CppSQLite3Query q;
    if (execQuery(db->db,
                  "SELECT file_id, local_path FROM quillmere_transfer_upload_file_infos WHERE backup_id = ? AND "
                  "substr(local_path, 1, length(?)) = ? AND (? = 0 OR transfer_status != " SQL_STATUS_FINISHED ")",
                  {backupId, oldPrefix, oldPrefix, unfinishedOnly ? 1 : 0}, q) != 0)
        return;
    try {
        for (; !q.eof(); q.nextRow()) {
            std::string path = q.getStringField("local_path");
            if (path.compare(0, oldPrefix.size(), oldPrefix) == 0) rows.emplace_back(q.getInt64Field("file_id"), path);
        }
    } catch (const CppSQLite3Exception&) {
    }
    q.finalizeAndDestroy();
    for (const auto& [fileId, path] : rows) {
        const std::wstring moved = newFolder + Utf8ToWide(path.substr(oldPrefix.size() - 1));
        // An older row of the same file at the new place gives way.
        execDML(db->db,
                "UPDATE OR REPLACE quillmere_transfer_upload_file_infos SET local_path = ?, nas_path = ? WHERE "
                "file_id = ?",
                {WideToUtf8(moved), WideToUtf8(deviceFolderOf(root, moved)), fileId});
    }
}
