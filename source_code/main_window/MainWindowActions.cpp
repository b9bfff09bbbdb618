// The main window's shortcuts: F2 rename, Delete delete, F5 refresh, Enter
// open, and Ctrl+C / Ctrl+X / Ctrl+V (MainWindowClipboard.cpp).

#include "engine/EngineRoutes.h"
#include "ui_routines/BrowseSelection.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowFamily.h"

#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "engine/FileServiceUi.h"
#include "engine/HttpResult.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "ui_routines/Paste.h"
#include "ui_routines/OpenNasFile.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/ItemJson.h"
#include "ui/common/StrongHintUI.h"
#include "ui/common/WeakHintUI.h"

#include <climits>
#include <ctime>

namespace {

std::int64_t g_lastHomeRefresh = 0;
constexpr int kKeyF2 = VK_F1 + 1;
constexpr int kKeyF5 = VK_F1 + 4;

void errorToast(const wchar_t* text)
{
    if (WeakHintUI* bar = WeakHintUI::getMainInstance()) bar->show(text, true);
}

}  // namespace

void MainWindow::renameSelection()
{
    const BrowseLocation here = NavigatorUI::getInstance()->getCurrentLocation();
    if (AtDeviceRoot(here)) return;  // a device's root renames nothing
    BrowseHost& views = MainWindowFamily::context().browse;
    const Json::Value labels = views.selectedLabels();
    std::string id;
    if (labels.size() >= 2) return errorToast(L"不能选择多个目录进行重命名");
    if (labels.size() == 1) {
        if (!BrowseItemId(here.facc_id, labels[0], false, id)) return;
        if (!IsPcHostedDevice(here.facc_id) && views.isSystemLabel(id, false))
            return errorToast(L"系统标签不允重命名!");
        views.startLabelRename(id);
        return;
    }
    const Json::Value files = views.selectedFiles();
    if (files.size() >= 2) return errorToast(L"不能选择多个文件进行重命名");
    if (files.size() == 1 && BrowseItemId(here.facc_id, files[0], true, id)) views.startFileRename(id);
}

void MainWindow::deleteSelection()
{
    const BrowseLocation here = NavigatorUI::getInstance()->getCurrentLocation();
    // A device's root deletes nothing: its items are the labels or the
    // drives themselves.
    if (here.facc_id.empty() || AtDeviceRoot(here)) return;
    BrowseHost& views = MainWindowFamily::context().browse;
    if (views.selectedLabels().empty() && views.selectedFiles().empty()) return;
    StrongHintUI* box = StrongHintUI::getInstance();
    if (!box) return;
    if (IsPcHostedDevice(here.facc_id))
        box->showDeleteConfirm(views, true, L"彻底删除的文件和目录将无法恢复");
    else
        box->showDeleteChoice(views, here.facc_id, L"确定删除选中文件吗？删除后的文件将无法恢复");
}

void MainWindow::refresh()
{
    const BrowseLocation here = NavigatorUI::getInstance()->getCurrentLocation();
    if (!here.facc_id.empty()) return MainWindowFamily::context().browse.refreshPlace();
    if (HomeRefreshDue(static_cast<std::int64_t>(std::time(nullptr)), g_lastHomeRefresh))
        MainWindowFamily::context().engine.post(kRefreshDeviceList, LINK_GROUP_MAIN_VIEW);
}

void MainWindow::openSelection()
{
    const BrowseLocation here = NavigatorUI::getInstance()->getCurrentLocation();
    if (here.facc_id.empty()) return;
    BrowseHost& views = MainWindowFamily::context().browse;
    const Json::Value labels = views.selectedLabels();
    if (labels.size() >= 2) return errorToast(L"不能选择多个目录进行打开操作");
    if (labels.size() == 1) {
        // Exactly as a double click: the panes take the stored sorts, the
        // searches are cleared and a device root gives way to the panes.
        views.openSelectedFolder();
        return;
    }
    const Json::Value files = views.selectedFiles();
    if (files.size() >= 2) return errorToast(L"不能选择多个文件进行打开操作");
    if (files.size() == 1) OpenNasFile(MainWindowFamily::context().engine, here.facc_id, files[0]);
}

// Enter reaches the window as a key (OnKey), so Ctrl+Enter opens as well.
void MainWindow::OnEnter() {}

namespace {

// Ctrl+A selects everything in the pane that has the focus.
void selectAllInFocusedPane()
{
    BrowseHost& views = MainWindowFamily::context().browse;
    switch (MainWindowFamily::context().engine.focusedBrowsePane.load()) {
    case FOCUSED_PANE_FOLDERS:
        views.selectAllLabels();
        break;
    case FOCUSED_PANE_FILES:
        views.selectAllFiles();
        break;
    default: break;
    }
}

}  // namespace

void MainWindow::OnKey(int key, bool ctrl, bool shift, bool alt)
{
    (void)shift;
    if (alt) return;
    if (ctrl) {
        switch (key) {
        case 'A': case 'a': selectAllInFocusedPane(); return;
        case 'C': case 'c': copySelection(); return;
        case 'X': case 'x': cutSelection(); return;
        case 'V': case 'v': pasteHere(); return;
        default: break;  // any other key as without Ctrl
        }
    }
    switch (key) {
    case VK_BACK: NavigatorUI::getInstance()->goBack(); break;
    case VK_RETURN: openSelection(); break;
    case kKeyF2: renameSelection(); break;
    case VK_DELETE: case VK_DECIMAL: deleteSelection(); break;
    case kKeyF5: refresh(); break;
    default: break;
    }
}
