/*
 * Counts a device's transfer rows by status and folds those counts into groups.
 * getTransferStatusCounts runs three GROUP BY queries under the device mutex. They fill an upload
 * map, a download map and a per-backup map, each keyed by transfer_status. The sum helpers then
 * reduce one such map: to its finished count, to everything unfinished, to paused plus failed, or
 * to the remaining active statuses.
 */
#include "store/DBHelper.h"
#include "store/StoreInternal.h"

#include "results/DebugOutput.h"

using store_detail::forEachRow;

int64_t sumUnfinishedCounts(const std::map<int32_t, int64_t>& counts)
{
    int64_t sum = 0;
    // Example: {FINISHED: 3, PAUSED: 2, WAITING: 5} gives 7.
    for (const auto& [status, n] : counts)
        if (status != TRANSFER_STATUS_FINISHED) sum += n;
    return sum;
}

int64_t sumFinishedCounts(const std::map<int32_t, int64_t>& counts)
{
    auto it = counts.find(TRANSFER_STATUS_FINISHED);
    // A map with no finished entry gives 0, not a missing value.
    return it == counts.end() ? 0 : it->second;
}

int64_t sumPausedOrFailedCounts(const std::map<int32_t, int64_t>& counts)
{
    int64_t sum = 0;
    for (const auto& [status, n] : counts)
        if (status == TRANSFER_STATUS_PAUSED || status == TRANSFER_STATUS_FAILED) sum += n;
    return sum;
}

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
    // countInto binds a row callback to one map. GROUP BY gives each status once, so no assignment
    // overwrites another.
    const auto countInto = [](std::map<int32_t, int64_t>& to) {
        return [&to](const CppSQLite3Query& q) { to[q.getIntField("transfer_status")] = q.getInt64Field("task_count"); };
    };
    // Only upload rows passing UPLOADS_LISTED are counted. A failed query returns what was filled
    // so far, so the later maps stay empty.
    if (!forEachRow(db,
                    "SELECT COUNT(1) AS task_count, transfer_status FROM quillmere_transfer_upload_file_infos WHERE "
                    UPLOADS_LISTED " GROUP BY transfer_status",
                    {}, countInto(counts.uploadCounts)))
        return counts;
    if (!forEachRow(db,
                    "SELECT COUNT(1) AS task_count, transfer_status FROM quillmere_transfer_download_file_infos GROUP BY "
                    "transfer_status",
                    {}, countInto(counts.downloadCounts)))
        return counts;
    // The backup counts are two levels deep: backup_id first, then status. As the last query, its
    // result decides nothing further.
    forEachRow(db,
               "SELECT backup_id, COUNT(1) AS task_count, transfer_status FROM "
               "quillmere_transfer_backup_file_infos GROUP BY backup_id, transfer_status",
               {}, [&counts](const CppSQLite3Query& q) {
                   counts.backupFileCounts[q.getIntField("backup_id")][q.getIntField("transfer_status")] =
                       q.getInt64Field("task_count");
               });
    return counts;
}
