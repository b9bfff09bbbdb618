// Helpers shared by the store's source files (not part of its interface).
#pragma once

#include "results/DebugOutput.h"
#include "store/DBHelper.h"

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

// Runs a query and hands each row to `use`. A failing query or row goes to
// the debug output; the rows handed before it stay used. False when the
// query failed. The caller holds the database's lock.
template <class Use>
bool forEachRow(DeviceDB* db, const std::string& sql, const SqlValues& values, Use use)
{
    std::string error;
    CppSQLite3Query q;
    if (DBHelper::execQuery(db->db, sql.c_str(), values, q, &error) != 0) {
        DebugOutput(error);
        return false;
    }
    try {
        for (; !q.eof(); q.nextRow()) use(q);
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(e.errorMessage());
    }
    q.finalizeAndDestroy();
    return true;
}

// Which failures of a one-row read go to the debug output.
enum class RowFailures {
    Quiet,        // none
    QueryLogged,  // a query that failed
    AllLogged,    // a query that failed and a row that could not be read
};

// Runs a query and hands its first row, when it has one, to `use`. False when
// the query failed, selected no row or its row could not be read. The caller
// holds the database's lock.
template <class Use>
bool readFirstRow(CppSQLite3DB& db, const std::string& sql, const SqlValues& values, Use use,
                  RowFailures failures = RowFailures::Quiet)
{
    std::string error;
    CppSQLite3Query q;
    if (DBHelper::execQuery(db, sql.c_str(), values, q, &error) != 0) {
        if (failures != RowFailures::Quiet) DebugOutput(error);
        return false;
    }
    bool found = false;
    try {
        if (!q.eof()) {
            use(q);
            found = true;
        }
    } catch (const CppSQLite3Exception& e) {
        if (failures == RowFailures::AllLogged) DebugOutput(e.errorMessage());
    }
    q.finalizeAndDestroy();
    return found;
}

// The first row of a query as a record made by `read`, into `out` when it is
// given (as readFirstRow; failures are written to the debug output).
template <class Row, class Read>
bool readRecord(DeviceDB* db, const std::string& sql, Row* out, Read read)
{
    return readFirstRow(
        db->db, sql, {},
        [&](const CppSQLite3Query& q) {
            Row row = read(q);
            if (out) *out = row;
        },
        RowFailures::AllLogged);
}

// Runs a query and turns each row into a record with `read` (as forEachRow).
template <class Row, class Read>
std::vector<Row> readRows(DeviceDB* db, const std::string& sql, const SqlValues& values, Read read)
{
    std::vector<Row> rows;
    forEachRow(db, sql, values, [&](const CppSQLite3Query& q) { rows.push_back(read(q)); });
    return rows;
}

// What tells a device's upload queue from its download queue; the rest of
// their handling is the same and written once, below.
struct TransferQueue {
    const char* table;     // the file rows
    const char* offsetSql; // stores a row's offset (offset, file id)
    const char* isUpload;  // is_upload of the queue's task rows: "1" or "0"
    int listKind;          // TASK_LIST_KIND_UPLOAD or _DOWNLOAD
    int waitingStatus;     // the status a started row waits in
    void (*wake)(const std::string& faccId);
};
extern const TransferQueue kUploadQueue;
extern const TransferQueue kDownloadQueue;

// Stores a transfer row's offset and, when a row changed, announces the
// progress to the transfer list. False when the update failed or the row is
// gone. Takes the device lock.
bool storeRowOffset(ResultSink& results, DeviceDB* db, const TransferQueue& queue, const std::string& faccId,
                    int64_t fileId, int64_t offset, int64_t fileBytes);

// Pauses or starts the queue's rows `fileIds` (none: no row changes), then
// wakes the queue. Takes the device lock.
void setQueueFilesPaused(DeviceDB* db, const TransferQueue& queue, const std::string& faccId, bool paused,
                         const std::vector<int64_t>& fileIds);

// Pauses or starts every task and file row of the queue. Takes the device lock.
void setQueuePaused(DeviceDB* db, const TransferQueue& queue, bool paused);

// Deletes the queue's tasks, their folders and its unfinished file rows.
// The caller holds the device lock.
void deleteUnfinishedRows(DeviceDB* db, const TransferQueue& queue);

// Where a page of `count` rows starts that ends with the page of `window`
// rows at `pageOffset` (the list's own arithmetic, kept to the bit).
inline int64_t pageTail(int64_t pageOffset, int32_t window, int32_t count)
{
    return pageOffset +
           static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(window) - static_cast<uint32_t>(count)));
}

// Pauses (status 2) or starts (`startStatus`) the rows of `table` that
// `where` selects ("" = every row). A pause leaves finished (7) and failed
// (3) rows alone; a start leaves finished rows alone, and failed ones too
// when `startKeepsFailed`. The caller holds the database's lock.
void setRowsPaused(DeviceDB* db, const char* table, const std::string& where, bool pause, int startStatus,
                   bool startKeepsFailed = false);

// Local path helpers ('/' separated).
std::wstring joinLocalPath(const std::wstring& folder, const std::wstring& name);

} // namespace store_detail
