/*
 * Turns a device's listing of files and folders into queued download rows in the per-device
 * database, and announces the rows that are new. addDownloadFiles and addDownloadFolders each
 * create a transfer task under the device lock. insertDownloadFiles or insertDownloadFolders then
 * parse the JSON items, refuse names that could leave the chosen folder, and write rows in groups
 * of kGroupSize. Before a file row is written, checkDownloadFileDone skips files already
 * downloaded, and for PC-hosted devices dropPartialOfOtherVersion deletes a leftover temp file of
 * a different version. Only rows absent before the call are read back and delivered to the result
 * sink, with the lock released during delivery.
 */
#include "store/StoreInternal.h"
#include "store/StoreResults.h"

#include "results/TaskIds.h"
#include "store/StoreServices.h"
#include "quillmerecommon/DeviceKind.h"
#include "quillmerecommon/DownloadTemp.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"
#include "quillmerecommon/VisibleText.h"

#include <filesystem>
#include <system_error>

using namespace store_detail;

namespace {

// Rows per multi-row statement: a file row binds ten values and a folder row four, so a full group
// binds 200 or 80 parameters.
constexpr size_t kGroupSize = 20;

// Reads a field as a 64-bit integer whatever JSON type the device used. A number JsonInteger
// cannot convert gives 0, true gives 1, and a string is parsed in base 10, so "42abc" gives 42 and
// "abc" gives 0. A missing field or any other type gives 0.
int64_t jsonInt64(const Json::Value& item, const char* key)
{
    const Json::Value& v = item[key];
    if (v.isNumeric()) return JsonInteger<int64_t>(v).value_or(0);
    if (v.isBool()) return v.asBool() ? 1 : 0;
    if (v.isString()) return std::strtoll(v.asCString(), nullptr, 10);
    return 0;
}

// Any nonzero number counts as true. Strings, null and missing fields count as false, so the text
// "true" reads as false.
bool jsonBool(const Json::Value& item, const char* key)
{
    const Json::Value& v = item[key];
    if (v.isBool()) return v.asBool();
    if (v.isNumeric()) return v.asDouble() != 0;
    return false;
}

// Integers are printed in decimal. An integer above the int64 range is printed as unsigned, so
// 18446744073709551615 keeps its digits instead of becoming -1. Any other type gives an empty
// string.
std::string jsonText(const Json::Value& item, const char* key)
{
    const Json::Value& v = item[key];
    if (v.isString()) return v.asString();
    if (v.isIntegral()) return v.isUInt64() && !v.isInt64() ? std::to_string(v.asUInt64()) : std::to_string(v.asInt64());
    return std::string();
}

// A name from a device becomes one local file name only when it cannot
// leave the folder it is joined to.
bool isSafeDeviceName(const std::string& raw, const std::wstring& name)
{
    // The decoded name is refused when empty or when it is "." or "..", since either would name
    // the folder itself or its parent once joined.
    if (name.empty() || name == L"." || name == L"..") return false;
    // The raw text is checked for a NUL byte on its own, so such a name is refused even if its
    // decoded wide form carries none.
    if (raw.find('\0') != std::string::npos) return false;
    // A slash of either kind would add path components to the joined path, so it is refused.
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c == 0) return false;
    return true;
}

// The device's modification time of a file item ("modify_time" of a
// PC-hosted device's item, "updated_time" of a hardware device's), -1 when
// the item names none.
int64_t listedModifyTime(const Json::Value& item, bool pc)
{
    const char* key = pc ? "modify_time" : "updated_time";
    // Missing, null, boolean or object fields give -1 without parsing. A string like "abc" parses
    // to 0, and any zero or negative time also becomes -1, which the file insert stores as NULL
    // through NULLIF(?, -1).
    if (!item[key].isNumeric() && !item[key].isString()) return -1;
    const int64_t t = jsonInt64(item, key);
    return t > 0 ? t : -1;
}

std::wstring devicePath(const Json::Value& item) { return DecodeDevicePath(jsonText(item, "path")); }

// Returns 0 whenever the size cannot be read, including for a missing file, so this value alone
// does not tell a missing file from an empty one.
int64_t localFileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::path(path), ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

// Reads back the download rows that `where` selects and announces them to
// the transfer list, the device lock released while the notice is delivered.
void announceNewDownloadRows(ResultSink& results, DeviceDB* db, MutexGuard& guard, const std::string& faccId,
                             const std::string& where, const SqlValues& whereValues)
{
    // The caller's where text is spliced into the SQL and whereValues are bound to its
    // placeholders in order. Rows come back in the same create-time and path order that
    // getDownloadFiles uses.
    const std::string sql = "SELECT * FROM quillmere_transfer_download_file_infos WHERE " + where +
                            " ORDER BY create_timestamp, local_path ASC";
    CppSQLite3Query q;
    // A failed query announces nothing.
    if (DBHelper::execQuery(db->db, sql.c_str(), whereValues, q) != 0) return;
    auto result = std::make_unique<TaskRowsResult>();
    result->deviceId = faccId;
    result->kind = TASK_LIST_KIND_DOWNLOAD;
    // A read error part way keeps the rows read so far, and they are still announced.
    try {
        for (; !q.eof(); q.nextRow()) result->downloadFiles.push_back(readDownloadRow(q, false, false));
    } catch (const CppSQLite3Exception&) {
    }
    // The statement is finalized before the lock is released, so no open query on the device
    // database is held across the unlocked delivery.
    q.finalizeAndDestroy();

    // The lock is dropped only for delivery and is retaken, so the caller's guard holds it again
    // when control returns.
    guard.release();
    store::deliver(results, kFileTasksAdded, std::move(result));
    guard.reacquire();
}

} // namespace

bool DBHelper::checkDownloadFileDone(DeviceDB* db, const std::string& nasFileId, const std::string& localPath,
                                     const std::string& fileHash, bool* exists, const std::string& nasFilePath,
                                     int type)
{
    // *exists reports separately whether a matching row exists at all. The return value is true
    // only when that row's file is also complete on disk. Type 0 matches a hardware row by id,
    // local path and hash; any other type matches a PC-hosted row by device path and local path.
    if (exists) *exists = false;
    CppSQLite3Query q;
    int rc = type == 0 ? execQuery(db->db,
                                   "SELECT file_bytes FROM quillmere_transfer_download_file_infos WHERE nas_file_id = ? "
                                   "AND local_path = ? AND file_hash = ?",
                                   {nasFileId, localPath, fileHash}, q)
                       : execQuery(db->db,
                                   "SELECT file_bytes FROM quillmere_transfer_download_file_infos WHERE "
                                   "nas_file_path = ? AND local_path = ?",
                                   {nasFilePath, localPath}, q);
    // A query failure counts as not done and leaves *exists false.
    if (rc != 0) return false;
    int64_t bytes = 0;
    try {
        if (q.eof()) {
            q.finalizeAndDestroy();
            return false;
        }
        bytes = q.getInt64Field("file_bytes");
    } catch (const CppSQLite3Exception&) {
        q.finalizeAndDestroy();
        return false;
    }
    q.finalizeAndDestroy();
    // From here the row exists even if its file turns out unfinished. insertDownloadFiles uses
    // this to leave such a row out of the announcement.
    if (exists) *exists = true;
    const std::wstring wide = Utf8ToWide(localPath);
    // Either the finished file or its temp file must be present. If only the temp file exists,
    // localFileSize reads 0 for localPath, so the row counts as done only when its recorded size
    // is 0. Example: the row says 500 bytes; a 500-byte local file gives true and a 480-byte one
    // gives false.
    if (!FileExists(wide) && !FileExists(DownloadTempPath(wide))) return false;
    return localFileSize(localPath) == bytes;
}

void DBHelper::dropPartialOfOtherVersion(DeviceDB* db, const std::string& nasFilePath, const std::string& localPath,
                                         int64_t fileBytes, int64_t modifyTimestamp)
{
    // The row the new one replaces: the same key (no id, no hash, the same
    // local path), whichever device path it named.
    CppSQLite3Query q;
    // A failed query removes nothing.
    if (execQuery(db->db,
                  "SELECT nas_file_path, file_bytes, nas_modify_timestamp FROM quillmere_transfer_download_file_infos "
                  "WHERE nas_file_id = '0' AND local_path = ? AND file_hash = ''",
                  {localPath}, q) != 0)
        return;
    bool other = false;
    try {
        for (; !q.eof(); q.nextRow()) {
            const bool timeKnown = !q.getStringField("nas_modify_timestamp").empty();
            // A matched row marks the temp file as another version's if it differs in device path
            // or size, or if either modification time is unknown. Example: stored 1000 bytes
            // against a new 1200 marks it. The same path, size and time 5000 on both sides does
            // not.
            if (q.getStringField("nas_file_path") != nasFilePath || q.getInt64Field("file_bytes") != fileBytes ||
                !timeKnown || modifyTimestamp < 0 || q.getInt64Field("nas_modify_timestamp") != modifyTimestamp)
                other = true;
        }
    } catch (const CppSQLite3Exception&) {
        // A read error counts as a different version, so the temp file is removed rather than
        // kept.
        other = true;
    }
    q.finalizeAndDestroy();
    // When no row matched, or every row agreed with the new listing, the temp file is left as it
    // is.
    if (!other) return;
    std::error_code ec;
    // Only the temp file is removed; a finished file at localPath is not touched. Removal errors
    // are ignored.
    std::filesystem::remove(std::filesystem::path(DownloadTempPath(localPath)), ec);
}

// Queues one folder row per safe item, in groups of kGroupSize. Non-object items are skipped
// silently. INSERT OR IGNORE drops any row the table's constraints reject instead of failing the
// group.
void DBHelper::insertDownloadFolders(const DownloadRequest& request, DeviceDB* db, int64_t taskId,
                                     const std::vector<Json::Value>& items, const std::wstring& localFolder)
{
    const bool pc = IsPcHostedDevice(request.faccId);
    // The prefix always ends in one slash: "C:/dl" becomes "C:/dl/", "C:/dl/" stays as it is, and
    // an empty folder gives "/".
    const std::wstring prefix =
        (!localFolder.empty() && localFolder.back() == L'/') ? localFolder : localFolder + L"/";
    for (size_t start = 0; start < items.size(); start += kGroupSize) {
        const size_t end = std::min(items.size(), start + kGroupSize);
        std::string sql = "INSERT OR IGNORE INTO quillmere_transfer_folder_infos(task_id, parent_label_id, "
                          "local_path, create_timestamp) VALUES";
        SqlValues values;
        int rows = 0;
        // All rows of one group share a creation time.
        const int64_t now = CurrentUnixTime();
        for (size_t i = start; i < end; ++i) {
            const Json::Value& item = items[i];
            if (!item.isObject()) continue;
            const std::string rawName = jsonText(item, "name");
            // Names from a PC-hosted device are decoded with DecodeDeviceText; other devices send
            // UTF-8.
            const std::wstring name = pc ? DecodeDeviceText(rawName) : Utf8ToWide(rawName);
            if (!isSafeDeviceName(rawName, name)) { // refused: would leave the chosen folder
                if (request.refusedNames) request.refusedNames->push_back(rawName);
                continue;
            }
            // parent_label_id holds the device folder's path for a PC-hosted device, and its
            // label_id number otherwise.
            const std::string source =
                pc ? WideToUtf8(devicePath(item)) : std::to_string(jsonInt64(item, "label_id"));
            // The first row of a group gets no leading comma. A group in which every item is
            // refused runs no statement.
            sql += rows ? ", (?, ?, ?, ?)" : "(?, ?, ?, ?)";
            for (SqlValue v : SqlValues{taskId, source, WideToUtf8(prefix + LocalFileNameOf(name)), now})
                values.push_back(std::move(v));
            ++rows;
        }
        if (rows) execDML(db->db, sql.c_str(), values);
    }
}

// Writes one row per safe file item that is not already finished, then announces the rows that are
// new. A list longer than kGroupSize is split and each group handled by a single recursive call:
// 45 items become calls for 20, 20 and 5, each with its own insert and announcement.
void DBHelper::insertDownloadFiles(const DownloadRequest& request, DeviceDB* db, MutexGuard& guard, int64_t taskId,
                                   const std::vector<Json::Value>& items, const std::wstring& localFolder)
{
    if (items.size() > kGroupSize) {
        for (size_t start = 0; start < items.size(); start += kGroupSize) {
            const size_t end = std::min(items.size(), start + kGroupSize);
            std::vector<Json::Value> group(items.begin() + static_cast<long>(start),
                                           items.begin() + static_cast<long>(end));
            insertDownloadFiles(request, db, guard, taskId, group, localFolder);
        }
        return;
    }
    const bool pc = IsPcHostedDevice(request.faccId);
    const int64_t now = CurrentUnixTime();
    // REPLACE overwrites any row that collides with a uniqueness constraint, so its status, offset
    // and timestamps are reset to the fresh values below.
    std::string insert = "REPLACE INTO quillmere_transfer_download_file_infos(task_id, local_path, nas_file_path, "
                         "nas_file_id, transfer_status, file_bytes, transfer_offset, file_hash, "
                         "transfer_error_message, create_timestamp, finish_timestamp, is_exists_in_thirty, type, "
                         "nas_modify_timestamp) VALUES";
    SqlValues values;
    std::string readBack;
    SqlValues readBackValues;
    int rows = 0;
    for (const Json::Value& item : items) {
        if (!item.isObject()) continue;
        const std::string rawName = jsonText(item, pc ? "name" : "file_name");
        const std::wstring name = pc ? DecodeDeviceText(rawName) : Utf8ToWide(rawName);
        if (!isSafeDeviceName(rawName, name)) { // refused: would leave the chosen folder
            if (request.refusedNames) request.refusedNames->push_back(rawName);
            continue;
        }
        // Control characters (a line break, say) never reach a local name.
        const std::string localPath = WideToUtf8(localFolder + L"/" + LocalFileNameOf(name));
        const std::string nasFilePath = pc ? WideToUtf8(devicePath(item)) : std::string();
        // PC-hosted rows carry the id "0" and an empty hash, while hardware rows leave
        // nas_file_path empty. dropPartialOfOtherVersion selects rows by that "0" id and empty
        // hash.
        const std::string nasFileId = pc ? std::string("0") : std::to_string(jsonInt64(item, "file_id"));
        const int64_t bytes = jsonInt64(item, pc ? "size" : "file_size");
        const std::string hash = pc ? std::string() : jsonText(item, "hash");
        const int thirty = (!pc && !jsonBool(item, "is_exists_in_nas") && jsonBool(item, "is_exists_in_thirty")) ? 1 : 0;
        const int64_t modified = listedModifyTime(item, pc);
        bool exists = false;
        // A file already finished on disk gets no row at all. One with an unfinished row is
        // rewritten below but not announced again.
        if (checkDownloadFileDone(db, nasFileId, localPath, hash, &exists, nasFilePath, pc ? 1 : 0)) continue;
        // (A hardware row's key holds the file's hash: a row it replaces
        // names the same version.)
        if (pc) dropPartialOfOtherVersion(db, nasFilePath, localPath, bytes, modified);
        // Each row binds ten values. Status 8, offset 0, an empty error and finish time 0 are
        // literals, and NULLIF stores a modification time of -1 as NULL.
        insert += rows ? ", (?, ?, ?, ?, 8, ?, 0, ?, '', ?, 0, ?, ?, NULLIF(?, -1))"
                       : "(?, ?, ?, ?, 8, ?, 0, ?, '', ?, 0, ?, ?, NULLIF(?, -1))";
        for (SqlValue v :
             SqlValues{taskId, localPath, nasFilePath, nasFileId, bytes, hash, now, thirty, pc ? 1 : 0, modified})
            values.push_back(std::move(v));
        ++rows;
        // Only rows absent before this call are read back. They are keyed by task, by device path
        // or id, and by local path, matching how checkDownloadFileDone looked them up.
        if (!exists) {
            readBack += readBack.empty() ? "" : " OR ";
            if (pc) {
                readBack += "(task_id = ? AND nas_file_path = ? AND local_path = ?)";
                for (SqlValue v : SqlValues{taskId, nasFilePath, localPath}) readBackValues.push_back(std::move(v));
            } else {
                readBack += "(task_id = ? AND nas_file_id = ? AND local_path = ?)";
                for (SqlValue v : SqlValues{taskId, nasFileId, localPath}) readBackValues.push_back(std::move(v));
            }
        }
    }
    // All rows of the group go into one statement. If every item was refused or already done,
    // nothing is executed or announced.
    if (rows) execDML(db->db, insert.c_str(), values);
    // results_ is this object's result sink; the announcement briefly releases the lock held
    // through guard.
    if (!readBack.empty()) announceNewDownloadRows(results_, db, guard, request.faccId, readBack, readBackValues);
}

// The lock is held for the whole call. This path never calls deleteTransferTaskIfDone, so the task
// row stays even when every item was refused.
bool DBHelper::addDownloadFolders(const DownloadRequest& request)
{
    DeviceDB* db = getDeviceDB(request.faccId);
    MutexGuard guard(db->mutex);
    int64_t taskId = -1;
    // A failed task insert adds no rows.
    if (!insertTransferTask(db, false, request.source, request.localFolder, &taskId)) return false;
    insertDownloadFolders(request, db, taskId, request.items, request.localFolder);
    return true;
}

bool DBHelper::addDownloadFiles(const DownloadRequest& request)
{
    DeviceDB* db = getDeviceDB(request.faccId);
    int64_t taskId = -1;
    {
        // The guard is scoped so the lock is released before deleteTransferTaskIfDone takes the
        // same mutex itself.
        MutexGuard guard(db->mutex);
        if (!insertTransferTask(db, false, request.source, request.localFolder, &taskId)) return false;
        insertDownloadFiles(request, db, guard, taskId, request.items, request.localFolder);
    }
    // Adding files writes no folder rows. So unless folder rows already exist for this task id,
    // the task row is deleted right after its files are queued.
    deleteTransferTaskIfDone(request.faccId, taskId);
    return true;
}
