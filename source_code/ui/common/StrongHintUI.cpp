/*
 * A single confirmation box, reached through g_box, asks before deleting or re-running a backup
 * task (kinds 1 and 2), deleting selected items or one node (kind 3), or choosing between two
 * delete modes (kind 4). Each show entry refuses while kind is nonzero, records its host and
 * target, opens a window sized for the kind, builds a title bar, message and buttons into the
 * "layout" control, then disables the owner and shows the box. The static handlers act on g_box:
 * performAction runs the backup host's call or deleteItems, then closes with IDOK. OnCloseQuery
 * re-enables the owner and resets kind and hosts, and OnFinalMessage deletes the box later.
 */
#include "ui/common/StrongHintUI.h"

#include "platform/ui/UIWin32.h"
#include "quillmerecommon/DeviceKind.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/WeakHintUI.h"

#include <algorithm>

#include <QCoreApplication>
#include <QTimer>

namespace {
// The one open box. getInstance creates it, and OnCloseQuery and OnFinalMessage clear it. The
// static button handlers reach the box only through this pointer, so they do nothing once it is
// cleared.
StrongHintUI* g_box = nullptr;

// The index of the screen now: a box opened later at another index takes
// that index's sizes, as its skin takes that index's fonts.
int boxDpiIndex()
{
    return getDpiScaleIndex();
}

// The decimal text of an id that a device gives as a number or a text.
std::wstring idText(const Json::Value& v)
{
    // Integers come first, then strings; any other JSON type gives an empty text. For example, 42
    // and "42" both give L"42".
    if (const std::optional<std::int64_t> n = JsonInteger<std::int64_t>(v)) return std::to_wstring(*n);
    if (v.isString()) return Utf8ToWide(v.asString());
    return std::wstring();
}

// The path of a PC-hosted device's item.
std::wstring itemPath(const Json::Value& item)
{
    // A non-object item, or a missing or non-string "path", passes an empty text to
    // DecodeDevicePath.
    const Json::Value& p = item.isObject() ? item["path"] : Json::Value::nullSingleton();
    const std::string text = p.isString() ? p.asString() : std::string();
    return DecodeDevicePath(text);
}

bool isPcDevice(const std::string& deviceId)
{
    return IsPcHostedDevice(deviceId);
}

void bringToFront(HWND h)
{
    // A null or destroyed owner is skipped. A maximized owner is shown maximized again; any other
    // owner, including a minimized one, is restored to normal.
    if (!IsWindow(h)) return;
    ShowWindow(h, IsZoomed(h) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    SetForegroundWindow(h);
    BringWindowToTop(h);
}

void toast(const wchar_t* text, bool error)
{
    WeakHintUI::getMainInstance()->show(text, error);
}
}  // namespace

// --- HintButton ---

HintButton::HintButton() = default;

void HintButton::setContent(const std::wstring& text, const std::wstring& normalIcon_, const std::wstring& hoverIcon_)
{
    // The icon is a square of the DPI's hintIcon size. Its fixed width keeps the label from
    // squeezing it. The closing PaintNormal call gives the button its normal look before any
    // hover.
    auto* row = appendRow(this, {.inset = MakeRect(12, 0, 12, 0), .padding = 6});
    const int s = strongHintSizes(boxDpiIndex()).hintIcon;
    icon = addCenteredInColumn<CommonImage>(row, s, s);
    icon->SetFixedWidth(s);
    label = addLabel(row, 2, 0xFF1F1C1B, "left", text);
    normalIcon = normalIcon_;
    hoverIcon = hoverIcon_;
    PaintNormal();
}

void HintButton::PaintNormal()
{
    SetBkColor(0);
    if (icon) icon->setImage(normalIcon);
    if (label) label->SetTextColor(0xFF1F1C1B);
}

void HintButton::PaintHover()
{
    SetBkColor(0xFFF9F0E7);
    if (icon) icon->setImage(hoverIcon);
    if (label) label->SetTextColor(0xFFD5995C);
}

void HintButton::OnClick()
{
    // onClick may be unset, in which case a click does nothing.
    if (onClick) onClick(this);
}

// --- sizes ---

const StrongHintSizes& strongHintSizes(int dpiIndex)
{
    static const StrongHintSizes k[9] = {
        {{390, 159}, {390, 180}, {390, 234}, 52, 18, 40, 60, {90, 35}, 22, 50, 14, 18, 44},
        {{488, 199}, {488, 225}, {488, 293}, 65, 20, 50, 70, {100, 38}, 24, 60, 18, 23, 55},
        {{586, 239}, {586, 270}, {586, 352}, 78, 22, 60, 80, {110, 42}, 26, 70, 22, 28, 66},
        {{686, 289}, {686, 320}, {686, 412}, 90, 24, 70, 90, {120, 46}, 28, 80, 26, 33, 77},
        {{786, 339}, {786, 370}, {786, 472}, 102, 26, 80, 100, {130, 50}, 30, 90, 30, 38, 88},
        {{886, 389}, {886, 420}, {886, 532}, 114, 28, 90, 110, {140, 54}, 32, 100, 34, 42, 99},
        {{986, 439}, {986, 470}, {986, 592}, 126, 30, 100, 120, {150, 58}, 34, 110, 38, 47, 111},
        {{1086, 489}, {1086, 520}, {1086, 652}, 138, 32, 110, 130, {160, 62}, 36, 120, 42, 52, 122},
        {{1186, 620}, {1186, 620}, {1186, 732}, 158, 34, 120, 140, {170, 66}, 38, 130, 46, 57, 133},
    };
    // The table has nine rows, one per DPI index, and dpiValueAt picks the row for the index.
    return dpiValueAt(k, dpiIndex);
}

// --- StrongHintUI ---

StrongHintUI::StrongHintUI() = default;
StrongHintUI::~StrongHintUI() = default;

StrongHintUI* StrongHintUI::getInstance()
{
    // The box is created lazily. Because closing clears g_box, the next call after a close builds
    // a new box.
    if (!g_box) g_box = new StrongHintUI();
    return g_box;
}

StrongHintUI* StrongHintUI::current()
{
    return g_box;
}

HWND StrongHintUI::ownerWindow() const
{
    // The owner comes from whichever host matches the kind. Kind 0 or a missing host gives null,
    // and OnCloseQuery then skips restoring the owner.
    if ((kind == 1 || kind == 2) && m_backupHost) return m_backupHost->confirmOwner();
    if ((kind == 3 || kind == 4) && m_deleteHost) return m_deleteHost->confirmOwner();
    return nullptr;
}

// The first pass turns each run of four backslashes into one, and the second turns each pair into
// one. Advancing pos past the inserted backslash keeps a pass from re-matching it. For example,
// eight backslashes become two after the first pass and one after the second.
std::wstring StrongHintUI::reduceBackslashes(std::wstring path)
{
    auto replaceAll = [&path](const std::wstring& from) {
        size_t pos = 0;
        while ((pos = path.find(from, pos)) != std::wstring::npos) {
            path.replace(pos, from.size(), L"\\");
            pos += 1;
        }
    };
    replaceAll(L"\\\\\\\\");
    replaceAll(L"\\\\");
    return path;
}

bool StrongHintUI::open(int kind_, const std::wstring& title, HWND owner)
{
    // kind is stored before the window is built, because the handlers and ownerWindow read it.
    kind = kind_;
    const StrongHintSizes& sz = strongHintSizes(boxDpiIndex());
    create(title, false, owner);
    SetIcon(101);
    // Kinds 1 and 3 share the window13 size.
    SIZE size = kind == 2 ? sz.window2 : kind == 4 ? sz.window4 : sz.window13;
    resizeAndCenter(static_cast<int>(size.cx), static_cast<int>(size.cy));
    return GetHWND() != nullptr;
}

void StrongHintUI::activate(HWND owner)
{
    if (IsWindow(owner)) {
        // Disabling the owner makes the box modal to it; OnCloseQuery enables the owner again.
        EnableWindow(owner, FALSE);
        bringToFront(owner);
    }
    showAndActivate();
}

void StrongHintUI::addTitleBar(CContainerUI* layout, const std::wstring& icon, const std::wstring& title,
                               bool withClose)
{
    const StrongHintSizes& sz = strongHintSizes(boxDpiIndex());
    auto* row = appendRow(layout, {.height = sz.titleRow, .inset = MakeRect(20, 0, 0, 0), .padding = 4});
    // The title row acts as the caption, except for the controls in nonCaptionControls, which is
    // why the close and dialog buttons are added there.
    titleRow = row;
    captionControl = row;
    titleIcon = addCenteredInColumn<CControlUI>(row, sz.titleIcon, sz.titleIcon);
    titleIcon->SetBkImage(imageDesc(icon).c_str());
    titleLabel = addLabel(row, 6, 0xFF1F1C1B, "left", title);
    row->Add(newSpacer());
    if (withClose) {
        closeButton = addCenteredInColumn<CommonCloseWindowButton>(row, sz.closeButton, sz.closeButton);
        // onCancel ignores its context and closes whatever box g_box points to.
        closeButton->onClick = &StrongHintUI::onCancel;
        closeButton->onClickContext = this;
        nonCaptionControls.insert(closeButton);
    }
}

void StrongHintUI::setMessage(CContainerUI* layout, const std::wstring& message)
{
    // The message row is inset by 20 on both sides, like the title and button rows.
    auto* row = new CHorizontalLayoutUI();
    row->SetInset(MakeRect(20, 0, 20, 0));
    layout->Add(row);
    addMessageText(row, message, 0xFF1F1C1B);
}

void StrongHintUI::addMessageText(CContainerUI* holder, const std::wstring& message, DWORD color)
{
    messageText = new CTextUI();
    styleLabelLeft(messageText, color);
    messageText->SetText(message.c_str());
    // The tooltip repeats the whole message.
    messageText->SetToolTip(message.c_str());
    holder->Add(messageText);
}

void StrongHintUI::addButtons(CContainerUI* layout, int choice_)
{
    const StrongHintSizes& sz = strongHintSizes(boxDpiIndex());
    auto* row = appendRow(layout, {.height = sz.buttonRow,
        .inset = MakeRect(20, 0, 20, 0), .padding = 8, .background = 0xFFF3F3F3});
    row->Add(newSpacer());
    confirmButton = addCenteredInColumn<CommonMainButton>(row, static_cast<int>(sz.button.cx), static_cast<int>(sz.button.cy));
    confirmButton->label->SetText(L"确认");
    confirmButton->label->SetFont(2);
    // The confirm button holds no pointer to the box; performAction finds it through g_box.
    confirmButton->onClick = [](CommonMainButton*) { StrongHintUI::performAction(); };
    cancelButton = addCenteredInColumn<CommonSecondButton>(row, static_cast<int>(sz.button.cx), static_cast<int>(sz.button.cy));
    cancelButton->label->SetText(L"取消");
    cancelButton->onClick = &StrongHintUI::onCancel;
    cancelButton->onClickContext = nullptr;
    nonCaptionControls.insert(confirmButton);
    nonCaptionControls.insert(cancelButton);
    choice = choice_;
}

bool StrongHintUI::showDeleteBackupTask(BackupTaskConfirmHost& host, int taskId_, const std::wstring& message)
{
    return openBackupTaskBox(host, taskId_, 1, L"png/remove_2.png", L"删除备份任务", message);
}

bool StrongHintUI::showRebackup(BackupTaskConfirmHost& host, int taskId_, const std::wstring& message)
{
    return openBackupTaskBox(host, taskId_, 2, L"png/refresh_10.png", L"重新备份", message);
}

bool StrongHintUI::openBackupTaskBox(BackupTaskConfirmHost& host, int taskId_, int boxKind, const wchar_t* icon,
                                     const wchar_t* title, const std::wstring& message)
{
    // A box that is already open (kind nonzero) refuses a second request. The task id and host are
    // stored before open, so ownerWindow and performAction can find them.
    if (kind != 0) return false;
    taskId = taskId_;
    m_backupHost = &host;
    HWND owner = host.confirmOwner();
    if (!open(boxKind, title, owner)) return false;
    // If no "layout" control is found, the window is still shown without contents and the call
    // still returns true.
    if (auto* layout = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"layout"))) {
        addTitleBar(layout, icon, title, false);
        setMessage(layout, message);
        addButtons(layout, 0);
    }
    activate(owner);
    return true;
}

bool StrongHintUI::showDeleteConfirm(DeleteConfirmHost& host, bool permanent, const std::wstring& message)
{
    if (kind != 0) return false;
    // flag false means the delete uses the host's current selection. captureDeletion takes a copy
    // now, so selection changes made while the box is open do not change what gets deleted.
    flag = false;
    deviceId.clear();
    m_deleteHost = &host;
    captureDeletion(Json::Value());
    return openDelete(permanent, message);
}

bool StrongHintUI::showDeleteNode(DeleteConfirmHost& host, bool permanent, const std::wstring& message,
                                  std::string deviceId_, const Json::Value& node)
{
    if (kind != 0) return false;
    flag = true;
    deviceId = std::move(deviceId_);
    m_deleteHost = &host;
    captureDeletion(node);
    return openDelete(permanent, message);
}

bool StrongHintUI::openDelete(bool permanent, const std::wstring& message)
{
    // permanent picks the title and sets choice to 1, which deleteItems sends as the request's
    // mode.
    const wchar_t* title = permanent ? L"彻底删除" : L"删除";
    HWND owner = m_deleteHost->confirmOwner();
    if (!open(3, title, owner)) return false;
    if (auto* layout = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"layout"))) {
        addTitleBar(layout, L"png/remove_2.png", title, false);
        setMessage(layout, message);
        addButtons(layout, permanent ? 1 : 0);
    }
    // This is set again here because addButtons is skipped when the layout is missing.
    choice = permanent ? 1 : 0;
    activate(owner);
    return true;
}

bool StrongHintUI::showDeleteChoice(DeleteConfirmHost& host, const std::string& deviceId_,
                                    const std::wstring& message)
{
    if (kind != 0) return false;
    // Unlike showDeleteNode, the kind-4 box deletes the captured selection (flag false); deviceId
    // only decides whether the "here" choice is offered.
    deviceId = deviceId_;
    flag = false;
    m_deleteHost = &host;
    captureDeletion(Json::Value());
    HWND owner = host.confirmOwner();
    if (!open(4, L"删除", owner)) return false;
    const StrongHintSizes& sz = strongHintSizes(boxDpiIndex());
    if (auto* layout = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"layout"))) {
        addTitleBar(layout, L"png/remove_2.png", L"删除", true);
        auto* box = new CContainerUI();
        // The box has a fixed-height message in gray, a one-pixel divider with gaps above and
        // below, and a list of choices sized for two rows.
        box->SetFixedHeight(sz.kind4Message);
        box->SetInset(MakeRect(21, 0, 21, 0));
        layout->Add(box);
        addMessageText(box, message, 0xFF868686);
        addSpacer(layout, sz.kind4GapAbove);
        auto* line = addCenteredInRow<CContainerUI>(layout, 0, 1);
        line->SetBkColor(0xFFE6E6E6);
        addSpacer(layout, sz.kind4GapBelow);
        auto* rows = new CVerticalLayoutUI();
        rows->SetInset(MakeRect(21, 0, 21, 0));
        rows->SetFixedHeight(2 * sz.kind4ChoiceRow);
        layout->Add(rows);
        auto addChoice = [&](const wchar_t* text, const wchar_t* icon, const wchar_t* hoverIcon,
                             void (*click)(HintButton*)) {
            auto* button = new HintButton();
            button->SetFixedHeight(sz.kind4ChoiceRow);
            rows->Add(button);
            button->setContent(text, icon, hoverIcon);
            button->onClick = click;
            nonCaptionControls.insert(button);
            return button;
        };
        // PC-hosted devices get only the permanent choice.
        if (!isPcDevice(deviceId))
            hereButton =
                addChoice(L"从此位置删除", L"png/remove_2.png", L"png/remove_4.png", &StrongHintUI::onChoiceHere);
        permanentButton =
            addChoice(L"彻底删除", L"png/remove_8.png", L"png/remove_10.png", &StrongHintUI::onChoicePermanent);
    }
    activate(owner);
    return true;
}

void StrongHintUI::onChoiceHere(HintButton*)
{
    if (!g_box) return;
    // Switching to kind 3 sends performAction to deleteItems with the chosen mode. The kind-4 box
    // itself has no confirm button.
    g_box->kind = 3;
    g_box->choice = 0;
    performAction();
}

void StrongHintUI::onChoicePermanent(HintButton*)
{
    if (!g_box) return;
    g_box->kind = 3;
    g_box->choice = 1;
    performAction();
}

void StrongHintUI::onCancel(void*)
{
    if (g_box && g_box->GetHWND()) g_box->Close(IDCANCEL);
}

void StrongHintUI::captureDeletion(const Json::Value& node)
{
    // Every captured field is reset first, so nothing from an earlier box remains.
    m_node = Json::Value();
    m_files = Json::Value(Json::arrayValue);
    m_folders = Json::Value(Json::arrayValue);
    m_location = UiLocation();
    if (flag) {
        m_node = node;
        return;
    }
    m_files = m_deleteHost->selectedFiles();
    m_folders = m_deleteHost->selectedLabels();
    // Non-array results become empty arrays, so the size checks and loops in deleteItems still
    // work.
    if (!m_files.isArray()) m_files = Json::Value(Json::arrayValue);
    if (!m_folders.isArray()) m_folders = Json::Value(Json::arrayValue);
    m_location = m_deleteHost->shownPlace();
}

void StrongHintUI::deleteItems()
{
    // m_deleteHost is set by every entry that opens a kind 3 or kind 4 box, and those are the only
    // paths that reach this method.
    DeleteConfirmHost& host = *m_deleteHost;
    RemoveFileRequest request;
    request.mode = choice;
    // The single-node path skips the 100-item limit and the waiting panels. For non-PC devices,
    // mode 0 sends the node's first direct parent label as parent, while mode 1 leaves parent
    // empty.
    if (flag) {
        const Json::Value& node = m_node;
        request.deviceId = deviceId;
        if (!isPcDevice(deviceId)) {
            if (choice == 0) {
                const Json::Value& parents = node["direct_parent_labels"];
                if (parents.isArray() && !parents.empty()) request.parent = idText(parents[0]["label_id"]);
            }
            request.labels.push_back(idText(node["label_id"]));
        } else {
            request.labels.push_back(itemPath(node));
        }
        host.removeFiles(request);
        return;
    }
    const Json::Value& files = m_files;
    const Json::Value& folders = m_folders;
    // Both counts are checked before any panel changes, so a refused
    // delete leaves no waiting panel behind.
    if (files.size() > 100 || folders.size() > 100) {
        toast(L"单次最多只能操作100个文件/目录", true);
        return;
    }
    // An empty selection sends no request at all.
    if (files.empty() && folders.empty()) return;
    // Only the panes that have items wait. For example, three files and no folders give one toast
    // and only the file pane waiting.
    if (!files.empty()) {
        toast(L"正在删除文件，请稍候...", false);
        host.showFilePaneWaiting();
    }
    if (!folders.empty()) {
        toast(L"正在删除目录，请稍候...", false);
        host.showLabelPaneWaiting();
    }
    const UiLocation& location = m_location;
    request.deviceId = location.deviceId;
    const bool pc = isPcDevice(location.deviceId);
    // PC-hosted locations use paths for the parent and the items; other devices use file_id and
    // label_id values.
    request.parent = pc ? location.path : Utf8ToWide(location.labelId);
    for (const Json::Value& item : files) request.files.push_back(pc ? itemPath(item) : idText(item["file_id"]));
    for (const Json::Value& item : folders) request.labels.push_back(pc ? itemPath(item) : idText(item["label_id"]));
    host.removeFiles(request);
}

void StrongHintUI::performAction()
{
    StrongHintUI* box = g_box;
    // Kind 0 means no box is asking anything. Kind 4 reaches this method only through the choice
    // buttons, which first switch it to 3.
    if (!box || box->kind == 0) return;
    switch (box->kind) {
    case 1:
    case 2: {
        BackupTaskConfirmHost& host = *box->m_backupHost;
        // The task's device is looked up when the user confirms, not when the box opens.
        const std::string device = host.backupTaskDevice(box->taskId);
        if (box->kind == 1)
            host.deleteBackupTask(device, box->taskId);
        else
            host.rescanBackupTask(device, box->taskId);
        break;
    }
    case 3:
        box->deleteItems();
        break;
    default:
        break;
    }
    // The box closes only if its window still exists.
    if (box->GetHWND()) box->Close(IDOK);
}

bool StrongHintUI::OnCloseQuery()
{
    // The owner is read before kind and the hosts are cleared, because ownerWindow depends on
    // them.
    HWND owner = ownerWindow();
    if (IsWindow(owner)) {
        EnableWindow(owner, TRUE);
        bringToFront(owner);
    }
    kind = 0;
    m_backupHost = nullptr;
    m_deleteHost = nullptr;
    // Clearing g_box lets the next getInstance build a fresh box, and it makes the static handlers
    // ignore this one.
    if (g_box == this) g_box = nullptr;
    return false;
}

void StrongHintUI::OnFinalMessage(HWND)
{
    // g_box is cleared here too, in case the window ended without OnCloseQuery running.
    if (g_box == this) g_box = nullptr;
    // The close may come from a click inside this window: free it once the
    // event in progress has returned.
    StrongHintUI* self = this;
    QTimer::singleShot(0, QCoreApplication::instance(), [self] { delete self; });
}
