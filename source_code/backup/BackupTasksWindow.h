// The backup tasks window: the automatic backup tasks of one device as
// cards under the device's header card, with 添加自动备份. One window per
// process, built hidden on first use and hidden, never destroyed, when
// closed. Its answers arrive through the dispatcher; each is applied only
// when it belongs to the device on show.
#pragma once

#include "ui/base/TwoWayMap.h"
#include "platform/ui/UIContainer.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/base/WindowInstance.h"

#include <cstdint>
#include <string>
#include <vector>

class CommonListItem;
class CommonListUI;
class CommonMainButton;
class CommonWaitingUI;
class HomeDeviceItem;
struct BackupTaskInfo;
struct BackupTaskListResult;

class BackupTasksWindow : public WindowBaseUI, public SingleWindow<BackupTasksWindow> {
public:
    std::string deviceId;
    TwoWayMap<std::int32_t, CommonListItem*> cards;
    CControlUI* titleRow = nullptr;
    CLabelUI* titleLabel = nullptr;
    HomeDeviceItem* header = nullptr;
    CommonMainButton* addButton = nullptr;
    CLabelUI* countLabel = nullptr;
    CommonListUI* taskList = nullptr;
    CVerticalLayoutUI* emptyPanel = nullptr;
    CommonWaitingUI* waitingPanel = nullptr;

    // Shows the device's tasks (a toast instead when it is not connected).
    void showDevice(const std::string& device);
    // A task list; ignored unless it is the list of the device on show.
    void onBackupTasksLoaded(const BackupTaskListResult& result);
    void addTaskCard(const BackupTaskInfo& task);
    // A task the settings window just stored: a card when the task belongs
    // to the device on show and has none yet.
    void addCreatedTask(const BackupTaskInfo& task);
    // The destination text of a card (nothing when the card is gone).
    void setDestinationText(const std::string& device, std::int32_t backupId, const std::wstring& text);
    // Deleted tasks leave the window.
    void removeTasks(const std::vector<int>& backupIds);
    void setTaskCount(int n);

    static void onAddClicked(CommonMainButton* button);
    static void onCloseClicked(void* context);

    bool OnCloseQuery() override;

    static int dpiIndex;

private:
    friend class SingleWindow<BackupTasksWindow>;
    BackupTasksWindow();
    ~BackupTasksWindow() override;
    void buildTitleBar(CContainerUI* layout);
    void buildHeader(CContainerUI* layout);
    void buildCountRow(CContainerUI* layout);
    void buildTaskList(CContainerUI* area);
    void buildEmptyPanel(CContainerUI* area);
};
