#include "main_window/MainWindowLinks.h"

#include "helper/WindowLinks/WindowLinks.h"
#include "main_window/DevicesTreeUI.h"
#include "main_window/MainWindow.h"
#include "platform/ui/UIWin32.h"

namespace {

void* handle()
{
    MainWindow* main = MainWindow::existingInstance();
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
    if (!tree->root->selected) tree->root->select();
    tree->root->setExpanded(true);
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
    links.postDeviceRootListings = &DevicesTreeUI::postDeviceRootListings;
    SetMainWindowLinks(links);
}
