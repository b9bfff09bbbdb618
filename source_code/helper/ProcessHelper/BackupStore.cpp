// Whether a file was already backed up as it is now: the store's upload rows
// of the task together with the change times this engine run recorded.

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
    const std::vector<std::optional<std::int64_t>> finishedAt =
        DBHelper::getInstance().getBackupFinishTimes(deviceId, backupId, files);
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
        // Only a file sent before has a change time to compare, read after
        // the store was asked (a change meanwhile then shows).
        const std::int64_t time = finishedAt[i] ? changeTimeNs(files[i]) : 0;
        if (finishedAt[i] && time != 0)
            unchanged = sent[i] ? *sent[i] == time : *finishedAt[i] > time / 1000000000LL;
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
    files = DBHelper::getInstance().keepBackupFilesNotQueued(deviceId, backupId, std::move(files));
    // Never seen, or backed up before: the same test as for a file whose
    // times moved.
    DropUnchangedSinceUpload(deviceId, backupId, files);
}

}  // namespace backup_detail
