// What a backup task already sent or has on its way: the upload rows of the
// task's files, asked for a batch of files at a time.

#include "store/StoreInternal.h"

#include "quillmerecommon/TextConvert.h"

#include <unordered_map>

namespace {

// Files asked for in one statement. Every statement has this many places;
// those of a shorter batch stay NULL, which matches no path, so one compiled
// statement serves every batch.
constexpr size_t kPathsPerLookup = 100;

std::string pathPlaces()
{
    std::string out;
    for (size_t i = 0; i < kPathsPerLookup; ++i) out += i ? ", ?" : "?";
    return out;
}

// Runs `sql` (whose first place is the backup id, followed by the path
// places) for each batch of `files`; `row(index, query)` is called for each
// answered row with the index in `files` of its "local_path". False when a
// batch could not be read (its files have no rows then).
template <class Row>
bool lookUpBatches(CppSQLite3DB& db, const std::string& sql, int32_t backupId,
                   const std::vector<std::wstring>& files, Row row)
{
    bool allRead = true;
    for (size_t first = 0; first < files.size(); first += kPathsPerLookup) {
        const size_t end = std::min(files.size(), first + kPathsPerLookup);
        SqlValues values;
        values.reserve(end - first + 1);
        values.emplace_back(backupId);
        std::unordered_multimap<std::string, size_t> index;
        for (size_t i = first; i < end; ++i) {
            std::string path = WideToUtf8(files[i]);
            values.emplace_back(path);
            index.emplace(std::move(path), i);
        }
        CppSQLite3Query q;
        try {
            q = db.execCachedQuery(sql.c_str(), values);
            for (; !q.eof(); q.nextRow()) {
                const auto [from, to] = index.equal_range(q.getStringField("local_path"));
                for (auto it = from; it != to; ++it) row(it->second, q);
            }
        } catch (const CppSQLite3Exception&) {
            allRead = false;
        }
        q.finalizeAndDestroy();
    }
    return allRead;
}

} // namespace

std::vector<std::optional<int64_t>> DBHelper::getBackupFinishTimes(const std::string& faccId, int32_t backupId,
                                                                   const std::vector<std::wstring>& files)
{
    std::vector<std::optional<int64_t>> finishedAt(files.size());
    if (files.empty()) return finishedAt;
    static const std::string sql =
        "SELECT local_path, MAX(finish_timestamp) AS finished FROM quillmere_transfer_upload_file_infos WHERE "
        "backup_id = ? AND transfer_status = " SQL_STATUS_FINISHED " AND local_path IN (" + pathPlaces() +
        ") GROUP BY local_path";
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    lookUpBatches(db->db, sql, backupId, files,
                  [&](size_t i, CppSQLite3Query& q) { finishedAt[i] = q.getInt64Field("finished"); });
    return finishedAt;
}

std::vector<std::wstring> DBHelper::keepBackupFilesNotQueued(const std::string& faccId, int32_t backupId,
                                                            std::vector<std::wstring> files)
{
    std::vector<std::wstring> kept;
    if (files.empty()) return kept;
    static const std::string sql =
        "SELECT DISTINCT local_path FROM quillmere_transfer_upload_file_infos WHERE backup_id = ? AND "
        "transfer_status != " SQL_STATUS_FINISHED " AND local_path IN (" + pathPlaces() + ")";
    std::vector<char> onItsWay(files.size(), 0);
    {
        DeviceDB* db = getDeviceDB(faccId);
        MutexGuard guard(db->mutex);
        // A batch that could not be read counts as on its way: the next scan
        // asks again rather than queueing a file twice.
        for (size_t first = 0; first < files.size(); first += kPathsPerLookup) {
            const size_t end = std::min(files.size(), first + kPathsPerLookup);
            const std::vector<std::wstring> batch(files.begin() + static_cast<long>(first),
                                                  files.begin() + static_cast<long>(end));
            if (!lookUpBatches(db->db, sql, backupId, batch,
                               [&](size_t i, CppSQLite3Query&) { onItsWay[first + i] = 1; }))
                std::fill(onItsWay.begin() + static_cast<long>(first), onItsWay.begin() + static_cast<long>(end), 1);
        }
    }
    for (size_t i = 0; i < files.size(); ++i)
        if (!onItsWay[i]) kept.push_back(std::move(files[i]));
    return kept;
}
