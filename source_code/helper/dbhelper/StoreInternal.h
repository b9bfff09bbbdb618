// Helpers shared by the store's source files (not part of its interface).
#pragma once

#include "helper/tasks/DebugOutput.h"
#include "helper/dbhelper/DBHelper.h"

#include <string>
#include <vector>

// Upload rows the transfer list shows: all but the finished backup uploads
// cleared from the finished list (kept as the record of what is backed up).
#define UPLOADS_LISTED "(is_history_cleared IS NULL OR is_history_cleared = 0)"

namespace store_detail {

// Which columns of an upload row a read fills.
enum class UploadColumns {
    List,    // every column but user_id, nas_path and finish_timestamp
    NoFinish, // every column but finish_timestamp
    Full,    // every column
};

UploadFileInfo readUploadRow(const CppSQLite3Query& q, UploadColumns columns);
// Every column but is_exists_in_thirty (when withThirty is false) and
// finish_timestamp (when withFinish is false).
DownloadFileInfo readDownloadRow(const CppSQLite3Query& q, bool withThirty, bool withFinish);
BackupFileInfo readBackupFileRow(const CppSQLite3Query& q, bool withFinish);

// Runs a query and turns each row into a record with `read`. A failing
// query or row goes to the debug output; the rows read before it are kept.
// The caller holds the database's lock.
template <class Row, class Read>
std::vector<Row> readRows(DeviceDB* db, const std::string& sql, const SqlValues& values, Read read)
{
    std::vector<Row> rows;
    std::string error;
    CppSQLite3Query q;
    if (DBHelper::execQuery(db->db, sql.c_str(), values, q, &error) != 0) {
        DebugOutput(error);
        return rows;
    }
    try {
        for (; !q.eof(); q.nextRow()) rows.push_back(read(q));
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(e.errorMessage());
    }
    q.finalizeAndDestroy();
    return rows;
}

// Stores a transfer row's offset with the given UPDATE (offset, file id) and,
// when a row changed, announces the progress to the transfer list. False when
// the update failed or the row is gone.
bool storeRowOffset(DeviceDB* db, const char* sql, int listKind, const std::string& faccId, int64_t fileId,
                    int64_t offset, int64_t fileBytes);

// Pauses (status 2) or starts (`startStatus`) the rows of `table` that
// `where` selects ("" = every row). A pause leaves finished (7) and failed
// (3) rows alone; a start leaves finished rows alone, and failed ones too
// when `startKeepsFailed`. The caller holds the database's lock.
void setRowsPaused(DeviceDB* db, const char* table, const std::string& where, bool pause, int startStatus,
                   bool startKeepsFailed = false);

// Local path helpers ('/' separated).
std::wstring joinLocalPath(const std::wstring& folder, const std::wstring& name);

} // namespace store_detail
