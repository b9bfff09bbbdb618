#include "engine/EngineRoutes.h"
#include "main_window/MainWindowFamily.h"
#include "main_window/MainWindow.h"

#include "backup/BackupWindow.h"
#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "engine/ProcessHelper.h"
#include "store/DBHelper.h"
#include "results/TaskIds.h"
#include "home/HomeDevicesUI.h"
#include "menu/AccountMenus.h"
#include "main_window/DevicesTreeUI.h"
#include "main_window/MainBar.h"
#include "navigator/NavigatorUI.h"
#include "net/P2pTunnel.h"
#include "platform/ui/UITray.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/ProductName.h"
#include "ui/base/DropHelper.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/WeakHintUI.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

struct MainSizes {
    int minWidth, minHeight, barHeight, devicePaneMin, labelPaneMin;
};
constexpr MainSizes kMain[9] = {
    {1400, 720, 60, 200, 200},   {1500, 820, 75, 250, 250},   {1600, 920, 90, 300, 280},
    {1800, 1020, 105, 350, 300}, {1900, 1120, 120, 450, 350}, {2000, 1220, 135, 500, 400},
    {2100, 1320, 150, 550, 450}, {2200, 1420, 165, 600, 500}, {2300, 1520, 180, 650, 600},
};

std::atomic<MainWindow*> g_instance{nullptr};

CControlUI* line(int width, int height, DWORD color)
{
    auto* c = new CControlUI();
    if (width) c->SetFixedWidth(width);
    if (height) c->SetFixedHeight(height);
    c->SetBkColor(color);
    return c;
}

}  // namespace

MainWindow* MainWindow::getInstance()
{
    static MainWindow* instance = []() {
        auto* w = new MainWindow();
        g_instance.store(w);
        return w;
    }();
    return instance;
}

MainWindow* MainWindow::existingInstance() { return g_instance.load(); }

MainWindow::MainWindow() { dpiIndex = getDpiScaleIndex(); }

void MainWindow::initLayout()
{
    if (built) return;
    built = true;
    create(kProductName, true, nullptr);
    SetIcon(101);
    // Shown even without a tray now: it docks into a tray that comes later.
    setTrayIcon(101, kProductName, true);
    // A tray host that shows the icon's menu itself gets the tray menu's
    // rows; an XEmbed tray reports the right click, which opens our menu.
    SetTrayIconMenu(GetHWND(), 0, TrayMenuUI::hostRows());
    const MainSizes& ms = dpiValueAt(kMain, dpiIndex);
    // From index 5 on the minimum height follows the width.
    const int minHeight = dpiIndex >= 5 ? ms.minWidth - 780 : ms.minHeight;
    m_pm.SetMinInfo(ms.minWidth, minHeight);
    if (dpiIndex >= 5) OnMaximized();

    auto* root = static_cast<CContainerUI*>(m_pm.FindControl(L"layout"));
    auto* frame = new CVerticalLayoutUI();
    frame->SetBkColor(0xFFB3B3B3);
    root->Add(frame);

    mainBar = MainBar::getInstance();
    mainBar->SetFixedHeight(ms.barHeight);
    frame->Add(mainBar);
    captionControl = mainBar;
    frame->Add(line(0, 1, 0xFFB3B3B3));

    auto* body = new CHorizontalLayoutUI();
    body->SetBkColor(0xFFFFFFFF);
    frame->Add(body);
    devicePaneBox = createSplitRow(ms.devicePaneMin);
    devicePaneBox->SetFixedWidth(320);
    body->Add(devicePaneBox);
    devicePaneBox->Add(DevicesTreeUI::getInstance());
    body->Add(line(1, 0, 0xFFE6E6E6));
    auto* right = new CVerticalLayoutUI();
    body->Add(right);
    right->Add(NavigatorUI::getInstance());
    right->Add(line(0, 1, 0xFFE6E6E6));
    content = new CContainerUI();
    right->Add(content);
    WeakHintUI* toast = WeakHintUI::getMainInstance();
    toast->SetVisible(false);
    right->Add(toast);

    content->Add(HomeDevicesUI::getInstance());
    content->Add(SingleBrowse::getInstance());
    labelFilePanel = new CHorizontalLayoutUI();
    labelFilePanel->Add(LabelBrowse::getInstance());
    labelFilePanel->Add(line(1, 0, 0xFFE6E6E6));
    labelFilePanel->Add(FileBrowse::getInstance());
    content->Add(labelFilePanel);
    SingleBrowse::getInstance()->SetVisible(false);
    labelFilePanel->SetVisible(false);
    RECT rc{};
    GetWindowRect(GetHWND(), &rc);
    setPaneWidths(rc.right - rc.left);
}

void MainWindow::hideAllViews()
{
    HomeDevicesUI::getInstance()->SetVisible(false);
    SingleBrowse::getInstance()->SetVisible(false);
    if (labelFilePanel) labelFilePanel->SetVisible(false);
}

void MainWindow::showLabelFilePanel()
{
    hideAllViews();
    if (dropHelper) dropHelper->registerDragDrop();
    if (labelFilePanel) labelFilePanel->SetVisible(true);
}

void MainWindow::showSingleBrowse()
{
    hideAllViews();
    if (dropHelper) dropHelper->revokeDragDrop();
    SingleBrowse::getInstance()->SetVisible(true);
}

void MainWindow::showHomePage()
{
    hideAllViews();
    if (dropHelper) dropHelper->revokeDragDrop();
    HomeDevicesUI* home = HomeDevicesUI::getInstance();
    home->SetVisible(true);
    if (!home->hasCards()) {
        ProcessHelper& ph = MainWindowFamily::context().engine;
        ph.tunnelStarted = startP2pTunnel();
        home->showWaiting();
        // A second post would make the list asked ahead obsolete: its
        // answer would be dropped and the list asked again.
        if (!std::exchange(deviceListAskedAhead, false))
            ph.post(kRefreshDeviceList, LINK_GROUP_MAIN_VIEW);
    } else {
        home->showCards();
    }
}

void MainWindow::askDeviceListAhead()
{
    // Cards exist only once the window was built.
    if (built && HomeDevicesUI::getInstance()->hasCards()) return;
    deviceListAskedAhead = true;
    MainWindowFamily::context().engine.post(kRefreshDeviceList, LINK_GROUP_MAIN_VIEW);
}

// Hidden only while a tray holds the icon that brings it back: the tray is
// asked at the click, as it may have come or gone since the start.
void MainWindow::closeByUser() { ::ShowWindow(GetHWND(), IsTrayAvailable() ? SW_HIDE : SW_MINIMIZE); }

bool MainWindow::OnCloseQuery()
{
    closeByUser();
    return true;
}

void MainWindow::setPaneWidths(int windowWidth)
{
    if (devicePaneBox) devicePaneBox->SetFixedWidth(320);
    if (!built || windowWidth <= 0) return;
    // The pane is laid out at its least width where that is more than the
    // width set (the larger DPI indexes): the browse columns share what it
    // really leaves, or they overflow into a horizontal scroll bar.
    const int pane = devicePaneBox ? std::max(devicePaneBox->GetFixedWidth(), devicePaneBox->GetMinWidth()) : 0;
    const MainSizes& ms = dpiValueAt(kMain, dpiIndex);
    LabelBrowse::getInstance()->SetFixedWidth(std::max(windowWidth / 3, ms.labelPaneMin));
    FileBrowse::updateColumnWidths(windowWidth, pane);
    LabelBrowse::updateColumnWidths(windowWidth, pane);
    SingleBrowse::updateColumnWidths(windowWidth, pane);
}

void MainWindow::OnMaximized()
{
    if (mainBar && mainBar->maxButton) mainBar->maxButton->setMaximized(true);
    maximized = true;
    MainWindowFamily::context().store.setMainWindowMax(true);
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    setPaneWidths(desktop.right - desktop.left);
}

void MainWindow::OnRestored()
{
    if (mainBar && mainBar->maxButton) mainBar->maxButton->setMaximized(false);
    MainWindowFamily::context().store.setMainWindowMax(false);
}

void MainWindow::OnSizeChanged(int width, int height)
{
    MainWindowFamily::context().store.setMainWindowSize(width, height);
    setPaneWidths(width);
}

void MainWindow::OnTrayLButtonUp() { showAndActivate(); }

void MainWindow::OnTrayRButtonUp() { TrayMenuUI::getInstance()->popup(); }

void MainWindow::OnCustomMessage(UINT message, WPARAM wParam, LPARAM)
{
    // A row of the tray menu that the tray host showed.
    if (message == WM_COMMAND) {
        TrayMenuUI::runHostRow(static_cast<UINT>(wParam));
        return;
    }
    // A second start handed over a folder (already stored as the pending
    // backup): the backup settings window opens with it.
    if (message != static_cast<UINT>(SHELL_BACKUP_MESSAGE)) return;
    BackupWindow* settings = BackupWindow::getInstance();
    settings->SetOwner(GetHWND());
    settings->open(true);
}
