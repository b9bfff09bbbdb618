// What the backup needs of the transfer database beyond the store's own
// calls: whether a file was already backed up as it is now.

#include "helper/ProcessHelper/Backup.h"

#include <sys/stat.h>
#include <time.h>

#include <optional>

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/dbhelper/DBHelper.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// The status-change time of a file in nanoseconds (0 when unreadable). It
// moves with every write, with a move into the folder and with a
// replacement by another file (whatever last-write time that file brings
// along), and cannot be set back.
std::int64_t changeTimeNs(const std::wstring& path) {
    struct stat st {};
    if (::stat(WideToUtf8(path).c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
}

}  // namespace

namespace backup_detail {

void DropUnchangedSinceUpload(const std::string& deviceId, int backupId, std::vector<std::wstring>& files) {
    if (files.empty()) return;
    std::vector<std::int64_t> times;
    times.reserve(files.size());
    for (const std::wstring& f : files) times.push_back(changeTimeNs(f));
    DBHelper& dbh = DBHelper::getInstance();
    DeviceDB* db = dbh.getDeviceDB(deviceId);
    std::vector<bool> finished(files.size(), false);
    std::vector<std::int64_t> finishedAt(files.size(), 0);
    {
        MutexGuard guard(db->mutex);
        for (std::size_t i = 0; i < files.size(); ++i) {
            CppSQLite3Query q;
            if (DBHelper::execQuery(db->db,
                                    "SELECT finish_timestamp FROM quillmere_transfer_upload_file_infos WHERE "
                                    "local_path = ? AND backup_id = ? AND transfer_status = " SQL_STATUS_FINISHED " "
                                    "ORDER BY finish_timestamp DESC LIMIT 1",
                                    {WideToUtf8(files[i]), backupId}, q) != 0)
                continue;
            try {
                if (!q.eof()) {
                    finished[i] = true;
                    finishedAt[i] = q.getInt64Field("finish_timestamp");
                }
            } catch (const CppSQLite3Exception&) {
            }
            q.finalizeAndDestroy();
        }
    }
    // The change time of the version sent, where this engine run finished
    // the row: finer than the store's seconds, so a file changed and finished
    // within one second is still known as unchanged. Recorded for the version
    // that was sent, never for a file merely seen: a file whose new version
    // was not queued must not count as backed up.
    const std::vector<std::optional<std::int64_t>> sent =
        ProcessHelper::getInstance().backup().backedUpChangeTimes(deviceId, backupId, files);
    std::vector<std::wstring> kept;
    kept.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        bool unchanged = false;
        if (finished[i] && times[i] != 0)
            unchanged = sent[i] ? *sent[i] == times[i] : finishedAt[i] > times[i] / 1000000000LL;
        if (unchanged) continue;
        kept.push_back(std::move(files[i]));
    }
    files.swap(kept);
}

std::optional<std::int64_t> RememberBackedUp(const std::string& deviceId, int backupId, const std::wstring& file,
                                             std::int64_t changeTimeNs) {
    return ProcessHelper::getInstance().backup().rememberBackedUp(deviceId, backupId, file, changeTimeNs);
}

void RestoreBackedUp(const std::string& deviceId, int backupId, const std::wstring& file,
                     std::optional<std::int64_t> previous) {
    ProcessHelper::getInstance().backup().restoreBackedUp(deviceId, backupId, file, previous);
}

std::int64_t ChangeClockNs() {
    // The fine clock: a file's change time can be finer, and later, than the
    // coarse clock once its times were read, but never later than this.
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void DropChangedBefore(std::vector<std::wstring>& files, std::int64_t ns) {
    std::erase_if(files, [ns](const std::wstring& f) {
        const std::int64_t t = changeTimeNs(f);
        return t != 0 && t < ns;
    });
}

void MoveBackedUpRecords(const std::string& deviceId, int backupId, const std::wstring& oldFolder,
                         const std::wstring& newFolder) {
    ProcessHelper::getInstance().backup().moveBackedUp(deviceId, backupId, oldFolder, newFolder);
}

void KeepNotBackedUp(const std::string& deviceId, int backupId, std::vector<std::wstring>& files) {
    if (files.empty()) return;
    DeviceDB* db = DBHelper::getInstance().getDeviceDB(deviceId);
    std::vector<std::wstring> kept;
    {
        MutexGuard guard(db->mutex);
        for (std::wstring& f : files) {
            CppSQLite3Query q;
            if (DBHelper::execQuery(db->db,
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
    }
    files.swap(kept);
    // Never seen, or backed up before: the same test as for a file whose
    // times moved.
    DropUnchangedSinceUpload(deviceId, backupId, files);
}

}  // namespace backup_detail
