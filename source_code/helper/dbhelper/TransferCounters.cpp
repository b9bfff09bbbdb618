/*
 * Counts a device's transfer rows by status. getTransferStatusCounts builds one status-to-count
 * map for uploads, one for downloads and one per backup id for backup files, and holds the
 * device's lock for all three queries. The four sum helpers reduce any one of those maps, and each
 * returns 0 for an empty map. Uploads count only the rows UPLOADS_LISTED keeps, so cleared
 * finished backup uploads are left out.
 */
#include "helper/dbhelper/DBHelper.h"
#include "helper/dbhelper/StoreInternal.h"

#include "helper/tasks/DebugOutput.h"

// Every status but finished. With {FINISHED: 4, PAUSED: 3, any other: 2}, this returns 5; the
// other helpers return 4 finished, 3 paused or failed and 2 active.
int64_t sumUnfinishedCounts(const std::map<int32_t, int64_t>& counts)
{
    int64_t sum = 0;
    for (const auto& [status, n] : counts)
        if (status != TRANSFER_STATUS_FINISHED) sum += n;
    return sum;
}

int64_t sumFinishedCounts(const std::map<int32_t, int64_t>& counts)
{
    auto it = counts.find(TRANSFER_STATUS_FINISHED);
    return it == counts.end() ? 0 : it->second;
}

int64_t sumPausedOrFailedCounts(const std::map<int32_t, int64_t>& counts)
{
    int64_t sum = 0;
    for (const auto& [status, n] : counts)
        if (status == TRANSFER_STATUS_PAUSED || status == TRANSFER_STATUS_FAILED) sum += n;
    return sum;
}

// Active means everything not paused, failed or finished, so the active, paused-or-failed and
// finished sums together cover every row.
int64_t sumActiveCounts(const std::map<int32_t, int64_t>& counts)
{
    int64_t sum = 0;
    for (const auto& [status, n] : counts)
        if (status != TRANSFER_STATUS_PAUSED && status != TRANSFER_STATUS_FAILED && status != TRANSFER_STATUS_FINISHED)
            sum += n;
    return sum;
}

TransferStatusCounts DBHelper::getTransferStatusCounts(const std::string& faccId)
{
    TransferStatusCounts counts;
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    std::string error;
    CppSQLite3Query q;
    if (execQuery(db->db,
                  "SELECT COUNT(1) AS task_count, transfer_status FROM quillmere_transfer_upload_file_infos WHERE "
                  UPLOADS_LISTED " GROUP BY transfer_status",
                  {}, q, &error) != 0) {
        DebugOutput(error);
        return counts;
    }
    try {
        for (; !q.eof(); q.nextRow()) counts.uploadCounts[q.getIntField("transfer_status")] = q.getInt64Field("task_count");
    } catch (const CppSQLite3Exception&) {
    }
    q.finalizeAndDestroy();
    // If the upload query fails, all three maps are empty. If a later query fails, the maps filled
    // so far are returned. An error while reading rows keeps the rows already read.
    if (execQuery(db->db,
                  "SELECT COUNT(1) AS task_count, transfer_status FROM quillmere_transfer_download_file_infos GROUP BY "
                  "transfer_status",
                  {}, q) != 0)
        return counts;
    try {
        for (; !q.eof(); q.nextRow())
            counts.downloadCounts[q.getIntField("transfer_status")] = q.getInt64Field("task_count");
    } catch (const CppSQLite3Exception&) {
    }
    q.finalizeAndDestroy();
    if (execQuery(db->db,
                  "SELECT backup_id, COUNT(1) AS task_count, transfer_status FROM "
                  "quillmere_transfer_backup_file_infos GROUP BY backup_id, transfer_status",
                  {}, q) != 0)
        return counts;
    try {
        for (; !q.eof(); q.nextRow())
            counts.backupFileCounts[q.getIntField("backup_id")][q.getIntField("transfer_status")] =
                q.getInt64Field("task_count");
    } catch (const CppSQLite3Exception&) {
    }
    q.finalizeAndDestroy();
    return counts;
}
