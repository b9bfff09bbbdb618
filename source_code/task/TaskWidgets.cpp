/*
 * Builds the transfer-list window's widgets: device and kind rows for the left list, progress and
 * operation cells for a transfer row, and the content area's right-click menu. Every size comes
 * from taskRowSizes for the DPI index. A device row shows or hides the groups its owning
 * TaskWindow keeps in deviceGroups, and a kind row reports its selection to that window. A
 * progress cell stores its status and percent and redraws the bar from them when resized. An
 * operation cell holds its row's device key, file id, kind and backup id, and its buttons post
 * pause, delete and locate jobs to the engine.
 */
#include "engine/TransferRoutes.h"
#include "engine/EngineRoutes.h"
#include "engine/BackupRoutes.h"
#include "task/TaskWidgets.h"
#include "engine/DeviceConnection.h"

#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "task/TaskFamily.h"
#include "task/TaskWindow.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonWindowButtons.h"

#include <algorithm>
#include <cwchar>

namespace {

// One row per DPI index 1 to 9, with fields in the order of TaskRowSizes.
const TaskRowSizes kRows[9] = {
    {46, 200, 12, 14, 14, 6, 16, 18},   {58, 250, 14, 18, 16, 8, 18, 20},   {69, 300, 16, 20, 20, 8, 22, 22},
    {79, 350, 18, 24, 22, 9, 24, 26},   {89, 400, 20, 26, 24, 9, 26, 28},   {99, 450, 22, 28, 26, 10, 28, 30},
    {109, 500, 24, 30, 28, 10, 30, 34}, {119, 550, 26, 32, 30, 10, 32, 36}, {129, 600, 30, 36, 34, 12, 36, 40},
};

constexpr DWORD kDark = 0xFF1F1C1B;
constexpr DWORD kGrey = 0xFF868686;
// Start and end colours of an active bar, used for waiting, hashed, hashing, transferring,
// waiting-download and checking statuses.
constexpr DWORD kGreen1 = 0xFF47E297, kGreen2 = 0xFF22C05E;

void styleBadge(CLabelUI* badge)
{
    styleLabel(badge, 7, 0xFFFFFFFF, "center");
    badge->SetAttribute(L"bkimage", L"file='png/background_color_6.png' corner='7,1,7,1'");
    badge->SetAttribute(L"endellipsis", L"true");
}

// " n " on the badge, its cell as wide as the text.
void showBadgeCount(CLabelUI* badge, std::int64_t n)
{
    wchar_t text[32];
    // The buffer of 32 holds any 64-bit value plus the two spaces. For example, 5 becomes " 5 ".
    std::swprintf(text, 32, L" %lld ", static_cast<long long>(n));
    badge->SetText(text);
    // The badge and its column cell both get the measured width, so the cell grows or shrinks with
    // the digit count.
    const int width = getTextMeasureWindow()->measureTextWidth(badge);
    badge->SetFixedWidth(width);
    cellOf(badge)->SetFixedWidth(width);
    cellOf(badge)->SetVisible(true);
    badge->SetVisible(true);
}


// The bar of a progress cell: the only child of its track, so a new width
// moves nothing but its own right edge.
class ProgressBar : public CHorizontalLayoutUI {
public:
    // Gives a bar that the last layout placed as it stands the new width at
    // once and repaints only the strip it covered or covers now; the window
    // needs no layout for it (a layout would put it in the same place).
    // False when the bar is not placed as it stands: a layout must do it.
    bool resizeInPlace(int width)
    {
        const RECT rc = GetPos();
        // Works only when the last layout gave the bar exactly its fixed width. A hidden bar, an
        // unplaced bar, or a zero width is left for a layout to handle.
        if (!m_pManager || !IsVisible() || width <= 0 || m_cxyFixed.cx <= 0 || rc.right - rc.left != m_cxyFixed.cx)
            return false;
        m_cxyFixed.cx = width;
        RECT next = rc;
        next.right = rc.left + width;
        SetPos(next, false);
        // Repaints the union of the old and new strips. For example, left 100, old right 250 and
        // new width 100 give right 200, and the strip 100..250 is invalidated so the shrunk part
        // is cleared.
        m_pManager->Invalidate(MakeRect(rc.left, rc.top, std::max(rc.right, next.right), rc.bottom));
        return true;
    }
};

}  // namespace

// An index outside 1..9 takes index 2. For example, 0 gives kRows[1] and 5 gives kRows[4].
const TaskRowSizes& taskRowSizes(int dpiIndex) { return kRows[(dpiIndex >= 1 && dpiIndex <= 9 ? dpiIndex : 2) - 1]; }

namespace {

// After a gap of 30, the count badge of a device or kind row, hidden until a
// count arrives; the rest of the row stays empty.
CLabelUI* addCountBadge(CHorizontalLayoutUI* row, int badgeHeight)
{
    auto* gap = new CControlUI();
    gap->SetFixedWidth(30);
    row->Add(gap);
    auto* badge = addCenteredInColumn<CLabelUI>(row, 0, badgeHeight);
    styleBadge(badge);
    // Only the cell is hidden here; setCount shows it again through showBadgeCount.
    cellOf(badge)->SetVisible(false);
    row->Add(newSpacer());
    return badge;
}

// The height, minimum width and click area shared by the device and kind rows.
template <class Entry>
void finishEntryRow(Entry* entry, const TaskRowSizes& s)
{
    entry->SetFixedHeight(s.rowHeight);
    entry->SetMinWidth(s.rowMinWidth);
    entry->addHitProxy();
}

}  // namespace


// ----- device row -----

TaskEntry::TaskEntry(TaskWindow* w) : owner(w), m_dpi(getDpiScaleIndex()) {}

void TaskEntry::PaintNormal() { SetBkColor(0); }
void TaskEntry::PaintHover() { SetBkColor(0xFFEAEAEA); }
void TaskEntry::PaintPressed() { SetBkColor(0xFFE0E0E0); }
void TaskEntry::PaintSelected() { SetBkColor(0xFFE0E0E0); }

TaskDeviceEntry::TaskDeviceEntry(TaskWindow* w) : TaskEntry(w)
{
    const TaskRowSizes& s = taskRowSizes(m_dpi);
    auto* row = new CHorizontalLayoutUI();
    row->SetInset(RECT{11, 3, 11, 3});
    Add(row);
    toggle = addCenteredInColumn<CommonCheckBox>(row, s.toggle, s.toggle);
    toggle->SetFixedWidth(s.toggle);
    toggle->setImages(L"png/open_2.png", L"png/close_6.png");
    toggle->setChecked(false);
    toggle->onToggleContext = this;
    // The checkbox passes its entry as context, so a toggle routes back into setExpanded.
    toggle->onToggle = [](void* context, bool requested) { static_cast<TaskDeviceEntry*>(context)->setExpanded(requested); };
    // The mouse does not click the triangle itself: a click anywhere on the
    // row, the triangle included, reaches the row, which expands or
    // collapses once.
    toggle->disabled = true;
    auto* gap = new CControlUI();
    gap->SetFixedWidth(8);
    row->Add(gap);
    nameLabel = addLabel(row, 2, kDark, "left");
    badge = addCountBadge(row, s.deviceBadgeHeight);
    finishEntryRow(this, s);
}

void TaskDeviceEntry::setExpanded(bool expand)
{
    // In a per-device window, a request to collapse is ignored and the row stays expanded.
    if (owner->isDeviceWindow() && !expand) return;
    toggle->setChecked(expand);
    auto it = owner->deviceGroups.find(this);
    // With no group for this entry, only the triangle changes.
    if (it == owner->deviceGroups.end()) return;
    const TaskDeviceGroup& g = it->second;
    g.uploads->SetVisible(expand);
    g.downloads->SetVisible(expand);
    g.finished->SetVisible(expand);
    // The auto-backup group is hidden on both expand and collapse.
    g.autoBackup->SetVisible(false);
}

void TaskDeviceEntry::setCount(std::int64_t n)
{
    // Zero or negative hides the badge. Any positive count shows it.
    if (n <= 0) {
        cellOf(badge)->SetVisible(false);
        return;
    }
    showBadgeCount(badge, n);
}

void TaskDeviceEntry::OnSelected() { owner->onDeviceEntrySelected(this); }
void TaskDeviceEntry::OnClick() { setExpanded(!toggle->checked); }
void TaskDeviceEntry::OnDoubleClick() { setExpanded(!toggle->checked); }

// ----- kind row -----

TaskTypeEntry::TaskTypeEntry(TaskWindow* w) : TaskEntry(w)
{
    const TaskRowSizes& s = taskRowSizes(m_dpi);
    auto* row = appendRow(this, {.inset = RECT{40, 0, 10, 0}, .padding = 4});
    kindLabel = addLabel(row, 2, kDark, "left");
    badge = addCountBadge(row, s.kindBadgeHeight);
    finishEntryRow(this, s);
}

void TaskTypeEntry::setCount(std::int64_t n)
{
    // Only an exact zero greys the label and hides the badge. Any other value darkens the label
    // and shows the number.
    if (n == 0) {
        kindLabel->SetTextColor(kGrey);
        cellOf(badge)->SetVisible(false);
        return;
    }
    kindLabel->SetTextColor(kDark);
    showBadgeCount(badge, n);
}

void TaskTypeEntry::OnSelected() { owner->onTypeEntrySelected(this); }

// ----- progress cell -----

TaskProgress::TaskProgress()
{
    const TaskRowSizes& s = taskRowSizes(getDpiScaleIndex());
    auto* row = new CHorizontalLayoutUI();
    row->SetInset(RECT{20, 0, 20, 0});
    Add(row);
    // The spacers above and below this box centre the track and label vertically in the row.
    auto* box = new CVerticalLayoutUI();
    box->SetChildPadding(2);
    row->Add(box);
    box->Add(newSpacer());
    track = new CHorizontalLayoutUI();
    track->SetBkColor(0xFFF0F0F0);
    track->SetFixedHeight(s.barHeight);
    box->Add(track);
    bar = new ProgressBar();
    bar->SetFixedHeight(s.barHeight);
    track->Add(bar);
    label = new CLabelUI();
    styleLabel(label, 7, kGrey, "left");
    // A narrow column shortens a long status with "…" (whole in the tooltip).
    label->SetAttribute(L"endellipsis", L"true");
    label->SetFixedHeight(s.labelHeight);
    box->Add(label);
    box->Add(newSpacer());
    // The track has no width yet, so the bar starts hidden. OnSizeChanged redraws it once the
    // track is sized.
    setPercent(0);
}

void TaskProgress::setBarColors(DWORD first, DWORD second)
{
    bar->SetBkColor(first);
    bar->SetBkColor2(second);
}

void TaskProgress::setText(const std::wstring& text)
{
    label->SetText(text.c_str());
    label->SetToolTip(text.c_str());
}

void TaskProgress::setPercent(int32_t p)
{
    percent = p;
    // Scales the track width. For example, track 400 and p 37 give 400*37/100 = 148.
    const int width = track->GetWidth() * p / 100;
    if (width == 0) {
        bar->SetVisible(false);
        return;
    }
    // Progress notices arrive by the thousand: most only move the bar.
    if (static_cast<ProgressBar*>(bar)->resizeInPlace(width)) return;
    bar->SetFixedWidth(width);
    bar->SetVisible(true);
}

void TaskProgress::setStatus(int32_t s, const std::string& deviceId)
{
    // Each call shows the track again, so a row that leaves the finished status gets its bar back.
    track->SetVisible(true);
    // The progress cell's wording: a bare "vkp" is no PC-hosted device.
    const bool pc = deviceId.size() > 3 && IsPcHostedDevice(deviceId);
    switch (s) {
    case TRANSFER_STATUS_WAITING:
    case TRANSFER_STATUS_HASHED:
        setBarColors(kGreen1, kGreen2);
        label->SetTextColor(kGrey);
        // A PC-hosted device gets one wording for both statuses. Otherwise the wording depends on
        // whether s is 0.
        setText(pc ? L"等待上传" : (s == 0 ? L"等待计算hash" : L"hash计算完成，等待上传"));
        break;
    case TRANSFER_STATUS_PAUSED:
        setBarColors(0xFFFFA122, 0xFFFAC46C);
        label->SetTextColor(kGrey);
        setText(L"已暂停");
        break;
    case TRANSFER_STATUS_FAILED:
        setBarColors(0xFFFF5E5E, 0x0FFF8484);
        label->SetTextColor(0xFFE95F5F);
        // Failed and transferring set only colours; the label keeps the text last given to
        // setText.
        break;
    case TRANSFER_STATUS_HASHING:
        setBarColors(kGreen1, kGreen2);
        label->SetTextColor(kGrey);
        setText(L"正在计算hash");
        break;
    case TRANSFER_STATUS_TRANSFERRING:
        setBarColors(kGreen1, kGreen2);
        label->SetTextColor(kGrey);
        break;
    case TRANSFER_STATUS_FINISHED:
        // Hiding the track also hides the bar, which is its only child.
        track->SetVisible(false);
        break;
    case TRANSFER_STATUS_WAITING_DOWNLOAD:
        setBarColors(kGreen1, kGreen2);
        label->SetTextColor(kGrey);
        setText(L"等待下载");
        break;
    case TRANSFER_STATUS_CHECKING:
        setBarColors(kGreen1, kGreen2);
        label->SetTextColor(kGrey);
        setText(L"检测秒传");
        break;
    // Any status not listed above takes the not-connected look. Only the first bar colour is set
    // here.
    default:
        bar->SetBkColor(0xFFE6E6E6);
        label->SetTextColor(kGrey);
        setText(L"未连接设备");
        break;
    }
    // The status is stored for every case, including unlisted ones, and the right-click menu reads
    // it.
    status = s;
}

// Redraws the bar from the stored percent against the new track width.
void TaskProgress::OnSizeChanged() { setPercent(percent); }

// ----- operation cell -----

TaskOperations::TaskOperations() : m_dpi(getDpiScaleIndex())
{
    const int side = taskRowSizes(m_dpi).operationButton;
    SetInset(RECT{20, 0, 0, 0});
    SetChildPadding(20);
    struct ButtonLook {
        CommonIconButton** slot;
        const wchar_t* normal;
        const wchar_t* hover;
        const wchar_t* pressed;
        void (*click)(void*);
    };
    // Each entry fills its member pointer through slot. Start and retry share one handler. Locate
    // has no click handler and reacts on hover instead.
    const ButtonLook buttons[] = {
        {&startButton, L"png/start_2.png", L"png/start_4.png", L"png/start_6.png", &onStartClicked},
        {&retryButton, L"png/refresh_4.png", L"png/refresh_6.png", L"png/refresh_8.png", &onStartClicked},
        {&pauseButton, L"png/pause_2.png", L"png/pause_4.png", L"png/pause_6.png", &onPauseClicked},
        {&locateButton, L"png/search_7.png", L"png/search_6.png", L"png/search_5.png", nullptr},
        {&deleteButton, L"png/delete_4.png", L"png/delete_6.png", L"png/delete_8.png", &onDeleteClicked},
    };
    for (const ButtonLook& look : buttons) {
        auto* b = addCenteredInColumn<CommonIconButton>(this, side, side);
        b->SetFixedWidth(side);
        b->normalImage = look.normal;
        b->hoverImage = look.hover;
        b->pressedImage = look.pressed;
        // Paints the normal image right away, so the button is visible before any mouse event.
        b->PaintNormal();
        b->onClick = look.click;
        b->onClickContext = this;
        *look.slot = b;
    }
    locateButton->onMouseEnter = &onLocateHovered;
    locateButton->onMouseEnterContext = this;
    Add(newSpacer());
}

void TaskOperations::showForStatus(int32_t status)
{
    // At most one of start, retry and pause is shown, and none for a finished row. Locate and
    // delete keep their visibility.
    cellOf(startButton)->SetVisible(status == TRANSFER_STATUS_PAUSED);
    cellOf(retryButton)->SetVisible(status == TRANSFER_STATUS_FAILED);
    cellOf(pauseButton)->SetVisible(status != TRANSFER_STATUS_PAUSED && status != TRANSFER_STATUS_FAILED && status != TRANSFER_STATUS_FINISHED);
}

void TaskOperations::postPause(bool pause)
{
    ProcessHelper& ph = TaskFamily::context().engine;
    // A file id of -1 marks a backup-task row, which is paused by backup id rather than by file.
    if (fileId == -1) {
        // Backup-task rows live in the all-devices window only.
        TaskWindow::getInstance()->showLoading();
        ph.postFifo(kPauseBackupTasks, new BackupTaskPauseJob{devkey, {backupId}, pause});
        return;
    }
    ph.postFifo(kPauseFileTasks, new FileTaskPauseJob{devkey, kind, pause, backupId, {fileId}});
}

void TaskOperations::onStartClicked(void* context) { static_cast<TaskOperations*>(context)->postPause(false); }

void TaskOperations::onPauseClicked(void* context) { static_cast<TaskOperations*>(context)->postPause(true); }

void TaskOperations::onDeleteClicked(void* context)
{
    auto* self = static_cast<TaskOperations*>(context);
    ProcessHelper& ph = TaskFamily::context().engine;
    // Here a backup-task row is chosen by kind, not by file id as in postPause.
    if (self->kind == TASK_LIST_KIND_BACKUP_TASKS) {
        ph.postFifo(kDeleteBackupTasks, new BackupTaskIdsJob{self->devkey, {self->backupId}});
        return;
    }
    auto* job = new FileTaskIdsJob;
    job->deviceId = self->devkey;
    job->backupId = self->backupId;
    job->finished = self->finished;
    job->listKind = self->kind;
    job->fileIds = {self->fileId};
    // The single file id is paired with a single kind, the row's list kind.
    job->kinds = {self->kind};
    ph.postFifo(kDeleteFileTasks, job);
}

void TaskOperations::onLocateHovered(void* context)
{
    auto* self = static_cast<TaskOperations*>(context);
    // The tooltip shows this text until the locate job reports back.
    self->locateButton->SetToolTip(L"查询中...");
    TaskFamily::context().engine.post(kLocateTask,
                                          new LocateTaskJob{self->devkey, self->kind, self->fileId, std::wstring()},
                                          LINK_GROUP_NONE);
}

// ----- content area -----

void TaskContainer::OnRightClick()
{
    TaskWindow* w = owner;
    // Does nothing without a window or a selected kind row.
    if (!w || !w->selectedTypeEntry) return;
    const TaskTypeEntryInfo& info = w->typeEntryInfos[w->selectedTypeEntry];
    std::string deviceId;
    // Does nothing when the kind row's device has no entry in deviceEntries.
    if (!w->deviceEntries.findKey(info.device, deviceId)) return;
    MenuHost& menus = TaskFamily::context().menus;
    auto transferRows = [&](CommonTableUI* table, TwoWayMap<int64_t, CommonTableRow*>& map, int32_t kind) {
        std::list<TaskMenuRow> items;
        for (CommonTableRow* row : table->selectedRows) {
            int64_t id = -1;
            // Selected rows that are missing from the id map are skipped.
            if (!map.findKey(row, id)) continue;
            // Column 2 is the progress column of the upload, download and backup tables. A row
            // whose cell there is not a TaskProgress reports status 0.
            auto* progress = dynamic_cast<TaskProgress*>(table->getCell(row, 2));
            items.push_back(TaskMenuRow{id, kind, progress ? progress->status : 0});
        }
        return items;
    };
    switch (info.kind) {
    case TASK_LIST_KIND_UPLOAD:
        menus.showForTransfers(deviceId, 1, transferRows(w->uploadsTable, w->uploadRows, 1), -1, false);
        break;
    case TASK_LIST_KIND_DOWNLOAD:
        menus.showForTransfers(deviceId, 2, transferRows(w->downloadsTable, w->downloadRows, 2), -1, false);
        break;
    case TASK_LIST_KIND_FINISHED: {
        std::list<TaskMenuRow> items;
        for (CommonTableRow* row : w->finishedTable->selectedRows) {
            FinishedRowKey key;
            if (w->finishedRows.findKey(row, key)) items.push_back(TaskMenuRow{key.fileId, key.kind, 7});
        }
        menus.showForTransfers(deviceId, 3, items, -1, true);
        break;
    }
    case TASK_LIST_KIND_BACKUP_TASKS:
        // If a backup task is open, its file rows go to the transfer menu with that task's id.
        // Otherwise the selected backup tasks' ids go to the backup menu.
        if (w->currentBackupTaskId() != -1) {
            menus.showForTransfers(deviceId, 5, transferRows(w->backupFilesTable, w->backupFileRows, 5),
                                   w->currentBackupTaskId(), false);
        } else {
            std::list<int32_t> ids;
            for (CommonTableRow* row : w->backupTasksTable->selectedRows) {
                int32_t id = -1;
                if (w->backupTaskRows.findKey(row, id)) ids.push_back(id);
            }
            menus.showForBackups(deviceId, ids);
        }
        break;
    default:
        break;
    }
}
