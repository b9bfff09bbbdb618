// The backup settings window "自动备份": a local folder and a destination on
// a device (a label of a hardware device or a folder of a PC-hosted one).
// 立即备份 stores the task, starts the device's folder watchers and shows
// the page "设置成功". One window per process, built hidden on first use
// and hidden, never destroyed, when closed. The destination picker writes
// its choice straight into this window.
#pragma once

#include "engine/DeviceConnection.h"
#include "platform/ui/UIContainer.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/base/WindowInstance.h"

#include <string>
#include <vector>

class CommonButton;
class CommonEdit;
class CommonMainButton;
class CommonSecondButton;

class BackupWindow : public WindowBaseUI, public SingleWindow<BackupWindow> {
public:
    CControlUI* titleRow = nullptr;
    CLabelUI* titleLabel = nullptr;
    CLabelUI* subtitleLabel = nullptr;
    CVerticalLayoutUI* formPage = nullptr;
    CommonEdit* localFolderEdit = nullptr;
    CommonButton* chooseFolderButton = nullptr;
    CommonEdit* destinationEdit = nullptr;
    CommonButton* chooseDestinationButton = nullptr;
    std::string destinationDevice;
    std::wstring destinationId;
    CVerticalLayoutUI* successPage = nullptr;
    CommonMainButton* backupNowButton = nullptr;
    CommonSecondButton* viewTasksButton = nullptr;
    CommonSecondButton* cancelButton = nullptr;
    CommonSecondButton* doneButton = nullptr;

    // Resets and shows the form; prefill puts the folder handed over by a
    // second start into the local folder.
    void open(bool prefill);
    // The form the user is filling in comes to the front as it is, its
    // destination picker above it when that is open.
    void bringToFront();
    void setDestinationText(const std::wstring& text);
    std::string getDestinationDevice() const { return destinationDevice; }
    // 立即备份 enabled exactly when both fields have text; the form page on show.
    void updateOkState();

    static void onFieldChanged(const std::wstring& text, void* context, bool changed);
    static void onChooseFolderClicked(void* context);
    static void onChooseDestinationClicked(void* context);
    static void onBackupNowClicked(CommonMainButton* button);
    static void onViewTasksClicked(void* context);
    static void onCancelClicked(void* context);
    static void onCloseClicked(void* context);

    bool OnCloseQuery() override;

    // The folder browser of 选择本地目录: the chosen folder, empty when
    // cancelled. Tests replace it.
    static std::wstring (*pickFolder)();
    // The message box that refuses a nested destination. Tests replace it.
    static void (*messageBox)(const std::wstring& text, const std::wstring& caption);
    // This computer's IPv4 addresses. Tests replace it.
    static std::vector<std::string> (*localAddresses)();

    static int dpiIndex;

private:
    friend class SingleWindow<BackupWindow>;
    BackupWindow();
    ~BackupWindow() override;
    void buildTitleBar(CContainerUI* layout);
    void buildTitleTexts(CContainerUI* bar);
    void buildCloseButton(CContainerUI* bar);
    void buildForm(CContainerUI* pages);
    void buildSuccessPage(CContainerUI* pages);
    void buildButtonRow(CContainerUI* layout);
    void showSuccessPage();
};

// Whether a destination folder refused for nesting: the device's local
// channel is usable, its "lanIp" is one of this computer's addresses, and
// the destination is the local folder or lies inside it.
bool NestsOnSameComputer(const DeviceConnection& connection, const std::vector<std::string>& localAddresses,
                         const std::wstring& local, const std::wstring& destination);
// Whether destination is the folder local or a folder inside it, comparing
// whole path segments ("\" and "/" both separate; case-sensitive).
bool IsSameOrInsideFolder(const std::wstring& local, const std::wstring& destination);

// Clean-up of backup folders at exit and after a task was deleted. This
// system puts no mark into a backed-up folder, so there is nothing to
// remove; a desktop.ini or an attribute found there belongs to the user.
void clearBackupFolderMarks();
void clearBackupFolderMark(const std::wstring& localFolder);
// Reads the local folder of every backup task of every bound device
// (changes nothing).
void visitBackupFolders();
