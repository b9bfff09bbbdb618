/*
 * Provides the main window's services as plain functions and installs them as a MainWindowLinks
 * table of function pointers. InstallMainWindowLinks sets each field and hands the table to
 * SetMainWindowLinks. Most functions forward to the main window, devices tree or navigator
 * singletons. selectTreeRoot, pushDeviceRoot and keepPageOffset work directly on the tree's root
 * and the navigator's history.
 */
#include "main_window/MainWindowLinks.h"

#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "helper/ProcessHelper/DeviceConnection.h"
#include "helper/WindowLinks/WindowLinks.h"
#include "main_window/DevicesTreeUI.h"
#include "main_window/MainWindow.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIWin32.h"

namespace {

void* handle()
{
    MainWindow* main = MainWindow::existingInstance();
    // The link table carries the handle untyped, so the HWND is cast to void*; null when no main
    // window exists.
    return main ? static_cast<void*>(main->GetHWND()) : nullptr;
}

void showHomePage() { MainWindow::getInstance()->showHomePage(); }

void showLabelFilePanel(bool makeWindow)
{
    MainWindow* main = makeWindow ? MainWindow::getInstance() : MainWindow::existingInstance();
    if (main) main->showLabelFilePanel();
}

void showSingleBrowse()
{
    if (MainWindow* main = MainWindow::existingInstance()) main->showSingleBrowse();
}

void activate(bool enabled)
{
    MainWindow* main = MainWindow::existingInstance();
    if (!main) return;
    EnableWindow(main->GetHWND(), enabled ? TRUE : FALSE);
    main->showAndActivate();
}

void selectDevice(const std::string& deviceId, bool expand)
{
    DevicesTreeUI::getInstance()->selectDevice(deviceId, expand);
}

void setDeviceOnline(const std::string& deviceId, bool online)
{
    DevicesTreeUI::getInstance()->setDeviceOnline(deviceId, online);
}

void selectTreeRoot()
{
    DevicesTreeUI* tree = DevicesTreeUI::getInstance();
    // The root is selected only when it is not already, so its selection is not repeated; it is
    // expanded in either case.
    if (!tree->root->selected) tree->root->select();
    tree->root->setExpanded(true);
}

BrowseLocation currentLocation() { return NavigatorUI::getInstance()->getCurrentLocation(); }
std::vector<std::string> currentLabelChain() { return NavigatorUI::getInstance()->currentLabelChain(); }
void showLoadingLook() { NavigatorUI::getInstance()->showLoadingLook(); }
void goToCurrent() { NavigatorUI::getInstance()->goToCurrent(); }

void pushDeviceRoot(const std::string& deviceId)
{
    NavigatorUI* navigator = NavigatorUI::getInstance();
    // A PC-hosted device opens as a path location with empty path fields; any other opens as a
    // label location.
    if (IsPcHostedDevice(deviceId))
        navigator->pushPathLocation(deviceId, L"", L"", L"");
    else
        navigator->pushLabelLocation(deviceId, "", "0", L"");
}

void keepPageOffset(bool filePane, std::int64_t offset)
{
    NavigatorUI* navigator = NavigatorUI::getInstance();
    const std::int32_t at = navigator->currentIndex;
    // Guards the history index: a negative index, or one past the end (as with an empty history),
    // writes nothing.
    if (at < 0 || at >= static_cast<std::int32_t>(navigator->history.size())) return;
    // A reference into the history entry, so the offset is stored in the navigator's own record;
    // filePane picks which of the two offsets is set.
    BrowseLocation& location = navigator->history[at].location;
    (filePane ? location.file_page_offset : location.label_page_offset) = offset;
}

BrowsePane* pane(BrowseKind kind)
{
    switch (kind) {
    case BrowseKind::Files: return FileBrowse::picked();
    case BrowseKind::Labels: return LabelBrowse::picked();
    case BrowseKind::Root: return SingleBrowse::getInstance();
    }
    return nullptr;
}

}  // namespace

void InstallMainWindowLinks()
{
    MainWindowLinks links;
    links.handle = &handle;
    links.showHomePage = &showHomePage;
    links.showLabelFilePanel = &showLabelFilePanel;
    links.showSingleBrowse = &showSingleBrowse;
    links.activate = &activate;
    links.selectDevice = &selectDevice;
    links.setDeviceOnline = &setDeviceOnline;
    links.selectTreeRoot = &selectTreeRoot;
    // This one needs no wrapper: the tree's static member already has the field's signature.
    links.postDeviceRootListings = &DevicesTreeUI::postDeviceRootListings;
    links.currentLocation = &currentLocation;
    links.currentLabelChain = &currentLabelChain;
    links.showLoadingLook = &showLoadingLook;
    links.goToCurrent = &goToCurrent;
    links.pushDeviceRoot = &pushDeviceRoot;
    links.keepPageOffset = &keepPageOffset;
    links.pane = &pane;
    SetMainWindowLinks(links);
}
