// ProcessUIHelper: the result dispatcher. Worker threads never touch a
// window: they hand every result to one hidden window owned by this object
// (the message number is the task id, the long parameter points at the
// result's TaskPayload) and wait until the UI thread has handled it. The
// router calls the one handler of that id and then frees the payload, so a
// payload is freed exactly once whether a window took it or not.
#pragma once

#include "helper/tasks/TaskRecords.h"
#include <json/value.h>
#include "platform/ui/UIWindow.h"

#include <atomic>
#include <cstdint>
#include <string>

// One row of the routing table. `handler` null: the window that shows this
// result is not part of the program yet; the result is dropped (freed).
using ResultHandler = void (*)(TaskPayload& payload);
struct ResultRoute {
    int taskId;
    const char* name;
    ResultHandler handler;
};

class ProcessUIHelper : public WindowImplBase {
public:
    static ProcessUIHelper& getInstance();

    // Set by the logout result and by switching account; read once after
    // the message loop.
    std::atomic<std::uint8_t> restartRequested{0};
    // Set by a successful login, consumed by the first device list.
    bool firstDeviceListPending = false;

    // Creates the hidden result window and makes it the engine's receiver
    // of results (UiHooks::deliverResult). UI thread.
    bool createResultWindow();
    // Detaches the engine from the window and destroys it: results sent
    // afterwards (or still waiting) are dropped by the engine. UI thread.
    void destroyResultWindow();
    HWND resultWindow() const { return m_resultWindow.load(); }
    // The window a message answers: the window the user is in, else the
    // main window when it is shown, else none (the box then sits in the
    // middle of the screen). UI thread.
    static HWND messageOwner();

    // The route of a task id; null for an id that never arrives here.
    static const ResultRoute* findRoute(int taskId);
    // Observer of every routed result (tests, tracing); null: none.
    static void setRouteObserver(void (*observer)(const ResultRoute& route, const TaskPayload& payload));

    // Pastes the clipboard (local files, or the client's list of device
    // items) into a place of a device: label id (hardware) or folder path
    // (PC-hosted); both empty: the navigator's current place. Every outcome
    // is a toast on the main window. UI thread (Paste.cpp).
    static void pasteItems(const std::string& deviceId, const std::wstring& targetId);
    // Plans a paste of the given input (the clipboard's content, or local
    // files dropped on the browse panes), posts its job and shows its toast.
    static void carryOutPaste(const struct PasteInput& input);
    // The device named the labels above a paste's destination: the paste
    // waiting for it is carried out.
    static void finishPasteCheck(TaskPayload& payload);

    // Routes a result on the UI thread and frees it.
    void dispatch(int taskId, TaskPayload& payload);

    // ----- handlers (one per result id; each gets the payload slot, the
    // dispatcher frees what is left in it) -----
    // Toasts (ToastJob): which 1 main window, 2 transfer list, else nothing.
    static void showToast(TaskPayload& payload);
    // Login failure (LoginFailure): the login form with the error text.
    static void showLoginError(TaskPayload& payload);
    // Logout ordered by the cloud: restart flag, quit, restart requested.
    static void logout(TaskPayload& payload);
    // The tray menu at the cursor (no payload).
    static void showTrayMenu(TaskPayload& payload);
    // Successful login: the user row stored, the main window opened.
    static void finishLogin(TaskPayload& payload);
    // The avatar picture stored by the login worker.
    static void showUserProfile(TaskPayload& payload);
    // The count of unfinished transfers (an int64 record) on the tasks button.
    static void showRunningTaskCount(TaskPayload& payload);
    // Device list and connection results (DeviceText, DeviceJsonNotice,
    // DeviceThumbnailJob): the home page's cards.
    static void showHomeDevices(TaskPayload& payload);
    static void showDeviceOffline(TaskPayload& payload);
    static void showDeviceTimeout(TaskPayload& payload);
    static void showDeviceError(TaskPayload& payload);
    static void showDeviceConnected(TaskPayload& payload);
    static void showDeviceStorage(TaskPayload& payload);
    static void updateDeviceThumbnail(TaskPayload& payload);
    // A device file fetched into the cache (OpenFileJob): opened with the
    // desktop's default handler, never run.
    static void openCachedFile(TaskPayload& payload);
    // Opens a file of a device as it was listed (NasFile or PcItem): music
    // and video go to the player from their download address; any other
    // file is fetched into the cache first, then opened (openCachedFile).
    static void openNasFile(const std::string& deviceId, const Json::Value& item);
    // The media player: the loaded item starts (TASK_PREPARE_MEDIA, the
    // media type as value); the bars over a video hide (TASK_PLAYER_IDLE_TIMER).
    static void playMedia(TaskPayload& payload);
    static void hidePlayerBars(TaskPayload& payload);
    // Upgrade check answer (UpgradeCheckResult), downloaded installer
    // (InstallerDownloadResult, started then the program quits), failed
    // installer download (message box).
    static void showUpgradeCheckResult(TaskPayload& payload);
    // Navigation (NavigateRequest: pushed, handed on to the path query for
    // deeper places) and the breadcrumb nodes (PathNodeList).
    static void pushNavigatorLocation(TaskPayload& payload);
    static void showNavigatorNodes(TaskPayload& payload);
    static void runDownloadedInstaller(TaskPayload& payload);
    // Details of one item (DetailsResult): applied to the details window
    // that asked, only while it is open.
    static void showDetails(TaskPayload& payload);
    // A device's information (DeviceInfoResult) and the tunnel address of
    // its remote desktop (RemoteAddressResult): each goes to the window
    // registered for the result's device, if any.
    static void showDeviceInfo(TaskPayload& payload);
    static void showRemoteAddress(TaskPayload& payload);
    // Child folders of a node (TreeChildrenResult) for the save window's
    // destination tree; results of the navigation pane's requests and
    // answers the tree no longer waits for change nothing.
    static void addSaveTreeChildren(TaskPayload& payload);
    // A node whose children could not be listed (TreeNodeNotice).
    static void handleTreeNodeFailure(TaskPayload& payload);
    // Browse views (ResultsBrowse.cpp): pages of labels (LabelListResult),
    // folders (PathListResult) and files, listing failures (ListFailure),
    // thumbnails (ThumbnailResult), renames (RenameJob) and removals
    // (RemoveFileJob).
    static void showLabelPage(TaskPayload& payload);
    static void showFolderPage(TaskPayload& payload);
    static void showLabelFilePage(TaskPayload& payload);
    static void showFolderFilePage(TaskPayload& payload);
    static void showLoadFailure(TaskPayload& payload);
    // A transfer row's change for the transfer lists; a finished upload
    // into the place shown also lists that place again.
    static void applyFileTaskUpdate(TaskPayload& payload);
    static void updateNasFileThumbnail(TaskPayload& payload);
    static void applyRenameResult(TaskPayload& payload);
    static void refreshAfterCopyMove(TaskPayload& payload);
    // A copy to another device or a new folder ended (done or refused): the
    // place it changed is listed again where it is on screen.
    static void refreshAfterTransfer(TaskPayload& payload);
    static void refreshAfterNewFolder(TaskPayload& payload);
    static void removeBrowseItems(TaskPayload& payload);
    static void showInstallerDownloadFailed(TaskPayload& payload);

    LPCTSTR GetWindowClassName() const override { return L"ProcessUIHelper"; }
    CDuiString GetSkinFolder() override { return L"res/"; }
    CDuiString GetSkinFile() override { return L"commonui.xml"; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    ProcessUIHelper() = default;
    std::atomic<HWND> m_resultWindow{nullptr};
};

// The engine's delivery slot: sends the result to the result window and
// returns once the UI thread has handled it (at once on the UI thread).
void DeliverResultToUi(int taskId, TaskPayload& payload);
