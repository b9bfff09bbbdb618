/*
 * Builds and drives the per-device backup tasks window. showDevice checks that the device is a
 * bound, readable device, resets the window to its loading state and posts a task-list request.
 * onBackupTasksLoaded adds one card per task. Each card is kept in cards under its backup id and
 * holds its BackupTaskDetail pointer in the list item's tag. Later answers (destination texts,
 * created tasks, deleted tasks) find their card by id and are first checked against deviceId.
 * setTaskCount rewrites the count and chooses between the list and the empty panel after each
 * change.
 */
#include "engine/BackupRoutes.h"
#include "backup/BackupTasksWindow.h"

#include "ui/base/HideOnClose.h"
#include "backup/BackupTaskDetail.h"
#include "backup/BackupUi.h"
#include "backup/BackupWindow.h"
#include "engine/BackupRecords.h"
#include "engine/ProcessHelper.h"
#include "store/DBHelper.h"
#include "results/TaskIds.h"
#include "backup/BackupFamily.h"
#include "ui/common/HomeDeviceItem.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/WindowTitleBar.h"
#include "ui/common/WeakHintUI.h"

#include <cstdio>

int BackupTasksWindow::dpiIndex = 1;

namespace {

constexpr DWORD kTasksText = 0xFF1F1C1B;

struct TasksSizes {
    int width, title, logo, windowButton, header, cardWidth, cardHeight, addWidth, addHeight, countRow, tileWidth,
        tileHeight, emptyWidth, emptyHeight, emptyLabel;
};
constexpr TasksSizes kTasksSizes[9] = {
    {1000, 60, 28, 40, 140, 300, 85, 150, 40, 77, 450, 200, 85, 105, 20},
    {1100, 60, 30, 50, 150, 375, 105, 170, 45, 88, 500, 250, 95, 115, 22},
    {1200, 75, 30, 60, 160, 450, 125, 190, 50, 99, 550, 300, 105, 125, 24},
    {1300, 90, 35, 70, 170, 525, 145, 210, 55, 110, 600, 350, 115, 135, 26},
    {1400, 105, 45, 80, 180, 600, 165, 230, 60, 121, 650, 400, 125, 145, 28},
    {1500, 120, 55, 90, 200, 675, 185, 250, 65, 132, 700, 450, 135, 155, 30},
    {1600, 135, 65, 100, 210, 750, 205, 270, 70, 143, 750, 500, 145, 165, 32},
    {1700, 150, 75, 110, 230, 825, 225, 290, 75, 154, 800, 550, 155, 175, 34},
    {1800, 180, 85, 120, 250, 900, 245, 330, 85, 165, 850, 600, 165, 185, 36},
};

// Reads the static index that the constructor sets before any builder runs, so every builder uses
// the same table row.
const TasksSizes& tasksSizes() { return dpiValueAt(kTasksSizes, BackupTasksWindow::dpiIndex); }

BackupTaskDetail* detailOf(CommonListItem* item)
{
    // addTaskCard set the tag to the card's detail; a null item gives null.
    return item ? reinterpret_cast<BackupTaskDetail*>(item->GetTag()) : nullptr;
}

}  // namespace

BackupTasksWindow::BackupTasksWindow()
{
    dpiIndex = getDpiScaleIndex();
    const TasksSizes& s = tasksSizes();
    // The height is the width less 200, for example 1000 by 800 at index 0.
    auto* layout = createFixedFrame(L"自动备份", s.width, s.width - 200);
    // Without a frame nothing else is built, and every control pointer stays null.
    if (!layout) return;
    buildTitleBar(layout);
    buildHeader(layout);
    buildCountRow(layout);
    auto* area = new CContainerUI();
    // Only a left inset. The list, the empty panel and the waiting panel are stacked in this one
    // area, and their visibility is switched between them.
    area->SetInset(MakeRect(36, 0, 0, 0));
    layout->Add(area);
    buildTaskList(area);
    buildEmptyPanel(area);
    waitingPanel = new CommonWaitingUI();
    area->Add(waitingPanel);
}

BackupTasksWindow::~BackupTasksWindow() = default;

bool BackupTasksWindow::OnCloseQuery() { return hideWindowOnClose(*this); }

void BackupTasksWindow::buildTitleBar(CContainerUI* layout)
{
    const TasksSizes& s = tasksSizes();
    TitleBarLook look = programWindowTitleLook(24);
    look.titleFont = 1;
    const TitleBar bar = buildWindowTitleBar(this, layout, {s.title, s.logo, s.logo, s.windowButton}, L"png/3/logo.png",
                                             L"自动备份设置", &BackupTasksWindow::onCloseClicked, look);
    titleRow = bar.row;
    titleLabel = bar.title;
}

void BackupTasksWindow::buildHeader(CContainerUI* layout)
{
    const TasksSizes& s = tasksSizes();
    auto* row = appendRow(layout, {.height = s.header, .inset = MakeRect(36, 0, 36, 0), .background = 0xFFF3F3F3});
    header = addCenteredInColumn<HomeDeviceItem>(row, s.cardWidth, s.cardHeight, BackupFamily::context().deviceCards);
    header->buildCard();
    header->PaintDisabled();
    header->disabled = true;
    row->Add(newSpacer());
    addButton = addCenteredInColumn<CommonMainButton>(row, s.addWidth, s.addHeight);
    addButton->label->SetFont(2);
    addButton->label->SetText(L"添加自动备份");
    addButton->onClick = &BackupTasksWindow::onAddClicked;
    // Kept out of the caption area, so a press on it is not taken for a window drag.
    nonCaptionControls.insert(addButton);
}

void BackupTasksWindow::buildCountRow(CContainerUI* layout)
{
    auto* row = appendRow(layout, {.height = tasksSizes().countRow, .inset = MakeRect(46, 0, 46, 0)});
    countLabel = addLabel(row, 4, kTasksText, "center");
    fitLabelWidth(countLabel);
    row->Add(newSpacer());
}

void BackupTasksWindow::buildTaskList(CContainerUI* area)
{
    taskList = new CommonListUI();
    // Cards cannot be selected; each tile is tileWidth by tileHeight, for example 450 by 200 at
    // index 0.
    taskList->selectionEnabled = false;
    taskList->setItemSize(tasksSizes().tileWidth, tasksSizes().tileHeight);
    // Hidden until setTaskCount is given a nonzero count.
    taskList->SetVisible(false);
    area->Add(taskList);
}

void BackupTasksWindow::buildEmptyPanel(CContainerUI* area)
{
    const TasksSizes& s = tasksSizes();
    emptyPanel = new CVerticalLayoutUI();
    area->Add(emptyPanel);
    emptyPanel->Add(newSpacer());
    addCenteredInRow<CContainerUI>(emptyPanel, s.emptyWidth, s.emptyHeight)
        ->SetBkImage(imageDesc(L"png/empty_14.png").c_str());
    addSpacer(emptyPanel, 8);
    for (const wchar_t* text : {L"添加自动备份", L"新增/修改文件将实时同步"}) {
        auto* label = addCenteredInRow<CLabelUI>(emptyPanel, 0, s.emptyLabel);
        styleLabel(label, 2, 0xFF868686, "center");
        label->SetText(text);
    }
    emptyPanel->Add(newSpacer());
    // Hidden until a count of zero or an empty list arrives.
    emptyPanel->SetVisible(false);
}

void BackupTasksWindow::showDevice(const std::string& device)
{
    ProcessHelper& ph = BackupFamily::context().engine;
    bool found = false;
    const Json::Value list = ph.getFriendList();
    // found becomes true only for an entry that has this device id and the device account type,
    // and whose device information can be read. Each such entry refreshes the header card.
    if (list.isArray()) {
        for (const Json::Value& entry : list) {
            if (DeviceIdOf(entry) != device || ItemInt64(entry, "accountType") != ACCOUNT_TYPE_DEVICE) continue;
            Json::Value info;
            if (!ph.getDeviceInfoJson(device, info)) continue;
            header->setDevice(entry);
            header->setStorageUsage(backupui::storageBytes(info, "used_space"),
                                    backupui::storageBytes(info, "all_space"));
            header->setOnline();
            found = true;
        }
    }
    // An unknown or unreadable device leaves the window as it was: deviceId, the cards and the
    // panels are untouched, and only a toast appears.
    if (!found) {
        WeakHintUI::getMainInstance()->show(ph.getDeviceDisplayName(device) + L" 设备未连接", true);
        return;
    }
    // deviceId changes before the request is posted. Answers for the previous device that are
    // still on their way then fail the deviceId checks in the handlers.
    deviceId = device;
    // Old cards are dropped first, so ids of the previous device cannot match a later destination
    // answer or deletion.
    cards.clear();
    taskList->clear();
    emptyPanel->SetVisible(false);
    taskList->SetVisible(false);
    // Only the waiting panel shows until the list arrives.
    waitingPanel->SetVisible(true);
    countLabel->SetText(L"加载中...");
    fitLabelWidth(countLabel);
    showAndActivate();
    ph.post(kGetBackupTasks, new std::string(device), LINK_GROUP_NONE);
}

void BackupTasksWindow::onBackupTasksLoaded(const BackupTaskListResult& result)
{
    // The queue keeps only the newest request, but an answer already being
    // computed for the device shown before still arrives: it is not ours.
    if (result.facc_id != deviceId) return;
    // The count and the panels are set first. When there are tasks, the list is rebuilt from
    // scratch, so a repeated answer does not duplicate cards.
    setTaskCount(static_cast<int>(result.tasks.size()));
    waitingPanel->SetVisible(false);
    if (!result.tasks.empty()) {
        taskList->clear();
        cards.clear();
        for (const BackupTaskInfo& task : result.tasks) addTaskCard(task);
    } else {
        emptyPanel->SetVisible(true);
    }
}

void BackupTasksWindow::addTaskCard(const BackupTaskInfo& task)
{
    const std::wstring localPath = Utf8ToWide(task.localPath);
    auto* item = new CommonListItem();
    taskList->addItem(item);
    // Painted and flagged disabled, like the header card.
    item->PaintDisabled();
    item->disabled = true;
    // The id is registered before the detail is built; later answers look the item up by this id.
    cards.insert(task.backupId, item);
    auto* detail = new BackupTaskDetail();
    item->content->Add(detail);
    // detailOf reads this back to reach the card's labels from the list item.
    item->SetTag(reinterpret_cast<UINT_PTR>(detail));
    detail->nameLabel->SetText(backupui::localFolderName(localPath).c_str());
    detail->setSourceText(localPath);
    // A placeholder until the destination answer for this task reaches setDestinationText.
    detail->setDestinationText(L"加载中...");
    detail->rebackupButton->onClick = &BackupTaskDetail::onRebackupClicked;
    detail->rebackupButton->onClickArg = task.backupId;
    detail->deleteButton->onClick = &BackupTaskDetail::onDeleteClicked;
    detail->deleteButton->onClickArg = task.backupId;
    // The device is read from the store for this task id, not taken from deviceId.
    const std::string owner = BackupFamily::context().store.getBackupFaccId(task.backupId);
    // Counts the items listed so far, so while a list loads the count rises card by card to the
    // final size.
    setTaskCount(static_cast<int>(taskList->itemOrder.size()));
    ProcessHelper& ph = BackupFamily::context().engine;
    // The queue name is the owning device plus the destination suffix, so all cards of one device
    // share one destination queue.
    const int queue = ph.registerTaskQueue(owner + QueueSuffix::BACKUP_DESTINATION, TASK_BACKUP_DESTINATION);
    ph.postFifo(kBackupDestination, queue, new BackupQueueJob{queue, owner, task.backupId, false});
}

void BackupTasksWindow::addCreatedTask(const BackupTaskInfo& task)
{
    CommonListItem* existing = nullptr;
    // A task that already has a card, such as a repeated result, is ignored.
    if (cards.findValue(task.backupId, existing)) return;
    // Also ignored when no device has been shown yet, or when the stored task belongs to another
    // device.
    if (deviceId.empty() || BackupFamily::context().store.getBackupFaccId(task.backupId) != deviceId) return;
    addTaskCard(task);
}

void BackupTasksWindow::setDestinationText(const std::string& device, std::int32_t backupId, const std::wstring& text)
{
    // An answer for a device no longer on show is dropped, even when the same backup id is in
    // cards.
    if (device != deviceId) return;
    CommonListItem* item = nullptr;
    // A card removed before its destination arrived is skipped.
    if (!cards.findValue(backupId, item)) return;
    if (BackupTaskDetail* detail = detailOf(item)) detail->setDestinationText(text);
}

void BackupTasksWindow::removeTasks(const std::vector<int>& backupIds)
{
    // Ids without a card are skipped. The count and the list-or-empty choice are refreshed after
    // each removal, so removing the last card shows the empty panel.
    for (int id : backupIds) {
        CommonListItem* item = nullptr;
        if (!cards.findValue(id, item)) continue;
        cards.eraseByKey(id);
        taskList->removeItem(item);
        setTaskCount(static_cast<int>(taskList->itemOrder.size()));
    }
}

void BackupTasksWindow::setTaskCount(int n)
{
    char text[160];
    // For n = 3 this gives the caption followed by "(3)". The text is built in UTF-8 and converted
    // back to wide; snprintf cuts it at the 160-byte buffer.
    std::snprintf(text, sizeof text, "%s(%d)", WideToUtf8(L"已备份目录").c_str(), n);
    countLabel->SetText(Utf8ToWide(text).c_str());
    fitLabelWidth(countLabel);
    // Everything is hidden first, so the waiting panel goes away and exactly one of the list or
    // the empty panel shows: the list when n is nonzero.
    emptyPanel->SetVisible(false);
    taskList->SetVisible(false);
    waitingPanel->SetVisible(false);
    if (n != 0)
        taskList->SetVisible(true);
    else
        emptyPanel->SetVisible(true);
}

void BackupTasksWindow::onAddClicked(CommonMainButton*)
{
    BackupWindow* settings = BackupWindow::getInstance();
    // The form open already (the user is filling it in) comes to the front
    // as it is, instead of a fresh one.
    if (::IsWindowVisible(settings->GetHWND())) {
        settings->bringToFront();
        return;
    }
    // The form stays above the window it was opened from.
    settings->SetOwner(getInstance()->GetHWND());
    // open(false) starts the form empty and clears destinationDevice, so the device is set after
    // it; set before it, the device would be wiped.
    settings->open(false);
    // With destinationDevice set, the form's destination picker opens straight on this device's
    // tree.
    settings->destinationDevice = getInstance()->deviceId;
}

// Only hides the window; the window object and its cards stay for the next showDevice.
void BackupTasksWindow::onCloseClicked(void*) { ::ShowWindow(getInstance()->GetHWND(), SW_HIDE); }
