// Whether a file was already backed up as it is now: the store's upload rows
// of the task together with the change times this engine run recorded.

#include "engine/Backup.h"

#include <sys/stat.h>
#include <time.h>

#include <mutex>
#include <optional>

#include "engine/ProcessHelper.h"
#include "store/DBHelper.h"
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

namespace {

// Whether each of `files` was backed up as it is now (see
// DropUnchangedSinceUpload).
std::vector<bool> unchangedSinceUpload(const std::string& deviceId, int backupId,
                                       const std::vector<std::wstring>& files) {
    std::vector<bool> unchanged(files.size(), false);
    if (files.empty()) return unchanged;
    const std::vector<std::optional<std::int64_t>> finishedAt =
        DBHelper::getInstance().getBackupFinishTimes(deviceId, backupId, files);
    // The change time of the version sent, where this engine run finished
    // the row: finer than the store's seconds, so a file changed and finished
    // within one second is still known as unchanged. Recorded for the version
    // that was sent, never for a file merely seen: a file whose new version
    // was not queued must not count as backed up.
    const std::vector<std::optional<std::int64_t>> sent =
        ProcessHelper::getInstance().backup().backedUpChangeTimes(deviceId, backupId, files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Only a file sent before has a change time to compare, read after
        // the store was asked (a change meanwhile then shows).
        const std::int64_t time = finishedAt[i] ? changeTimeNs(files[i]) : 0;
        if (finishedAt[i] && time != 0)
            unchanged[i] = sent[i] ? *sent[i] == time : *finishedAt[i] > time / 1000000000LL;
    }
    return unchanged;
}

}  // namespace

void DropUnchangedSinceUpload(const std::string& deviceId, int backupId, std::vector<std::wstring>& files) {
    const std::vector<bool> unchanged = unchangedSinceUpload(deviceId, backupId, files);
    std::vector<std::wstring> kept;
    kept.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!unchanged[i]) kept.push_back(std::move(files[i]));
    files.swap(kept);
}

void QueueUnlessBackedUp(std::int64_t userId, const std::string& deviceId, int backupId,
                         std::vector<std::wstring> files, std::vector<LocalFileFacts> facts, bool commitsWait) {
    if (files.empty()) return;
    std::lock_guard<std::mutex> follow(ProcessHelper::getInstance().backup().folderFollowLock());
    const std::vector<bool> unchanged = unchangedSinceUpload(deviceId, backupId, files);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (unchanged[i]) continue;
        if (kept != i) {
            files[kept] = std::move(files[i]);
            if (!facts.empty()) facts[kept] = facts[i];
        }
        ++kept;
    }
    files.resize(kept);
    if (!facts.empty()) facts.resize(kept);
    if (files.empty()) return;
    if (facts.empty())
        DBHelper::getInstance().addBackupUploadFiles(userId, deviceId, backupId, files, {false, nullptr, commitsWait});
    else
        DBHelper::getInstance().addBackupUploadFiles(userId, deviceId, backupId, files,
                                                     {true, facts.data(), commitsWait});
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
