/*
 * Builds and drives the form that adds a backup task. The user picks a local folder through a
 * folder dialog and a destination through the NasLabelSelectUI picker. destinationDevice and
 * destinationId name the chosen destination, and both open and cancel clear them. 立即备份 refuses a
 * destination that would nest the source on the same computer; otherwise it stores the task,
 * starts the device's backups and swaps the form page for the success page. updateOkState and
 * showSuccessPage are the two page states: each sets both pages and all four button cells.
 */
#include "backup/BackupWindow.h"
#include "backup/BackupFamily.h"

#include "backup/BackupTasksWindow.h"
#include "backup/BackupUi.h"
#include "backup/NasLabelSelectUI.h"
#include "engine/ProcessHelper.h"
#include "dispatch/ProcessUIHelper.h"
#include "store/DBHelper.h"
#include "results/TaskIds.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/SystemInfo.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonMessageBox.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/PickFilesDialog.h"

int BackupWindow::dpiIndex = 1;

using backupui::setButtonEnabled;
using backupui::setCellVisible;

namespace {

constexpr DWORD kText = 0xFF1F1C1B;
constexpr DWORD kFieldBack = 0xFFF8F8FA;
constexpr DWORD kLine = 0xFFE6E6E6;

struct Sizes {
    int width, height, title, close, row, chooseWidth, success, successLabel, buttonRow, buttonHeight, backupNow,
        viewTasks, cancel;
};
constexpr Sizes kSizes[9] = {
    {680, 510, 138, 40, 44, 130, 80, 200, 60, 34, 102, 132, 90},
    {850, 638, 173, 50, 55, 163, 90, 250, 75, 43, 128, 165, 113},
    {1020, 765, 207, 60, 66, 195, 100, 300, 90, 51, 153, 198, 135},
    {1150, 950, 240, 70, 77, 220, 110, 350, 105, 60, 178, 230, 155},
    {1300, 1100, 270, 80, 88, 250, 120, 400, 120, 70, 203, 260, 175},
    {1450, 1250, 300, 90, 99, 280, 130, 450, 135, 80, 228, 290, 195},
    {1600, 1400, 330, 100, 111, 310, 140, 500, 150, 90, 253, 320, 215},
    {1750, 1550, 360, 110, 122, 340, 150, 550, 165, 100, 153, 350, 235},
    {1900, 1700, 390, 120, 133, 370, 160, 600, 180, 110, 153, 350, 235},
};

// Reads the index that the constructor sets before building.
const Sizes& sizes() { return dpiValueAt(kSizes, BackupWindow::dpiIndex); }

std::wstring browseForFolder() { return PickFolder(FolderPurpose::Backup, L"选择要备份的文件夹", nullptr); }

void showMessageBox(const std::wstring& text, const std::wstring& caption)
{
    // The owner is the form when it exists; otherwise there is none.
    BackupWindow* window = BackupWindow::existingInstance();
    CommonMessageBox::show(window ? window->GetHWND() : nullptr, text, caption);
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

// These are the defaults of three replaceable function pointers. Each caller checks its pointer
// for null and skips the call when it is null.
std::wstring (*BackupWindow::pickFolder)() = &browseForFolder;
void (*BackupWindow::messageBox)(const std::wstring&, const std::wstring&) = &showMessageBox;
std::vector<std::string> (*BackupWindow::localAddresses)() = &GetLocalIpList;

bool IsSameOrInsideFolder(const std::wstring& local, const std::wstring& destination)
{
    // base is local without its trailing slashes or backslashes; local itself must not be empty.
    std::wstring base = local;
    while (!base.empty() && isSeparator(base.back())) base.pop_back();
    if (local.empty()) return false;
    // Comparison is exact and case-sensitive. With base "D:\data", both "D:\data\sub" and
    // "D:\database" pass this prefix test; the final check then rejects the second, because 'b' is
    // not a separator.
    if (destination.size() < base.size() || destination.compare(0, base.size(), base) != 0) return false;
    // Equal, or the next character starts a folder below it.
    return destination.size() == base.size() || isSeparator(destination[base.size()]);
}

bool NestsOnSameComputer(const DeviceConnection& connection, const std::vector<std::string>& localAddresses,
                         const std::wstring& local, const std::wstring& destination)
{
    const auto lan = connection.usable.find(CHANNEL_LAN);
    // Nesting is checked only when the device has a usable LAN channel.
    if (lan == connection.usable.end() || !lan->second) return false;
    const Json::Value& info = connection.connectionInfo;
    // Needs the connection information to be an object with a string lanIp.
    if (!info.isObject() || !info["lanIp"].isString()) return false;
    const std::string lanIp = info["lanIp"].asString();
    if (lanIp.empty()) return false;
    // Only when lanIp equals one of this computer's addresses are the two paths compared;
    // otherwise the answer is false.
    for (const std::string& address : localAddresses)
        if (address == lanIp) return IsSameOrInsideFolder(local, destination);
    return false;
}

BackupWindow::BackupWindow()
{
    dpiIndex = getDpiScaleIndex();
    const Sizes& s = sizes();
    // A fixed width-by-height frame, for example 680 by 510 at index 0; without it nothing is
    // built.
    auto* layout = createFixedFrame(L"自动备份", s.width, s.height);
    if (!layout) return;
    buildTitleBar(layout);
    auto* pages = new CContainerUI();
    layout->Add(pages);
    buildForm(pages);
    buildSuccessPage(pages);
    buildButtonRow(layout);
}

BackupWindow::~BackupWindow() = default;

void BackupWindow::buildTitleBar(CContainerUI* layout)
{
    auto* bar = new CHorizontalLayoutUI();
    bar->SetFixedHeight(sizes().title);
    bar->SetBkImage(imageDesc(L"png/backup_2.png").c_str());
    layout->Add(bar);
    titleRow = bar;
    // The whole title bar is the caption, so dragging it moves the window; the close button is
    // exempted below.
    captionControl = bar;
    buildTitleTexts(bar);
    bar->Add(newSpacer());
    buildCloseButton(bar);
}

void BackupWindow::buildTitleTexts(CContainerUI* bar)
{
    auto* column = new CVerticalLayoutUI();
    column->SetInset(MakeRect(30, 0, 0, 0));
    bar->Add(column);
    column->Add(newSpacer());
    titleLabel = addLabel(column, 11, 0xFFFFFFFF, "left", L"自动备份");
    subtitleLabel = addLabel(column, 2, 0x00FFFFFF, "left", L"新增/修改文件将实时备份");
    column->Add(newSpacer());
}

void BackupWindow::buildCloseButton(CContainerUI* bar)
{
    const int c = sizes().close;
    auto* column = new CVerticalLayoutUI();
    column->SetFixedWidth(c);
    bar->Add(column);
    auto* row = new CHorizontalLayoutUI();
    row->SetFixedHeight(c);
    column->Add(row);
    row->Add(newSpacer());
    auto* close = new CommonCloseWindowButton(1);
    close->SetFixedWidth(c);
    close->SetFixedHeight(c);
    close->onClick = &BackupWindow::onCloseClicked;
    row->Add(close);
    column->Add(newSpacer());
    // Excluded from the caption so that a press on it closes the window instead of dragging it.
    nonCaptionControls.insert(close);
}

void BackupWindow::buildForm(CContainerUI* pages)
{
    const Sizes& s = sizes();
    formPage = new CVerticalLayoutUI();
    formPage->SetInset(MakeRect(30, 20, 30, 20));
    formPage->SetChildPadding(14);
    pages->Add(formPage);
    auto caption = [&](const wchar_t* text) {
        auto* label = new CLabelUI();
        styleLabel(label, 2, kText, "left");
        label->SetText(text);
        // Captions are half a field row high, for example 22 at index 0, where the row is 44.
        label->SetFixedHeight(s.row / 2);
        formPage->Add(label);
    };
    auto fieldRow = [&](const wchar_t* placeholder, const wchar_t* buttonText, void (*click)(void*),
                        CommonEdit*& edit, CommonButton*& button) {
        auto* row = new CHorizontalLayoutUI();
        row->SetInset(MakeRect(16, 1, 1, 1));
        row->SetFixedHeight(s.row);
        row->SetBkColor(kFieldBack);
        row->SetBorderSize(1);
        row->SetBorderColor(kLine);
        formPage->Add(row);
        edit = new CommonEdit();
        // The field cannot be typed in; its text comes from the choose buttons.
        edit->editor->SetEnabled(false);
        // A commit from the field still refreshes the OK state.
        edit->onCommit = &BackupWindow::onFieldChanged;
        edit->placeholder->SetText(placeholder);
        edit->focusBkColor = kFieldBack;
        edit->editor->SetBkColor(0);
        edit->editor->SetNativeEditBkColor(kFieldBack);
        row->Add(edit);
        // A line one unit wide between the field and its button.
        addCenteredInColumn<CContainerUI>(row, 1, 0)->SetBkColor(kLine);
        button = new CommonButton();
        button->style = 4;
        button->PaintNormal();
        button->setText(buttonText, 2, "center");
        button->SetFixedWidth(s.chooseWidth);
        button->onClick = click;
        row->Add(button);
    };
    caption(L"本地目录：");
    fieldRow(L"请选择要备份的本地目录", L"选择本地目录", &BackupWindow::onChooseFolderClicked, localFolderEdit,
             chooseFolderButton);
    addSpacer(formPage, 5);
    caption(L"自动备份到：");
    fieldRow(L"请选择要备份到的位置", L"选择备份位置", &BackupWindow::onChooseDestinationClicked, destinationEdit,
             chooseDestinationButton);
    formPage->Add(newSpacer());
}

void BackupWindow::buildSuccessPage(CContainerUI* pages)
{
    const Sizes& s = sizes();
    successPage = new CVerticalLayoutUI();
    successPage->SetChildPadding(10);
    pages->Add(successPage);
    successPage->Add(newSpacer());
    addCenteredInRow<CContainerUI>(successPage, s.success, s.success)
        ->SetBkImage(imageDesc(L"png/success_2.png").c_str());
    auto* label = addCenteredInRow<CLabelUI>(successPage, s.successLabel, s.row);
    label->SetFont(1);
    label->SetTextColor(0xFF22C05E);
    label->SetText(L"设置成功");
    label->SetAttribute(L"align", L"center");
    successPage->Add(newSpacer());
    successPage->SetVisible(false);
}

void BackupWindow::buildButtonRow(CContainerUI* layout)
{
    const Sizes& s = sizes();
    auto* row = appendRow(layout, {.height = s.buttonRow,
        .inset = MakeRect(0, 0, 34, 0), .padding = 18, .background = 0xFFF3F3F3});
    row->Add(newSpacer());
    backupNowButton = addCenteredInColumn<CommonMainButton>(row, s.backupNow, s.buttonHeight);
    backupNowButton->label->SetFont(2);
    backupNowButton->label->SetText(L"立即备份");
    // Starts disabled; updateOkState enables it once both fields have text.
    setButtonEnabled(backupNowButton, false);
    backupNowButton->onClick = &BackupWindow::onBackupNowClicked;
    auto second = [&](const wchar_t* text, int width, void (*click)(void*)) {
        return backupui::addSecondButton(*this, row, text, width, s.buttonHeight, click);
    };
    viewTasksButton = second(L"查看备份任务", s.viewTasks, &BackupWindow::onViewTasksClicked);
    cancelButton = second(L"取消", s.cancel, &BackupWindow::onCancelClicked);
    // 完成 shares the 取消 handler and width, and shows only on the success page.
    doneButton = second(L"完成", s.cancel, &BackupWindow::onCancelClicked);
    // The success-page buttons start hidden.
    setCellVisible(viewTasksButton, false);
    setCellVisible(doneButton, false);
    // The two second buttons were already kept out of the caption by addSecondButton; this adds
    // the main button.
    nonCaptionControls.insert(backupNowButton);
}

void BackupWindow::open(bool prefill)
{
    // The pending path is read from the store even when prefill is false, but it is used only when
    // prefill is true.
    const std::string pending = BackupFamily::context().store.getPendingBackupPath();
    localFolderEdit->setText(prefill ? Utf8ToWide(pending) : std::wstring(), L"left");
    destinationEdit->setText(std::wstring(), L"left");
    // Clears any destination left from the last use. A caller that wants a preset device sets it
    // after open.
    destinationDevice.clear();
    destinationId.clear();
    showAndActivate();
    // Also brings back the form page, which matters when the last use ended on the success page.
    updateOkState();
}

void BackupWindow::bringToFront()
{
    showAndActivate();
    NasLabelSelectUI* picker = NasLabelSelectUI::existingInstance();
    // When the picker is showing, it is raised after the form so it stays on top.
    if (picker && ::IsWindowVisible(picker->GetHWND())) picker->showAndActivate();
}

void BackupWindow::setDestinationText(const std::wstring& text)
{
    destinationEdit->setText(text, L"left");
    updateOkState();
}

void BackupWindow::updateOkState()
{
    // Enabled only when both texts are non-empty; the destination device and id are checked later,
    // in onBackupNowClicked.
    setButtonEnabled(backupNowButton,
               !localFolderEdit->getText().empty() && !destinationEdit->getText().empty());
    // Every call also returns to the form page and its buttons, so any field change leaves the
    // success page.
    formPage->SetVisible(true);
    successPage->SetVisible(false);
    setCellVisible(viewTasksButton, false);
    setCellVisible(doneButton, false);
    setCellVisible(backupNowButton, true);
    setCellVisible(cancelButton, true);
}

void BackupWindow::showSuccessPage()
{
    formPage->SetVisible(false);
    successPage->SetVisible(true);
    setCellVisible(backupNowButton, false);
    setCellVisible(cancelButton, false);
    setCellVisible(viewTasksButton, true);
    setCellVisible(doneButton, true);
}

void BackupWindow::onFieldChanged(const std::wstring&, void*, bool) { getInstance()->updateOkState(); }

void BackupWindow::onChooseFolderClicked(void*)
{
    const std::wstring folder = pickFolder ? pickFolder() : std::wstring();
    // An empty result, from a cancelled dialog or a null pickFolder, keeps the current folder.
    if (folder.empty()) return;
    BackupWindow* window = getInstance();
    window->localFolderEdit->setText(folder, L"left");
    // The edit does not report texts its owner sets.
    window->updateOkState();
}

void BackupWindow::onChooseDestinationClicked(void*)
{
    NasLabelSelectUI* picker = NasLabelSelectUI::getInstance();
    // The picker stays above the form.
    picker->SetOwner(getInstance()->GetHWND());
    // The picker's OK starts disabled each time it opens.
    picker->setOkEnabled(false);
    const std::string device = getInstance()->destinationDevice;
    // With a device already set, for example by the tasks window's 添加自动备份, the picker goes
    // straight to that device's tree; otherwise it shows the device list.
    if (!device.empty())
        picker->showTree(device, true);
    else
        picker->showDevices();
}

namespace {

void hidePicker()
{
    // Hides the picker but never creates it.
    if (NasLabelSelectUI* picker = NasLabelSelectUI::existingInstance()) ::ShowWindow(picker->GetHWND(), SW_HIDE);
}

}  // namespace

void BackupWindow::onBackupNowClicked(CommonMainButton*)
{
    BackupWindow* window = getInstance();
    const std::wstring local = window->localFolderEdit->getText();
    const std::wstring destination = window->destinationEdit->getText();
    const std::string device = window->destinationDevice;
    // Nothing to store without a folder, a device and a node of it.
    if (local.empty() || destination.empty() || device.empty() || window->destinationId.empty()) return;
    DeviceConnection connection;
    BackupFamily::context().engine.getDeviceConnection(device, connection);
    const std::vector<std::string> addresses = localAddresses ? localAddresses() : std::vector<std::string>();
    // For example, over a usable LAN whose lanIp matches this computer, source "D:\data" with
    // destination "D:\data\sub" is refused: a message is shown and nothing is stored.
    if (NestsOnSameComputer(connection, addresses, local, destination)) {
        if (messageBox)
            messageBox(L"备份的目的路径有误：不允许将同一台电脑上的备份目的路径嵌套包含源路径", L"提示");
        return;
    }
    // The task is stored before the device's backups are started.
    BackupFamily::context().store.addBackupTask(local, destination, device, window->destinationId);
    BackupFamily::context().engine.startNasBackups(device);
    // The picker is hidden and the success page replaces the form; the window itself stays open.
    hidePicker();
    window->showSuccessPage();
}

void BackupWindow::onViewTasksClicked(void*)
{
    BackupWindow* window = getInstance();
    // Shows the tasks of the device just chosen as the destination, then hides the form.
    BackupTasksWindow::getInstance()->showDevice(window->destinationDevice);
    ::ShowWindow(window->GetHWND(), SW_HIDE);
}

void BackupWindow::onCancelClicked(void*)
{
    BackupWindow* window = getInstance();
    // Clears the chosen destination so the next use starts without one.
    window->destinationDevice.clear();
    window->destinationId.clear();
    ::ShowWindow(window->GetHWND(), SW_HIDE);
    hidePicker();
}

bool BackupWindow::OnCloseQuery()
{
    // Closing through the system runs the same steps as 取消.
    onCancelClicked(nullptr);
    return true;
}

// Only hides the form, keeping the destination fields and leaving the picker as it is.
void BackupWindow::onCloseClicked(void*) { ::ShowWindow(getInstance()->GetHWND(), SW_HIDE); }

namespace {

// The local folder of every backup task of every bound device, devices in
// list order, tasks in stored order.
template <class Visit>
void forEachBackupFolder(Visit visit)
{
    const Json::Value list = BackupFamily::context().engine.getFriendList();
    if (!list.isArray()) return;
    DBHelper& db = BackupFamily::context().store;
    for (const Json::Value& entry : list) {
        const std::string device = DeviceIdOf(entry);
        // Entries without a device id, or whose account type is not a device, are skipped.
        if (device.empty() || ItemInt64(entry, "accountType") != ACCOUNT_TYPE_DEVICE) continue;
        for (std::int32_t id : db.getBackupIds(device)) {
            Json::Value task;
            // Tasks that cannot be read, or that have no string local_path, are skipped.
            if (db.getBackupTaskJson(id, task) && task.isObject() && task["local_path"].isString())
                visit(Utf8ToWide(task["local_path"].asString()));
        }
    }
}

}  // namespace

// Serves as the visitor of clearBackupFolderMarks, so it is called once per backup folder.
void clearBackupFolderMark(const std::wstring&)
{
    // Nothing of this system's own is in a backed-up folder.
}

// Walks every task folder of every bound device and calls the no-op above for each one.
void clearBackupFolderMarks() { forEachBackupFolder(&clearBackupFolderMark); }

void visitBackupFolders()
{
    // The folders are read and left as they are: this system marks none.
    forEachBackupFolder([](const std::wstring&) {});
}
