// TaskWindow: the transfer list. One all-devices window (getInstance) and,
// on demand, one window per device (getDeviceWindow); the same class builds
// both. Lists, counts and operations are jobs posted to the engine; their
// results come back through the dispatcher (TaskResults.h), which hands each
// result to the all-devices window and then to the device's own window.
#pragma once

#include "engine/BackupRecords.h"
#include "engine/TransferRecords.h"
#include "platform/ui/UIList.h"
#include "ui/base/TwoWayMap.h"
#include "ui/base/WindowBaseUI.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CommonMainButton;
class CommonMaxWindowButton;
class CommonSecondButton;
class CommonTableRow;
class CommonTableUI;
class CommonWaitingUI;
class PageUI;
class TaskContainer;
class TaskDeviceEntry;
class TaskTypeEntry;

struct TaskDeviceGroup {
    TaskTypeEntry* uploads = nullptr;
    TaskTypeEntry* downloads = nullptr;
    TaskTypeEntry* autoBackup = nullptr;
    int32_t backupTaskId = -1;
    TaskTypeEntry* finished = nullptr;
};

struct TaskTypeEntryInfo {
    TaskDeviceEntry* device = nullptr;
    int32_t kind = 0;
};

struct FinishedRowKey {
    int64_t fileId = -1;
    int32_t kind = 0;
    bool operator<(const FinishedRowKey& o) const { return fileId != o.fileId ? fileId < o.fileId : kind < o.kind; }
    bool operator==(const FinishedRowKey& o) const { return fileId == o.fileId && kind == o.kind; }
};

// The list a window last asked for: a page result of another list is not
// applied by this window.
struct WantedTaskList {
    std::string deviceId;
    int32_t kind = 0;
    int32_t backupId = -1;
    bool pending = false;  // the window waits for that list's page
    // Rows of that list were announced or removed while the page was on its
    // way: the page may have been read before, so it is asked for again.
    bool changedMeanwhile = false;
};

class TaskWindow : public WindowBaseUI {
public:
    static TaskWindow* getInstance();
    // The all-devices window when it was made already, else null.
    static TaskWindow* existingInstance();
    static TaskWindow* getDeviceWindow(const std::string& devkey);
    static bool hasDeviceWindow(const std::string& devkey);
    // The device's window when one is registered, else null.
    static TaskWindow* findDeviceWindow(const std::string& devkey);
    static void removeDeviceWindow(TaskWindow* window);
    static void refreshEntry(const std::string& devkey);
    bool isDeviceWindow() const;

    // Opens the all-devices window (the tasks button) or the device's window
    // (the device menu's transfer-list item) with the stored size.
    static void openAllDevices();
    static void openForDevice(const std::string& devkey);

    // ----- members -----
    CListUI* deviceList = nullptr;
    CLabelUI* titleLabel = nullptr;
    CHorizontalLayoutUI* leftPanel = nullptr;
    CommonMaxWindowButton* maxButton = nullptr;
    CommonMainButton* addBackupButton = nullptr;
    CommonSecondButton* pauseAllButton = nullptr;
    CommonSecondButton* startAllButton = nullptr;
    CommonSecondButton* deleteAllButton = nullptr;
    CommonSecondButton* clearRecordsButton = nullptr;
    CommonWaitingUI* loadingPanel = nullptr;
    CVerticalLayoutUI* uploadsEmptyPanel = nullptr;
    CVerticalLayoutUI* downloadsEmptyPanel = nullptr;
    CVerticalLayoutUI* backupTasksEmptyPanel = nullptr;
    CVerticalLayoutUI* finishedEmptyPanel = nullptr;
    TaskPageResult currentPage;
    CommonTableRow* uploadAnchorRow = nullptr;
    CommonTableUI* uploadsTable = nullptr;
    TwoWayMap<int64_t, CommonTableRow*> uploadRows;
    CommonTableUI* downloadsTable = nullptr;
    TwoWayMap<int64_t, CommonTableRow*> downloadRows;
    CommonTableUI* finishedTable = nullptr;
    TwoWayMap<FinishedRowKey, CommonTableRow*> finishedRows;
    CommonTableUI* backupTasksTable = nullptr;
    TwoWayMap<int32_t, CommonTableRow*> backupTaskRows;
    CVerticalLayoutUI* backupFilesPanel = nullptr;
    CLabelUI* backupFilesTitle = nullptr;
    CommonTableUI* backupFilesTable = nullptr;
    TwoWayMap<int64_t, CommonTableRow*> backupFileRows;
    PageUI* pager = nullptr;
    TwoWayMap<std::string, TaskDeviceEntry*> deviceEntries;
    std::map<TaskDeviceEntry*, TaskDeviceGroup> deviceGroups;
    std::map<TaskTypeEntry*, TaskTypeEntryInfo> typeEntryInfos;
    TaskDeviceEntry* selectedDeviceEntry = nullptr;
    TaskTypeEntry* selectedTypeEntry = nullptr;
    std::map<std::string, TransferStatusCounts> statusCounts;
    TaskContainer* container = nullptr;
    WantedTaskList wanted;
    int dpiIndex = 1;

    // ----- frame (TaskWindow.cpp) -----
    void showLoading();
    void layoutColumns();
    // The narrowest a name column gets (room for about 20 characters).
    int minNameColumnWidth();
    // The least width of a column: its title button, or its widest cell
    // (that text in that font, beside `cellInsets` px of the cell's own).
    int columnFloor(const wchar_t* title, const wchar_t* widestCell, int cellFont, int cellInsets);
    // The widths of one list's columns in `list` px: the name, then the
    // others from (wanted width, least width).
    void fitColumns(CommonTableUI* table, int list, const std::vector<std::pair<int, int>>& others);
    static void onCloseClicked(void* context);
    static void onMaximizeClicked(bool maximized, void* context);
    void OnRestored() override;
    void OnMaximized() override;
    bool OnCloseQuery() override;
    void OnSizeChanged(int width, int height) override;
    void OnFinalMessage(HWND hWnd) override;

    // ----- navigation, counts, toolbar, whole-list operations
    // (TaskNavigation.cpp) -----
    void addDeviceGroup(const std::string& deviceId);
    void removeDeviceGroup(const std::string& deviceId);
    int32_t defaultListKind(const std::string& deviceId);
    void onDeviceEntrySelected(TaskDeviceEntry* row);
    void onTypeEntrySelected(TaskTypeEntry* row);
    static void onPageChanged(int64_t offset, void* window);
    int32_t currentBackupTaskId() const;
    BackupTaskInfo* findBackupTaskRow(int32_t backupId);
    void onEntryRefreshed(const TaskCountsResult& result);
    // Local fix-ups of the device on show between two count results, on the
    // counts of the notice's own list (1 uploads, 2 downloads; nothing for
    // other kinds); `previousStatus` is the row's status before the change
    // (-1 when unknown).
    void takeActiveCount(int32_t kind, int32_t previousStatus = -1);
    void countActiveAsFailed(int32_t kind, int32_t previousStatus = -1) { countActiveAs(3, kind, previousStatus); }
    void countActiveAsPaused(int32_t kind, int32_t previousStatus = -1) { countActiveAs(2, kind, previousStatus); }
    // An active row counted as one of `status` (3 failed, 2 paused) instead.
    void countActiveAs(int32_t status, int32_t kind, int32_t previousStatus);
    void countStoppedAsWaiting(int32_t kind, int32_t previousStatus = -1);
    void updateToolbar();
    static void onPauseAllClicked(void* window);
    static void onStartAllClicked(void* window);
    static void onDeleteAllClicked(void* window);
    static void onClearRecordsClicked(void* window);
    // Reloads the list on show when the result is of that list.
    void onBulkOperationDone(const std::string& deviceId, int32_t kind);
    // Once per whole-list result, whatever list a window shows: the device's
    // transfer queues are woken and its counts asked for.
    static void wakeAfterBulkOperation(const std::string& deviceId, int32_t kind);
    void onLocateResult(const LocateTaskJob& answer);
    // Posts a page of a list and remembers it as the list this window waits for.
    void requestPage(const std::string& deviceId, int32_t backupId, int32_t kind, int64_t offset);
    // Whether a page result is for the list this window asked for (and
    // what to do when it is not: a waiting window asks again).
    bool acceptsPage(const TaskPageResult& page);
    int64_t pageStart() const;
    // Rows of a list changed: a page of it still on its way may be older.
    void noteListChanged(const std::string& deviceId, int32_t kind);
    void selectTypeEntry(TaskTypeEntry* row);

    // ----- rows of unfinished transfers (TaskTransferRows.cpp) -----
    void onUploadPageLoaded(const TaskPageResult& page);
    void onDownloadPageLoaded(const TaskPageResult& page);
    void onBackupFilePageLoaded(const TaskPageResult& page);
    void insertUploadRows(const TaskRowsResult& rows, bool countAsNew);
    void insertDownloadRows(const TaskRowsResult& rows, bool countAsNew);
    void insertBackupFileRows(const TaskRowsResult& rows, bool countAsNew);
    void insertBackupUploadRow(const TaskRowsResult& rows, const UploadFileInfo& record);
    void syncUploadPage(const TaskPageResult& page);
    void syncDownloadPage(const TaskPageResult& page);
    void syncBackupFilePage(const TaskPageResult& page);
    void removeUploadRows(const std::string& deviceId, const std::vector<int64_t>& ids);
    void removeDownloadRows(const std::string& deviceId, const std::vector<int64_t>& ids);
    void removeBackupFileRows(const std::string& deviceId, int32_t backupId, const std::vector<int64_t>& ids);
    void onUploadDeferred(const std::string& deviceId, int64_t fileId);
    void setUploadRowStatus(const std::string& deviceId, int64_t fileId, int32_t status, const std::string& error);
    void setDownloadRowStatus(const std::string& deviceId, int64_t fileId, int32_t status, const std::string& error);
    void setBackupFileRowStatus(const std::string& deviceId, int32_t backupId, int64_t fileId, int32_t status,
                                const std::string& error);
    void setUploadRowHashed(const std::string& deviceId, int64_t fileId, int64_t fileBytes);
    void setBackupFileRowHashed(const std::string& deviceId, int32_t backupId, int64_t fileId, int64_t fileBytes);
    void setUploadRowProgress(const std::string& deviceId, int64_t fileId, int64_t done, int64_t total, bool hashing);
    void setDownloadRowProgress(const std::string& deviceId, int64_t fileId, int64_t done, int64_t total);
    void setBackupFileRowProgress(const std::string& deviceId, int32_t backupId, int64_t fileId, int64_t done,
                                  int64_t total);
    void onFailedUploadsReset(const std::string& deviceId);
    void showListPanel(int32_t kind);
    void addUploadRow(const std::string& deviceId, const UploadFileInfo& record);
    void addDownloadRow(const std::string& deviceId, const DownloadFileInfo& record);
    void addBackupFileRow(const std::string& deviceId, const BackupFileInfo& record);

    // ----- finished list and backup tasks (TaskFinishedRows.cpp) -----
    void addFinishedRow(const std::string& deviceId, bool append, const TransferHistoryItem& item);
    void onFinishedPageLoaded(const TaskPageResult& page);
    void onTaskFinished(const std::string& deviceId, int32_t kind, int64_t fileId);
    void syncFinishedPage(const TaskPageResult& page);
    void removeFinishedRows(const std::string& deviceId, const std::vector<FinishedRowKey>& keys);
    void onBackupTaskPageLoaded(const TaskPageResult& page);
    void addBackupTaskRow(const std::string& deviceId, const BackupTaskInfo& task);
    void refreshBackupTaskRow(const BackupTaskInfo& task);
    void onBackupFileFinished(int32_t backupId);
    void onBackupTotalInfo(const std::string& deviceId, int32_t backupId, int64_t fileCount, int64_t totalBytes);
    void removeBackupTaskRows(const std::string& deviceId, const std::vector<int32_t>& ids);

    ~TaskWindow() override;

private:
    explicit TaskWindow(bool perDevice);
    void build();
    // Hidden, then sized, centred and maximised as this kind of window was
    // left last.
    void placeAsStored();
    // The maximise button's look and the stored state of this kind of window.
    void rememberMaximized(bool maximizedNow);
    bool m_perDevice = false;
};
