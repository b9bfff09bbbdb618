// TaskMenuUI: the context menu of the transfer list. For selected transfer
// rows it offers pause, start and delete; for backup tasks also an
// incremental scan and a full rescan. Every row posts one job.
#pragma once

#include "window_links/WindowHosts.h"
#include "ui/common/CommonMenuUI.h"

#include <cstdint>
#include <list>
#include <string>

class TaskMenuUI : public CommonMenuUI {
public:
    static TaskMenuUI* getInstance();

    std::string deviceId;
    int32_t backupId = -1;
    int32_t listKind = 0;
    bool finished = false;
    std::list<int64_t> pauseIds;
    std::list<int32_t> pauseKinds;
    std::list<int64_t> startIds;
    std::list<int32_t> startKinds;
    std::list<int32_t> backupIds;

    // Lists 1, 2, 3 and 5.
    void showForTransfers(const std::string& deviceId, int32_t listKind, const std::list<TaskMenuRow>& rows,
                          int32_t backupId, bool finished);
    // List 4.
    void showForBackups(const std::string& deviceId, const std::list<int32_t>& backupIds);

    static void onPause(void* context);
    static void onStart(void* context);
    static void onDelete(void* context);
    static void onIncrementalBackup(void* context);
    static void onFullRescan(void* context);

    // The texts of the rows now in the menu, separators as "-".
    std::list<std::wstring> rowTexts() const;

private:
    TaskMenuUI() = default;
    void addRow(const wchar_t* text, void (*onClick)(void*));
    void hideMenu();
    void postPause(bool pause);
    void postScan(bool fullRescan);
};
