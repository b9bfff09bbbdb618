// Backup scan: one pass that counts a task's folder, queues what was created
// or changed since the previous scan, creates empty sub-folders on the device
// and moves the task's time marks forward. Also the recount of the totals and
// the temporary-file filter.

#include <algorithm>
#include "engine/ResultKinds.h"
#include <chrono>
#include <cerrno>
#include <ctime>
#include <deque>
#include <sys/stat.h>
#include <unordered_map>

#include "engine/Backup.h"
#include "engine/BackupRecords.h"
#include "engine/BackupScanRows.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "store/LocalFileFacts.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

namespace {

bool contains(const std::wstring& s, const wchar_t* part) { return s.find(part) != std::wstring::npos; }

std::wstring lastComponent(const std::wstring& path) {
    const std::size_t cut = path.find_last_of(L"/\\");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

bool isFolderNow(const std::wstring& path) {
    struct stat st {};
    return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The PC-hosted device's answer to a folder that already exists.
constexpr std::int64_t kPcFolderExists = NAS_CODE_PC_SAME_NAME_EXISTS;

// Makes sure a folder chain exists below the destination. A hardware device
// answers an existing label with its id; a PC-hosted device refuses an
// existing folder, which is what this chain wants, so each level is asked
// for and only the deepest answer decides.
bool ensureDeviceFolder(ProcessHelper& ph, const std::string& deviceId, const std::wstring& destination,
                        const std::wstring& devicePath) {
    if (!IsPcHostedDevice(deviceId)) {
        // A chain that broke off (a refused or lost answer) is asked for again
        // from the top, a bounded number of times: existing levels are found.
        for (int attempt = 0; attempt < 3; ++attempt)
            if (ph.createNasLabelPath(deviceId, destination, devicePath)) return true;
        return false;
    }
    std::wstring current = destination;
    bool ok = false;
    std::size_t start = 0;
    while (start <= devicePath.size()) {
        std::size_t cut = devicePath.find(L'\\', start);
        if (cut == std::wstring::npos) cut = devicePath.size();
        const std::wstring name = devicePath.substr(start, cut - start);
        start = cut + 1;
        if (name.empty()) continue;
        Json::Value answer;
        const HttpResult r = ph.createNasFolder(NasFolderRequest{deviceId, current, name, current, TASK_BACKUP_FILE_CHANGES}, answer);
        ok = r == HTTP_RESULT_OK || JsonInt(answer, "code", 0) == kPcFolderExists;
        current += L"\\" + name;
    }
    return ok;
}

bool isLink(const std::wstring& path) {
    struct stat st {};
    return ::lstat(WideToUtf8(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// One level of a backed-up folder: files (also through a link) and real
// sub-folders. A link to a folder is neither followed nor taken as a file:
// a link to the task folder or an ancestor would otherwise multiply the
// backup, and two such links make the walk grow without end.
void listBackupFolder(const std::wstring& folder, std::vector<std::wstring>& files,
                      std::vector<std::wstring>& folders) {
    std::vector<std::wstring> found;
    ListFolder(folder, files, found);
    for (std::wstring& d : found)
        if (!isLink(d)) folders.push_back(std::move(d));
}

std::int64_t nextMark(std::int64_t start, std::int64_t max) { return max == start ? start : max + 1; }

std::wstring withoutTrailingSeparator(std::wstring path) {
    while (path.size() > 1 && path.back() == L'/') path.pop_back();
    return path;
}

}  // namespace

bool isTempFile(const std::wstring& path) {
    std::wstring name = lastComponent(path);
    for (wchar_t& c : name)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (contains(name, L"~$")) {
        for (const wchar_t* ext : {L".doc", L".docx", L".ppt", L".pptx", L".xls", L".xlsx"})
            if (contains(name, ext)) return true;
        const std::size_t dot = name.rfind(L'.');
        if (dot != std::wstring::npos && name.substr(dot) == L".~vsd") return true;
    }
    if (contains(name, L".tmp")) {
        for (const wchar_t* marker : {L"~wr", L"~mf", L"~df", L"~rf", L"ppt", L"pub", L"vs", L"~"})
            if (contains(name, marker)) return true;
        const std::size_t dot = name.find(L'.');
        if (dot == 8) return true;
    }
    return contains(name, L".laccdb") || contains(name, L".ldb");
}

std::int64_t BackupScanTime(std::int64_t fileTime, std::int64_t now) {
    if (fileTime == 0) return 0;
    if (fileTime < 1) return 1;
    return std::min(fileTime, now);
}

bool IsBackupSkippedFile(const std::wstring& taskFolder, const std::wstring& file) {
    if (file == withoutTrailingSeparator(taskFolder) + L"/desktop.ini") return true;
    const std::wstring name = lastComponent(file);
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && name.substr(dot + 1) == L"quillmere") return true;
    return isTempFile(file);
}

namespace backup_detail {

std::wstring DevicePathBelow(const std::wstring& taskFolder, const std::wstring& relativeLocal) {
    std::wstring out = GetFileName(withoutTrailingSeparator(taskFolder), kLocalPathSep);
    std::wstring rel = relativeLocal;
    while (!rel.empty() && rel.front() == L'/') rel.erase(rel.begin());
    while (!rel.empty() && rel.back() == L'/') rel.pop_back();
    for (wchar_t& c : rel)
        if (c == L'/') c = L'\\';
    if (!rel.empty()) out += L"\\" + rel;
    return out;
}

void CollectBackupFiles(const std::wstring& taskFolder, const std::wstring& folder, std::vector<std::wstring>& out) {
    if (isLink(folder)) return;  // a folder link moved in is not followed either
    std::deque<std::wstring> queue{folder};
    while (!queue.empty()) {
        std::vector<std::wstring> files, folders;
        listBackupFolder(queue.front(), files, folders);
        queue.pop_front();
        for (const std::wstring& f : files)
            if (!IsBackupSkippedFile(taskFolder, f)) out.push_back(f);
        for (const std::wstring& d : folders) queue.push_back(d);
    }
}

}  // namespace backup_detail

namespace {

// Counts one listed file into a walk's survey: its bytes, and its times
// (clamped to the walk's start) into the latest the walk saw. A file that
// cannot be opened has no times; its size still counts.
void tally(BackupFolderSurvey& survey, const FileTimes& t, bool readable, std::int64_t started) {
    ++survey.fileCount;
    survey.byteTotal += t.size;
    if (!readable) return;
    BackupScanTimes& latest = survey.latest;
    latest.access = std::max(latest.access, BackupScanTime(t.access, started));
    latest.create = std::max(latest.create, BackupScanTime(t.create, started));
    latest.modify = std::max(latest.modify, BackupScanTime(t.modify, started));
}

}  // namespace

void ProcessHelper::getMaxScanTimestamp(const std::wstring& folder, const BackupScanTimes& start,
                                        BackupFolderSurvey& out) {
    const std::int64_t started = static_cast<std::int64_t>(std::time(nullptr));
    out = BackupFolderSurvey{start, 0, 0};
    std::int64_t folders = 0;
    const std::wstring root = withoutTrailingSeparator(folder);
    const std::wstring ownDesktopIni = root + L"/desktop.ini";
    std::deque<std::wstring> queue{root};
    while (!queue.empty()) {
        std::vector<std::wstring> files, subFolders;
        listBackupFolder(queue.front(), files, subFolders);
        queue.pop_front();
        ++folders;
        for (const std::wstring& d : subFolders) queue.push_back(d);
        for (const std::wstring& f : files) {
            if (f == ownDesktopIni) continue;
            // One status read for the size and the three times.
            FileTimes t;
            const bool readable = GetFileTimes(f, t);
            tally(out, t, readable, started);
        }
    }
    QM_LOG("SCAN BACKUP PREPARATION DONE: backup_local_path(%s), sub_folders_count(%lld), sub_files_count(%lld), "
           "used_seconds(%lld)",
           WideToUtf8(root).c_str(), static_cast<long long>(folders), static_cast<long long>(out.fileCount),
           static_cast<long long>(std::time(nullptr) - started));
}

namespace {

using backup_detail::FolderFacts;

// A file that cannot be read because it is no longer there.
bool isGone(int error) { return error == ENOENT || error == ENOTDIR; }

// The task's existence is asked for every so many files of a folder (and
// after each folder): a deleted task stops the walk within a few files.
constexpr std::size_t kFilesBetweenTaskChecks = 256;

// One listed folder's files, counted and sorted in one status read each:
// every file but the task folder's own desktop.ini counts into the survey
// (the task's totals and the latest times, which become the next marks);
// of the files the backup takes, those created or written since the marks
// (or with a time that cannot be read) go to `queued`, the others to
// `outsideWindow`; a file gone since the listing goes nowhere. The window's
// upper end is the latest time the walk saw, which every file read in this
// same walk is within. False when the task was deleted meanwhile.
bool sortScannedFiles(const std::vector<std::wstring>& files, const std::wstring& localPath, int backupId,
                      const BackupScanTimes& marks, std::int64_t now, BackupFolderSurvey& survey,
                      std::vector<std::wstring>& queued, std::vector<std::wstring>& outsideWindow,
                      FolderFacts& facts) {
    DBHelper& db = DBHelper::getInstance();
    const std::wstring ownDesktopIni = localPath + L"/desktop.ini";
    std::size_t sorted = 0;
    for (const std::wstring& f : files) {
        if (f == ownDesktopIni) continue;
        FileTimes t;
        const bool readable = GetFileTimes(f, t);
        const int error = readable ? 0 : GetLastFileError();
        tally(survey, t, readable, now);
        if (IsBackupSkippedFile(localPath, f)) continue;
        if (sorted++ % kFilesBetweenTaskChecks == 0 && !db.isBackupTaskExists(backupId)) return false;
        if (readable ? t.folder : isGone(error)) {
            // Gone since the folder was listed (renamed, or moved with its
            // folder): not queued under its old name. The watcher reports
            // where it went, and a row queued here could follow its folder's
            // rename and send the file a second time.
            continue;
        }
        // What its row records: the size, and the last change of a file
        // that can be read (as the store would read them now).
        facts[f] = LocalFileFacts{t.size, readable ? t.modify : 0};
        const std::int64_t a = BackupScanTime(t.access, now);
        const std::int64_t c = BackupScanTime(t.create, now);
        const std::int64_t m = BackupScanTime(t.modify, now);
        if (c >= marks.create || m >= marks.modify || a == 0 || c == 0 || m == 0)
            queued.push_back(f);
        else
            outsideWindow.push_back(f);
    }
    return db.isBackupTaskExists(backupId);
}

}  // namespace

void ProcessHelper::backupScanMain(BackupQueueJob& job) {
    DBHelper& db = DBHelper::getInstance();
    Json::Value row;
    if (!db.getBackupTaskJson(job.backup_id, row)) return;

    startUploadTasks(job.facc_id);
    RefreshTransferCounts(job.facc_id);
    db.setBackupStatus(job.backup_id, BACKUP_STATUS_SCANNING);
    send(kBackupScanStarted, new BackupTaskRef{job.facc_id, job.backup_id});

    const std::wstring localPath = withoutTrailingSeparator(Utf8ToWide(JsonText(row, "local_path")));
    const std::wstring labelId = Utf8ToWide(JsonText(row, "label_id"));
    BackupScanTimes marks;
    if (!job.full_rescan) {
        marks.access = JsonInt(row, "last_scan_timestamp", 0);
        marks.create = JsonInt(row, "last_create_timestamp", 0);
        marks.modify = JsonInt(row, "last_modify_timestamp", 0);
    }

    // The folders' rows go into the store one folder after another: the
    // store keeps its large cache for them all, and writes its log back, and
    // waits for the disk, once at the end.
    const auto hold = db.holdQueueing(job.facc_id);
    bool complete = true;
    // A watcher that is opening the folder gets a moment: a walk that begins
    // after the open covers the time before it.
    const BackupState::ScanWalk walk = backup_.beginScanWalk(job.backup_id, std::chrono::seconds(2));
    // The files found go into the store on a thread of their own while the
    // walk goes on.
    backup_detail::ScanRowWriter rows{job, walk, getAccountId()};
    // One walk reads each file once: it counts the totals and the latest
    // times (the next marks) as it sorts the files against the marks.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    BackupFolderSurvey survey{marks, 0, 0};
    std::deque<std::wstring> queue{localPath};
    while (!queue.empty()) {
        if (isTaskObsolete(job.queue_id)) {
            complete = false;
            break;
        }
        const std::wstring folder = queue.front();
        std::vector<std::wstring> files, subFolders;
        listBackupFolder(folder, files, subFolders);
        std::vector<std::wstring> queued, outsideWindow;
        FolderFacts facts;
        if (!sortScannedFiles(files, localPath, job.backup_id, marks, now, survey, queued, outsideWindow, facts)) {
            complete = false;
            break;
        }
        if (files.empty() && subFolders.empty() && isFolderNow(folder)) {
            const std::wstring rel = folder.size() > localPath.size() ? folder.substr(localPath.size()) : L"";
            if (!ensureDeviceFolder(*this, job.facc_id, labelId, backup_detail::DevicePathBelow(localPath, rel)))
                QM_LOG("BACKUP FOLDER CREATE FAIL: facc_id(%s), backup_id(%d), folder(%s)", job.facc_id.c_str(),
                       job.backup_id, WideToUtf8(folder).c_str());
        }
        rows.hand(std::move(queued), std::move(outsideWindow), std::move(facts));
        queue.pop_front();
        for (const std::wstring& d : subFolders) queue.push_back(d);
    }
    // What the walk found goes in whether it ended or stopped short, and is
    // on the disk before the marks move past it.
    rows.finish();
    if (!hold->end()) {
        QM_LOG("BACKUP SCAN ROWS NOT WRITTEN BACK: facc_id(%s), backup_id(%d)", job.facc_id.c_str(), job.backup_id);
        complete = false;
    }

    // The marks and the totals move only after a complete walk: a walk cut
    // short left folders unvisited whose files lie inside the window.
    backup_.endScanWalk(job.backup_id, walk, complete);
    if (complete) {
        const BackupScanTimes& latest = survey.latest;
        db.recordCompleteBackupScan(job.backup_id, nextMark(marks.access, latest.access),
                                    nextMark(marks.create, latest.create), nextMark(marks.modify, latest.modify),
                                    survey.fileCount, survey.byteTotal, BACKUP_STATUS_IDLE);
        send(kBackupTotals, new BackupTotalsNotice{job.facc_id, job.backup_id, 0, survey.fileCount, survey.byteTotal});
    } else {
        db.setBackupStatus(job.backup_id, BACKUP_STATUS_IDLE);
    }
    send(kBackupScanDone, new BackupTaskRef{job.facc_id, job.backup_id});
}

void ProcessHelper::updateBackupTotalInfoMain(BackupQueueJob& job) {
    DBHelper& db = DBHelper::getInstance();
    const std::wstring localPath = db.getBackupLocalPath(job.backup_id);
    if (localPath.empty()) return;
    BackupFolderSurvey survey;
    getMaxScanTimestamp(localPath, BackupScanTimes{}, survey);
    db.setBackupTotals(job.backup_id, survey.fileCount, survey.byteTotal);
    send(kBackupTotals,
                   new BackupTotalsNotice{job.facc_id, job.backup_id, 0, survey.fileCount, survey.byteTotal});
}
