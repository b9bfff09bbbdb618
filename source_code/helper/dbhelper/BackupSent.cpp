// What a backup task already sent or has on its way: the upload rows of the
// task's files, asked file by file.

#include "helper/dbhelper/StoreInternal.h"

#include "quillmerecommon/TextConvert.h"

// Returns one slot per input file, in input order. A slot holds the newest finish_timestamp among
// that file's finished upload rows in this task, or stays empty when there is no such row, the
// query failed or the read threw. Paths are matched as UTF-8.
std::vector<std::optional<int64_t>> DBHelper::getBackupFinishTimes(const std::string& faccId, int32_t backupId,
                                                                   const std::vector<std::wstring>& files)
{
    std::vector<std::optional<int64_t>> finishedAt(files.size());
    if (files.empty()) return finishedAt;
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    for (size_t i = 0; i < files.size(); ++i) {
        CppSQLite3Query q;
        if (execQuery(db->db,
                      "SELECT finish_timestamp FROM quillmere_transfer_upload_file_infos WHERE local_path = ? AND "
                      "backup_id = ? AND transfer_status = " SQL_STATUS_FINISHED " "
                      "ORDER BY finish_timestamp DESC LIMIT 1",
                      {WideToUtf8(files[i]), backupId}, q) != 0)
            continue;
        try {
            if (!q.eof()) finishedAt[i] = q.getInt64Field("finish_timestamp");
        } catch (const CppSQLite3Exception&) {
        }
        q.finalizeAndDestroy();
    }
    return finishedAt;
}

// Returns the files, in input order, that have no unfinished upload row in this task. A file whose
// query fails is dropped, and so is one whose read throws, because onItsWay then stays true. files
// is taken by value so the kept paths can be moved out.
std::vector<std::wstring> DBHelper::keepBackupFilesNotQueued(const std::string& faccId, int32_t backupId,
                                                            std::vector<std::wstring> files)
{
    std::vector<std::wstring> kept;
    if (files.empty()) return kept;
    DeviceDB* db = getDeviceDB(faccId);
    MutexGuard guard(db->mutex);
    for (std::wstring& f : files) {
        CppSQLite3Query q;
        if (execQuery(db->db,
                      "SELECT file_id FROM quillmere_transfer_upload_file_infos WHERE local_path = ? "
                      "AND backup_id = ? AND transfer_status != " SQL_STATUS_FINISHED " LIMIT 1",
                      {WideToUtf8(f), backupId}, q) != 0)
            continue;
        bool onItsWay = true;
        try {
            onItsWay = !q.eof();
        } catch (const CppSQLite3Exception&) {
        }
        q.finalizeAndDestroy();
        if (!onItsWay) kept.push_back(std::move(f));
    }
    return kept;
}
