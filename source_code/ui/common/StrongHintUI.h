// StrongHintUI: the modal confirm box. One box at a time: it asks whether to
// delete a backup task (kind 1), scan a backup task again (kind 2), delete
// device items (kind 3), or, on a hardware device, whether to delete from
// this location or completely (kind 4). While it is shown its owner window
// is disabled; every way of closing it enables the owner again. Its confirm
// action posts the work itself through the host of the window that opened
// it (ConfirmHosts.h).
// HintButton is the icon-and-text choice row of kind 4.
#pragma once

#include "ui/base/ButtonBaseUI.h"
#include "ui/base/ConfirmHosts.h"
#include "ui/base/WindowBaseUI.h"

#include <string>

class CommonImage;
class CommonMainButton;
class CommonSecondButton;
class CommonCloseWindowButton;
class CTextUI;

class HintButton : public ButtonBaseUI {
public:
    HintButton();

    CommonImage* icon = nullptr;
    std::wstring normalIcon;
    std::wstring hoverIcon;
    CLabelUI* label = nullptr;
    void (*onClick)(HintButton* button) = nullptr;

    void setContent(const std::wstring& text, const std::wstring& normalIcon, const std::wstring& hoverIcon);

    void PaintNormal() override;
    void PaintHover() override;
    void OnClick() override;
};

// Sizes of the box by DPI index 1..9.
struct StrongHintSizes {
    SIZE window13, window2, window4;
    int titleRow, titleIcon, closeButton, buttonRow;
    SIZE button;
    int hintIcon;
    int kind4Message, kind4GapAbove, kind4GapBelow, kind4ChoiceRow;
};
const StrongHintSizes& strongHintSizes(int dpiIndex);

class StrongHintUI : public WindowBaseUI {
public:
    // The open box, or a new one.
    static StrongHintUI* getInstance();
    // The open box (null when none).
    static StrongHintUI* current();

    int kind = 0;  // 0 closed, 1..4 as above
    bool flag = false;
    std::string deviceId;
    int taskId = -1;
    int choice = 0;  // 0 delete from this location, 1 delete completely
    CControlUI* titleRow = nullptr;
    CLabelUI* titleLabel = nullptr;
    CControlUI* titleIcon = nullptr;
    CommonCloseWindowButton* closeButton = nullptr;
    CTextUI* messageText = nullptr;
    CommonMainButton* confirmButton = nullptr;
    CommonSecondButton* cancelButton = nullptr;
    HintButton* hereButton = nullptr;
    HintButton* permanentButton = nullptr;

    // Each show request opens the box; while a box is open a further
    // request is ignored (false).
    bool showDeleteBackupTask(BackupTaskConfirmHost& host, int taskId, const std::wstring& message);
    bool showRebackup(BackupTaskConfirmHost& host, int taskId, const std::wstring& message);
    // The views' selected items at their place, from there or completely.
    bool showDeleteConfirm(DeleteConfirmHost& host, bool permanent, const std::wstring& message);
    // The item `node` of a device a menu was opened on.
    bool showDeleteNode(DeleteConfirmHost& host, bool permanent, const std::wstring& message, std::string deviceId,
                        const Json::Value& node);
    // The views' selected items on a hardware device: the box asks whether
    // from this location or completely.
    bool showDeleteChoice(DeleteConfirmHost& host, const std::string& deviceId, const std::wstring& message);

    // The confirm action of the open box: posts the work, then closes it.
    static void performAction();
    static void onChoiceHere(HintButton* button);
    static void onChoicePermanent(HintButton* button);
    static void onCancel(void* context);

    // The window the box disables while it is open.
    HWND ownerWindow() const;

    bool OnCloseQuery() override;
    void OnFinalMessage(HWND hWnd) override;

    // A path given by a device, with every run of four backslashes and then
    // every pair reduced to one.
    static std::wstring reduceBackslashes(std::wstring path);

private:
    StrongHintUI();
    ~StrongHintUI() override;

    bool open(int kind, const std::wstring& title, HWND owner);
    void addTitleBar(CContainerUI* layout, const std::wstring& icon, const std::wstring& title, bool withClose);
    void setMessage(CContainerUI* layout, const std::wstring& message);
    // The message as the box's text (its whole text as tooltip) in holder.
    void addMessageText(CContainerUI* holder, const std::wstring& message, DWORD color);
    void addButtons(CContainerUI* layout, int choice);
    void activate(HWND owner);
    // What a delete box acts on is read when it opens: the menu's node, the
    // panes' selections and the current place. Whatever is selected when
    // OK is pressed (a page that arrived meanwhile, another click) does not
    // change it.
    void captureDeletion(const Json::Value& node);
    // Opens a delete box of kind 3 on the items captured.
    bool openDelete(bool permanent, const std::wstring& message);
    // The box of kind 1 (delete) or 2 (back up again) over a backup task.
    bool openBackupTaskBox(BackupTaskConfirmHost& host, int taskId, int kind, const wchar_t* icon,
                           const wchar_t* title, const std::wstring& message);
    void deleteItems();

    // The host of the window that opened the box (the one of its kind).
    BackupTaskConfirmHost* m_backupHost = nullptr;
    DeleteConfirmHost* m_deleteHost = nullptr;

    Json::Value m_node;
    Json::Value m_files;
    Json::Value m_folders;
    UiLocation m_location;
};
