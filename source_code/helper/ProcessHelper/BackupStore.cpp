// What the backup needs of the transfer database beyond the store's own
// calls: whether a file was already backed up as it is now.

#include "helper/ProcessHelper/Backup.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <tuple>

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

// The change time each file had when this process last finished its backup
// row: finer than the store's seconds, so a file changed and finished within
// one second is still known as unchanged. Recorded for the version that was
// sent, never for a file merely seen: a file whose new version was not
// queued must not count as backed up.
struct QueuedTimes {
    std::mutex m;
    std::map<std::tuple<std::string, int, std::wstring>, std::int64_t> times;
};
QueuedTimes& queuedTimes() {
    static auto* q = new QueuedTimes;
    return *q;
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
    QueuedTimes& qt = queuedTimes();
    std::lock_guard<std::mutex> g(qt.m);
    std::vector<std::wstring> kept;
    kept.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto key = std::make_tuple(deviceId, backupId, files[i]);
        bool unchanged = false;
        if (finished[i] && times[i] != 0) {
            auto it = qt.times.find(key);
            unchanged = it != qt.times.end() ? it->second == times[i]
                                             : finishedAt[i] > times[i] / 1000000000LL;
        }
        if (unchanged) continue;
        kept.push_back(std::move(files[i]));
    }
    files.swap(kept);
}

void RememberBackedUp(const std::string& deviceId, int backupId, const std::wstring& file, std::int64_t changeTimeNs) {
    QueuedTimes& qt = queuedTimes();
    std::lock_guard<std::mutex> g(qt.m);
    qt.times[std::make_tuple(deviceId, backupId, file)] = changeTimeNs;
}

void MoveBackedUpRecords(const std::string& deviceId, int backupId, const std::wstring& oldFolder,
                         const std::wstring& newFolder) {
    const std::wstring prefix = oldFolder + L"/";
    QueuedTimes& qt = queuedTimes();
    std::lock_guard<std::mutex> g(qt.m);
    std::vector<std::pair<std::wstring, std::int64_t>> moved;
    for (auto it = qt.times.begin(); it != qt.times.end();) {
        const auto& [device, backup, file] = it->first;
        if (device == deviceId && backup == backupId && file.compare(0, prefix.size(), prefix) == 0) {
            moved.emplace_back(newFolder + L"/" + file.substr(prefix.size()), it->second);
            it = qt.times.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [file, time] : moved) qt.times[std::make_tuple(deviceId, backupId, std::move(file))] = time;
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
