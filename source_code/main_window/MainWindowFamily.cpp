/*
 * Implements MainWindowHost for the main window's family by passing each call to the singleton
 * that does the work: the main window, the devices tree, the navigator or one of the browse panes.
 * Window calls that only act on an open window use existingInstance and do nothing when there is
 * none. showHomePage, and showLabelFilePanel(true), use getInstance instead. Tree and navigator
 * calls go straight to their singletons, and pane maps a BrowseKind to the pane object that serves
 * it.
 */
#include "main_window/MainWindowFamily.h"

#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "main_window/DevicesTreeUI.h"
#include "main_window/MainBar.h"
#include "main_window/MainWindow.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIWin32.h"

HWND MainWindowFamily::handle()
{
    // Uses existingInstance, so asking for the handle never creates the main window; with no
    // window the answer is null.
    MainWindow* main = MainWindow::existingInstance();
    return main ? main->GetHWND() : nullptr;
}

void MainWindowFamily::showHomePage() { MainWindow::getInstance()->showHomePage(); }

void MainWindowFamily::showLabelFilePanel(bool makeWindow)
{
    MainWindow* main = makeWindow ? MainWindow::getInstance() : MainWindow::existingInstance();
    if (main) main->showLabelFilePanel();
}

void MainWindowFamily::showSingleBrowse()
{
    if (MainWindow* main = MainWindow::existingInstance()) main->showSingleBrowse();
}

void MainWindowFamily::activate(bool enabled)
{
    MainWindow* main = MainWindow::existingInstance();
    if (!main) return;
    // The enabled state is set before showAndActivate, so the window is shown and brought forward
    // either way; activate(false) shows it but leaves it refusing input.
    EnableWindow(main->GetHWND(), enabled ? TRUE : FALSE);
    main->showAndActivate();
}

void MainWindowFamily::showMainWindow()
{
    if (MainWindow* main = MainWindow::existingInstance()) main->showAndActivate();
}

bool MainWindowFamily::userControlOrigin(POINT& origin)
{
    MainWindow* main = MainWindow::existingInstance();
    RECT window;
    // Fails, leaving origin untouched, when there is no window, no handle yet, or GetWindowRect
    // fails.
    if (!main || !main->GetHWND() || !GetWindowRect(main->GetHWND(), &window)) return false;
    const RECT& control = UserIconNameUI::getInstance()->GetPos();
    // The control's offset is added to the window's corner, e.g. a window at (100,50) with the
    // control at (20,8) gives (120,58).
    origin.x = window.left + control.left;
    origin.y = window.top + control.top;
    return true;
}

void MainWindowFamily::selectDevice(const std::string& deviceId, bool expand)
{
    DevicesTreeUI::getInstance()->selectDevice(deviceId, expand);
}

void MainWindowFamily::setDeviceOnline(const std::string& deviceId, bool online)
{
    DevicesTreeUI::getInstance()->setDeviceOnline(deviceId, online);
}

void MainWindowFamily::selectTreeRoot() { DevicesTreeUI::getInstance()->selectRoot(); }

void MainWindowFamily::postDeviceRootListings(const std::string& deviceId)
{
    DevicesTreeUI::postDeviceRootListings(deviceId);
}

BrowseLocation MainWindowFamily::currentLocation() { return NavigatorUI::getInstance()->getCurrentLocation(); }

std::vector<std::string> MainWindowFamily::currentLabelChain()
{
    return NavigatorUI::getInstance()->currentLabelChain();
}

void MainWindowFamily::showLoadingLook() { NavigatorUI::getInstance()->showLoadingLook(); }
void MainWindowFamily::goToCurrent() { NavigatorUI::getInstance()->goToCurrent(); }

void MainWindowFamily::pushDeviceRoot(const std::string& deviceId)
{
    NavigatorUI::getInstance()->pushDeviceRoot(deviceId);
}

void MainWindowFamily::keepPageOffset(bool filePane, std::int64_t offset)
{
    NavigatorUI::getInstance()->keepPageOffset(filePane, offset);
}

BrowsePane* MainWindowFamily::pane(BrowseKind kind)
{
    switch (kind) {
    case BrowseKind::Files: return FileBrowse::picked();
    case BrowseKind::Labels: return LabelBrowse::picked();
    case BrowseKind::Root: return SingleBrowse::getInstance();
    }
    // Reached only for a BrowseKind value outside the three cases above.
    return nullptr;
}
