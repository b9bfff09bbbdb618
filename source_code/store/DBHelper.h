// The local store: the main database (users, view settings, restart flag,
// backup tasks, device pictures) and one transfer database per device of the
// signed-in account. Every table operation is a member here, runs through
// execDML/execQuery and never raises.
//
// Locks: mainMutex guards the main database, each DeviceDB has its own
// mutex, deviceDBsMutex guards the cache of open transfer databases. Order:
// mainMutex before a device mutex; never wait for mainMutex while holding a
// device mutex; never hold two device mutexes; never hold any of them while
// a result is delivered to the UI.
#pragma once

#include "results/ResultKind.h"
#include "results/TaskRecords.h"
#include "store/DBRecords.h"
#include "platform/win/WinMutex.h"
#include "sqlite/CppSQLite3.h"

#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct LocalFileFacts;

class DeviceDB {
public:
    DeviceDB();
    ~DeviceDB();
    DeviceDB(const DeviceDB&) = delete;
    DeviceDB& operator=(const DeviceDB&) = delete;

    // Creates the transfer tables and resets rows that a previous run left
    // in flight.
    bool createTables();
    // Runs the migration list of older files, then rebuilds the file-row
    // unique keys.
    bool upgradeTables();

    CppSQLite3DB db;
    HANDLE mutex;
};

// Held for a stretch of many queueing calls on a device's database (a
// backup scan that queues folder after folder): the larger queueing page
// cache (kQueueingCacheKiB), which each call would otherwise build up and
// give back, and the log's write-back deferred to the end of the stretch
// (CppSQLite3LogHold), which the calls' commits would otherwise each wait
// for. Calls made with `commitsWait` false leave their commits' wait for
// the disk to its end: end() (or the hold going away) puts everything
// committed meanwhile on the disk, and a caller that records anything that
// relies on those rows (a backup's time marks) calls it first.
class QueueingHold {
public:
    QueueingHold(DeviceDB* db, int kibibytes);
    ~QueueingHold();
    QueueingHold(const QueueingHold&) = delete;
    QueueingHold& operator=(const QueueingHold&) = delete;

    // False when the log could not be written back whole (the rows are on
    // the disk with the connection's next commit that waits).
    bool end();

private:
    DeviceDB* db_;
    std::unique_ptr<CppSQLite3CacheSize> cache_;
    std::unique_ptr<CppSQLite3LogHold> log_;
};

class DBHelper {
public:
    static DBHelper& getInstance();

    // Opens the main database under the application data folder (the
    // QUILLMERE_HOME root when set). A store that cannot open its file stays
    // usable: its operations then fail and return their failure results.
    // Its results go to `results` (the process's: ResultHandOff::process).
    explicit DBHelper(ResultSink& results = ResultHandOff::process());
    explicit DBHelper(const std::filesystem::path& appDataRoot, ResultSink& results = ResultHandOff::process());
    ~DBHelper();
    DBHelper(const DBHelper&) = delete;
    DBHelper& operator=(const DBHelper&) = delete;

    // ---- access layer
    static int execDML(CppSQLite3DB& db, const char* sql, const SqlValues& values = {},
                       std::string* error = nullptr);
    // As execDML, for rows whose loss in a crash of the whole machine costs
    // nothing that matters (a preference, a cached address): the commit
    // does not wait for the disk (CppSQLite3DB::execCachedDMLLazy).
    static int execDMLLazy(CppSQLite3DB& db, const char* sql, const SqlValues& values);
    // As execDML, and the number of rows the statement changed.
    static int execDMLChanges(CppSQLite3DB& db, const char* sql, const SqlValues& values, int* changes,
                              std::string* error = nullptr);
    static int execQuery(CppSQLite3DB& db, const char* sql, const SqlValues& values, CppSQLite3Query& query,
                         std::string* error = nullptr);
    DeviceDB* getDeviceDB(const std::string& faccId);
    bool isMainDBOpen() const { return mainDB.isOpen(); }
    // The login mobile of the signed-in account ("" before a login).
    std::string getLoginMobile() const;

    // ---- main schema
    bool createMainTables();
    bool upgradeMainTables();

    // ---- data folders and file paths
    std::wstring getExeDir() const;
    bool getFileThumbnailPath(const std::string& faccId, const std::wstring& fileKey, std::wstring& outPath);
    bool getDeviceThumbnailPath(const std::string& faccId, std::wstring& outPath);
    bool getFileCachePath(const std::wstring& fileName, std::wstring& outPath);
    bool isFileCached(const std::wstring& fileName, const std::string& md5, std::wstring& outPath);
    std::wstring getAvatarPath();
    std::wstring getDumpFilePath() const;
    std::wstring getLogFilePath() const;

    // ---- view settings of the signed-in user
    bool isLabelMode();
    bool isLabelListMode();
    bool isFileListMode();
    bool isMainWindowMax();
    bool isAllTaskWindowMax();
    bool isSingleTaskWindowMax();
    bool isLabelSortAsc();
    bool isFileSortAsc();
    int getLabelSortType();
    int getFileSortType();
    void getMainWindowSize(int* width, int* height);
    void getAllTaskWindowSize(int* width, int* height);
    void getSingleTaskWindowSize(int* width, int* height);
    void setMainWindowMax(bool value);
    void setAllTaskWindowMax(bool value);
    void setSingleTaskWindowMax(bool value);
    void setLabelSortAsc(bool value);
    void setFileSortAsc(bool value);
    void setLabelSortType(int value);
    void setFileSortType(int value);
    void setMainWindowSize(int width, int height);
    void setAllTaskWindowSize(int width, int height);
    void setSingleTaskWindowSize(int width, int height);
    void toggleLabelMode();
    void toggleLabelListMode();
    void toggleFileListMode();
    void setRestartFlag();
    bool checkRestartFlag(bool clear);

    // ---- login records and bound devices
    bool recordLoginAttempt(const std::string& mobile);
    bool saveLoginResult(const std::string& mobile, const std::string& password, bool isAutoLogin,
                         bool isRememberPassword);
    bool getLastLoginUser(UserInfo* out);
    bool isUserExists(const std::string& mobile, bool* exists);
    bool setDeviceThumbUrl(const std::string& faccId, const std::string& url);
    std::string getDeviceThumbUrl(const std::string& faccId);

    // ---- adding uploads
    // The page cache of a device's connection while files are queued: a
    // queue of about 200,000 rows with its indexes fits.
    static constexpr int kQueueingCacheKiB = 64 * 1024;
    // The queueing hold of the device's database, held until the handle goes.
    std::unique_ptr<QueueingHold> holdQueueing(const std::string& faccId);
    // A failure to queue (the store's own text) goes to `failure` when given.
    bool addUploadFolders(const UploadRequest& request, std::string* failure = nullptr);
    bool addUploadFiles(const UploadRequest& request, int64_t userId, std::string* failure = nullptr);
    bool insertTransferTask(DeviceDB* db, bool isUpload, const std::wstring& rootParentLabelId,
                            const std::wstring& rootParentLocalPath, int64_t* taskId);
    // False when rows could not be stored; the store's text goes to
    // `failure` when given.
    bool insertUploadFolders(DeviceDB* db, int64_t taskId, const std::vector<std::wstring>& folders,
                             const std::wstring& parentLabelId, std::string* failure = nullptr);
    bool insertUploadFiles(DeviceDB* db, MutexGuard& guard, const UploadRowsTarget& target,
                           const std::vector<std::wstring>& files, std::string* failure = nullptr,
                           const UploadRowsOptions& options = {});
    // One group of at most 20 files: rows inserted by one statement; the rows
    // new to the list are returned (nullptr when there are none). `facts`,
    // when given, holds the files' size and time already read, in order.
    std::unique_ptr<TaskRowsResult> insertUploadGroup(DeviceDB* db, const UploadRowsTarget& target,
                                                      const std::vector<std::wstring>& files,
                                                      const LocalFileFacts* facts = nullptr,
                                                      std::string* failure = nullptr);
    // Tells the transfer list and the upload queue about rows a group added.
    void announceUploadGroup(MutexGuard& guard, std::unique_ptr<TaskRowsResult> added);
    bool checkUploadFileQueued(DeviceDB* db, int32_t backupId, const std::wstring& parentLabelId,
                               const std::wstring& nasPath, const std::wstring& localPath, int64_t modifyTime,
                               bool* exists);

    // ---- folder queue and row deletion
    bool getNextTransferFolder(const std::string& faccId, TransferFolderInfo* folderInfo, bool isUpload);
    // One level of an upload folder walked: its files become upload rows of
    // task `taskId` (announced as insertUploadFiles does, the device lock
    // given up for each announcement), its sub-folders folder rows of the
    // task. False when rows could not be stored; the store's text goes to
    // `failure` when given.
    bool addWalkedUploadFiles(const std::string& faccId, int64_t taskId, int64_t userId,
                              const std::vector<std::wstring>& files, const std::wstring& parentLabelId,
                              std::string* failure = nullptr);
    bool addWalkedUploadFolders(const std::string& faccId, int64_t taskId, const std::vector<std::wstring>& folders,
                                const std::wstring& parentLabelId, std::string* failure = nullptr);
    std::wstring getTaskRootLocalPath(const std::string& faccId, int64_t taskId);
    void deleteTransferFolder(const std::string& faccId, int64_t folderId);
    void deleteTransferTaskIfDone(const std::string& faccId, int64_t taskId);
    void deleteUploadFiles(const std::string& faccId, const std::vector<int64_t>& fileIds);
    // Deletes the row only while it still names `localPath` (a row that
    // followed a renamed folder meanwhile stays); true when it was deleted.
    bool deleteUploadFileAt(const std::string& faccId, int64_t fileId, const std::wstring& localPath);
    void resetFailedUploads(const std::string& faccId);
    void deleteDownloadFiles(const std::string& faccId, const std::vector<int64_t>& fileIds);

    // ---- counters
    TransferStatusCounts getTransferStatusCounts(const std::string& faccId);

    // ---- adding downloads
    bool addDownloadFolders(const DownloadRequest& request);
    bool addDownloadFiles(const DownloadRequest& request);
    void insertDownloadFolders(const DownloadRequest& request, DeviceDB* db, int64_t taskId,
                               const std::vector<Json::Value>& items, const std::wstring& localFolder);
    void insertDownloadFiles(const DownloadRequest& request, DeviceDB* db, MutexGuard& guard, int64_t taskId,
                             const std::vector<Json::Value>& items, const std::wstring& localFolder);
    bool checkDownloadFileDone(DeviceDB* db, const std::string& nasFileId, const std::string& localPath,
                               const std::string& fileHash, bool* exists, const std::string& nasFilePath,
                               int type);
    // A PC-hosted row replaces an earlier row of the same local path (the
    // key has no device path and no hash): the earlier row's partial
    // download stays for the new one only when both name the same device
    // path and version of the file (size and modification time).
    void dropPartialOfOtherVersion(DeviceDB* db, const std::string& nasFilePath, const std::string& localPath,
                                   int64_t fileBytes, int64_t modifyTimestamp);

    // ---- upload rows: lists and counts
    std::vector<UploadFileInfo> getUploadFiles(const std::string& faccId, int64_t offset, int32_t limit);
    std::vector<UploadFileInfo> getUploadFilePage(const std::string& faccId, int64_t pageOffset, int32_t window,
                                                  int32_t count, bool fromEnd);
    int64_t countUnfinishedUploads(const std::string& faccId);
    bool getUploadFile(const std::string& faccId, int64_t fileId, UploadFileInfo* out);
    int32_t getUploadFileStatus(const std::string& faccId, int64_t fileId);

    // ---- choosing the next upload, hashing
    bool getNextUploadFile(const std::string& faccId, int32_t status, UploadFileInfo* out);
    // The next row of the first of `statuses` that has one, all looked at in
    // one hold of the device lock: a row another worker moves from a later
    // status to an earlier one meanwhile cannot be passed over for the row
    // behind it.
    bool getNextUploadFileOf(const std::string& faccId, std::initializer_list<int32_t> statuses,
                             UploadFileInfo* out);
    // Chooses the next row of `status` as getNextUploadFile does and, in the
    // same hold of the device lock, moves it to `claimStatus`; a row can be
    // claimed by one worker only. The out record carries the new status.
    bool claimNextUploadFile(const std::string& faccId, int32_t status, int32_t claimStatus, UploadFileInfo* out);
    // Moves one row from `fromStatus` to `toStatus`; false when the row was
    // not in `fromStatus` (another worker has it, or it was paused).
    bool claimUploadFile(const std::string& faccId, int64_t fileId, int32_t fromStatus, int32_t toStatus);
    void getBackupFilesByStatus(const std::string& faccId, int32_t status, std::vector<UploadFileInfo>* out,
                                bool alsoWaiting);
    int32_t countHashedUploads(const std::string& faccId);
    // The bytes of the rows in status 1 (hashed, waiting to be sent); 0 on
    // failure.
    int64_t hashedUploadBytes(const std::string& faccId);
    bool getUploadFileHash(const std::string& faccId, int64_t fileId, std::string* out);
    // Stores a hash with the last-write time, size and version key of the
    // file it was computed from; the status is left as it is.
    bool setUploadFileHash(const std::string& faccId, int64_t fileId, const std::string& hash, int64_t lastModifyTime,
                           int64_t bytes, const std::string& version);
    bool setUploadFileBytes(const std::string& faccId, int64_t fileId, int64_t bytes);
    // The same with status 1 (a paused row stays paused). An empty hash with
    // time 0 and no version drops the record.
    bool setUploadFileHashResult(const std::string& faccId, int64_t fileId, const std::string& hash,
                                 int64_t lastModifyTime, int64_t bytes, const std::string& version = std::string());
    // The file of an unfinished row changed since it was hashed or while it
    // was sent: the row forgets its hash, version and offset, takes the
    // file's new size and waits to be hashed and sent again (a paused row
    // stays paused).
    bool requeueChangedUploadFile(const std::string& faccId, int64_t fileId, int64_t bytes);
    // Sets or clears the row's mark that the device keeps bytes of another
    // version under its path (UploadFileInfo::resendWhole). False when it
    // could not be stored.
    bool setUploadResendWhole(const std::string& faccId, int64_t fileId, bool resend);

    // ---- upload status, offsets, pause and resume
    bool setUploadFileStatus(const std::string& faccId, int64_t fileId, int32_t status,
                             const std::string& errorMessage);
    void deferUploadFile(const std::string& faccId, int64_t fileId);
    bool setUploadFileOffset(const std::string& faccId, int64_t fileId, int64_t offset, int64_t fileBytes);
    void setUploadFilesPaused(const std::string& faccId, bool paused, const std::vector<int64_t>& fileIds);
    void setAllUploadFilesPaused(const std::string& faccId, bool paused);
    void deleteUnfinishedUploads(const std::string& faccId);
    // Wait before a deferred row is announced (1000 ms; tests shorten it).
    void setDeferNoticeDelayMs(int ms) { deferNoticeDelayMs_ = ms; }

    // ---- download rows
    std::vector<DownloadFileInfo> getDownloadFiles(const std::string& faccId, int64_t offset, int32_t limit);
    std::vector<DownloadFileInfo> getDownloadFilePage(const std::string& faccId, int64_t pageOffset,
                                                      int32_t window, int32_t count);
    int64_t countUnfinishedDownloads(const std::string& faccId);
    bool getDownloadFile(const std::string& faccId, int64_t fileId, DownloadFileInfo* out);
    void getWaitingDownloadFiles(const std::string& faccId, std::vector<DownloadFileInfo>* out);
    int32_t getDownloadFileStatus(const std::string& faccId, int64_t fileId);
    bool setDownloadFileStatus(const std::string& faccId, int64_t fileId, int32_t status,
                               const std::string& errorMessage);
    bool setDownloadFileOffset(const std::string& faccId, int64_t fileId, int64_t offset, int64_t fileBytes);
    // The row takes the version of its file the device names now (hash,
    // size and modification time; -1: not named) and starts from its first
    // byte. False when the row is gone, or when another row already names
    // that version of the file for the same local path (the row is then
    // left as it was).
    bool setDownloadFileSource(const std::string& faccId, int64_t fileId, const std::string& fileHash,
                               int64_t fileBytes, int64_t modifyTimestamp);
    void setDownloadFilesPaused(const std::string& faccId, bool paused, const std::vector<int64_t>& fileIds);
    void setAllDownloadFilesPaused(const std::string& faccId, bool paused);
    void deleteUnfinishedDownloads(const std::string& faccId);

    // ---- finished transfers
    std::vector<TransferHistoryItem> getTransferHistory(const std::string& faccId, int64_t offset, int32_t limit);
    std::vector<TransferHistoryItem> getTransferHistoryPage(const std::string& faccId, int64_t pageOffset,
                                                            int32_t window, int32_t count);
    int64_t countFinishedTransfers(const std::string& faccId);
    void clearTransferHistory(const std::string& faccId);

    // ---- backup tasks
    std::vector<int32_t> getBackupIds(const std::string& faccId);
    std::vector<BackupTaskInfo> getBackupTasks(const std::string& faccId);
    bool getBackupTask(int32_t backupId, BackupTaskInfo* out);
    std::wstring getBackupLocalPath(int32_t backupId);
    std::wstring getBackupLabelId(int32_t backupId);
    bool queryBackupLabelId(int32_t backupId, std::wstring& out);
    std::string getBackupFaccId(int32_t backupId);
    bool isBackupTaskExists(int32_t backupId);
    bool isBackupScanning(int32_t backupId);
    void setBackupStatus(int32_t backupId, int32_t status);
    void updateBackupTimestamps(int32_t backupId, int64_t lastScan, int64_t lastCreate, int64_t lastModify);
    void setBackupTotals(int32_t backupId, int64_t totalCount, int64_t totalBytes);
    // The end of a complete scan in one commit (one wait for the disk): the
    // marks move (as updateBackupTimestamps), the totals (as
    // setBackupTotals) and the status are set.
    void recordCompleteBackupScan(int32_t backupId, int64_t lastScan, int64_t lastCreate, int64_t lastModify,
                                  int64_t totalCount, int64_t totalBytes, int32_t status);
    bool getBackupTaskJson(int32_t backupId, Json::Value& out);

    // ---- legacy backup-file rows
    std::vector<BackupFileInfo> getBackupFiles(const std::string& faccId, int32_t backupId, int64_t offset,
                                               int32_t limit);
    int64_t countUnfinishedBackupFiles(const std::string& faccId, int32_t backupId);
    bool getBackupFile(const std::string& faccId, int64_t fileId, BackupFileInfo* out);
    int32_t getBackupFileStatus(const std::string& faccId, int64_t fileId);
    void setBackupFilesPaused(const std::string& faccId, bool pause, const std::vector<int64_t>& fileIds);
    void setBackupFilesPausedForBackupId(const std::string& faccId, int32_t backupId, bool pause);
    void setBackupFilesPausedForBackupIds(const std::string& faccId, bool pause,
                                          const std::vector<int32_t>& backupIds);
    void setAllBackupFilesPaused(const std::string& faccId, bool pause);
    void deleteBackupFiles(const std::string& faccId, const std::vector<int64_t>& fileIds);
    void deleteUnfinishedBackupFiles(const std::string& faccId, int32_t backupId);

    // ---- creating, handing over and deleting backup tasks
    bool createBackupTask(const std::string& localPath);
    std::string getPendingBackupPath();
    bool addBackupTask(const std::wstring& localPath, const std::wstring& nasLabelPath, const std::string& faccId,
                       const std::wstring& labelId);
    std::vector<std::string> deleteBackupTasks(const std::string& faccId, const std::vector<int32_t>& backupIds);
    // Queues files of a backup task (full local paths) as upload rows.
    void addBackupUploadFiles(int64_t userId, const std::string& faccId, int32_t backupId,
                              const std::vector<std::wstring>& files, const UploadRowsOptions& options = {});
    // A sub-folder of a backed-up folder was renamed from `oldFolder` to
    // `newFolder` (full local paths): the task's upload rows below it follow,
    // local paths and device folders alike, so waiting rows still find their
    // files and finished ones keep telling which files the device holds.
    // With `unfinishedOnly` the finished rows stay (the device kept those
    // files under the old name).
    void moveBackupUploadFolder(const std::string& faccId, int32_t backupId, const std::wstring& oldFolder,
                                const std::wstring& newFolder, bool unfinishedOnly = false);

    // ---- what a backup task sent or has on its way (files by full local path)
    // The finish time (seconds) of the newest finished upload row of the
    // task for each of `files`, in their order; none where the task never
    // finished the file (or its rows could not be read).
    std::vector<std::optional<int64_t>> getBackupFinishTimes(const std::string& faccId, int32_t backupId,
                                                             const std::vector<std::wstring>& files);
    // Of `files`, in their order, those with no unfinished upload row of the
    // task. A file whose rows could not be read is left out (the next scan
    // asks again rather than queueing it twice).
    std::vector<std::wstring> keepBackupFilesNotQueued(const std::string& faccId, int32_t backupId,
                                                       std::vector<std::wstring> files);

    // Where the store's results go (the sink it was made with).
    ResultSink& results() { return results_; }

    // Fields, in this order.
    ResultSink& results_;
    std::wstring appDataDir;
    std::map<std::string, std::unique_ptr<DeviceDB>> deviceDBs;
    CppSQLite3DB mainDB;
    HANDLE mainMutex;
    HANDLE deviceDBsMutex;

private:
    // The bodies of createMainTables / upgradeMainTables; the main lock held.
    bool createMainTablesLocked();
    bool upgradeMainTablesLocked();
    // Makes the main database when there is none yet: built complete under
    // another name, put on the disk, then renamed into place, so that the
    // name only ever stands for a whole store. False when it could not be
    // built (the database is then made in place as before).
    bool buildNewMainStore(const std::filesystem::path& file);
    bool readUserFlag(const char* column, bool fallback);
    int readUserInt(const char* column, int fallback);
    void readUserSize(const char* widthColumn, const char* heightColumn, int* width, int* height);
    void writeUserColumns(const char* setClause, const SqlValues& values);
    bool currentUserId(int64_t* userId);
    std::vector<int32_t> getBackupIdsLocked(const std::string& faccId);
    bool readBackupColumn(int32_t backupId, const char* column, std::string* out);
    std::vector<UploadFileInfo> readUploadRows(DeviceDB* db, const std::string& sql, const SqlValues& values,
                                               bool fullRow);
    std::vector<DownloadFileInfo> readDownloadRows(DeviceDB* db, const std::string& sql, bool withThirty);
    int64_t readCount(DeviceDB* db, const std::string& sql, const char* column, bool* ok);
    int32_t readStatus(DeviceDB* db, const std::string& sql);

    std::filesystem::path appDataRoot_;
    DeviceDB failedDB_; // handed out, closed, when a transfer database cannot be opened
    int deferNoticeDelayMs_ = 1000;
};

// Ids joined in decimal with ", ".
std::string JoinIds(const std::vector<int64_t>& ids);
std::string JoinIds(const std::vector<int32_t>& ids);

// A file name made from device or cloud text, reduced to one safe name:
// separators, NUL and control characters become '_', and a name made only
// of dots (".", "..") or an empty one becomes "_".
std::wstring MakeSafeFileName(const std::wstring& name);
std::string MakeSafeFileName(const std::string& name);

// The remembered password as stored: Base64 of its DES cipher text under the
// remembered-password key of the settings; and back.
std::string EncryptRememberedPassword(const std::string& password);
std::string DecryptRememberedPassword(const std::string& stored);
