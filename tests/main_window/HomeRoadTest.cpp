// The road a new user walks: the login window against the simulated cloud,
// then the main window with its bar and the home page, where both simulated
// devices appear and connect. Also the card states, the storage line and the
// tasks badge. Screenshots go under the build folder (QM_SHOT_DPI picks the
// screen resolution: 96 for DPI index 1, 192 for index 4).
#include "dispatch/ShellTestSupport.h"

#include "engine/ProcessHelper.h"
#include "dispatch/ShellShutdown.h"
#include "support/ScreenshotDir.h"
#include "support/ShownPictures.h"
#include "store/DBHelper.h"
#include "ui/common/HomeDeviceItem.h"
#include "home/HomeDevicesUI.h"
#include "login/LoginWindow.h"
#include "main_window/DevicesTreeUI.h"
#include "main_window/MainBar.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonWindowButtons.h"
#include "main_window/MainWindow.h"
#include "navigator/NavigatorUI.h"
#include "results/TaskIds.h"
#include "peers/SimSecrets.h"
#include "peers/SimFileTree.h"
#include "peers/SimWorld.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/ImplementerSettings.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonWaitingUI.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/UiTextHelpers.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include "support/EngineIdle.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

namespace {

std::string shotPath(const std::string& name)
{
    return ScreenshotDir("shell") + "/" + name + "_dpi" + std::to_string(getDpiScaleIndex()) + ".png";
}

void type(CommonEdit* edit, const std::wstring& text)
{
    edit->setText(text, L"left");
    edit->onCommit(text, edit->onCommitContext, false);
}

class HomeRoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        shelltest::AppWithStore();
    }
    void SetUp() override { ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell())); }
};

TEST_F(HomeRoadTest, SignInShowsBothSimulatedDevicesOnlineOnTheHomePage)
{
    // As in the program, the login window signs in once per process.
    if (MainWindow::existingInstance() && MainWindow::existingInstance()->built) GTEST_SKIP() << "signed in already in this process";
    qmsim::SimWorld world;
    ASSERT_TRUE(world.start());
    ASSERT_TRUE(qmsim::installHardwareFiles(world.hardware));
    ASSERT_TRUE(qmsim::installPcFiles(world.pc));
    // Byte counts beyond int64 (a device that counts in uint64) are shown as
    // they are, not a reason to stop.
    const std::uint64_t hugeAll = 18446744073709551615ULL, hugeUsed = 1ULL << 63;
    world.hardware.setSpace(hugeAll, hugeUsed);
    SetCloudBaseUrl(world.cloud.baseUrl());

    LoginWindow* login = LoginWindow::getInstance();
    login->showForm();
    ShowWindow(login->GetHWND(), SW_SHOWNORMAL);
    login->loadLastUser();
    type(login->mobileEdit, Utf8ToWide(qmsim::kMobile));
    type(login->passwordEdit, Utf8ToWide(qmsim::kPassword));
    EXPECT_TRUE(qmtest::drainEvents());
    EXPECT_TRUE(SaveWindowImage(login->GetHWND(), shotPath("login")));
    qmtest::expectPicturesShown(login->GetPaintManager(), shotPath("login"));
    LoginWindow::onLoginClick(login->loginButton);

    MainWindow* main = MainWindow::getInstance();
    ASSERT_TRUE(shelltest::WaitFor([&] { return main->built && IsWindowVisible(main->GetHWND()); }, 60000));
    EXPECT_TRUE(shelltest::WaitFor([&] { return !IsWindow(login->GetHWND()); }));
    EXPECT_EQ(std::wstring(UserIconNameUI::getInstance()->nickname->GetText()), L"QuillMere User");

    HomeDevicesUI* home = HomeDevicesUI::getInstance();
    auto bothOnline = [&] {
        HomeDeviceItem* hw = home->findCard(qmsim::kHardwareDeviceId);
        HomeDeviceItem* pc = home->findCard(qmsim::kPcDeviceId);
        return hw && pc && hw->isOnline() && pc->isOnline() &&
               std::wstring(hw->storageLabel->GetText()).rfind(L"已用", 0) == 0 &&
               std::wstring(pc->storageLabel->GetText()).rfind(L"已用", 0) == 0;
    };
    ASSERT_TRUE(shelltest::WaitFor(bothOnline, 90000));
    EXPECT_EQ(home->cards.size(), 2u);
    // The list asked for while the window was built is the one the home
    // page shows: the page asked no second time (which would have dropped
    // the first answer and waited for another).
    EXPECT_EQ(world.cloud.records("api/im/refreshFriendLists").size(), 1u);
    HomeDeviceItem* hw = home->findCard(qmsim::kHardwareDeviceId);
    EXPECT_EQ(std::wstring(hw->storageLabel->GetText()),
              L"已用" + formatByteSizeWide(hugeUsed) + L"/共" + formatByteSizeWide(hugeAll));
    EXPECT_EQ(hw->barFill->GetFixedWidth(), hw->barFullWidth / 2);
    for (const char* id : {qmsim::kHardwareDeviceId, qmsim::kPcDeviceId}) {
        CommonTreeItem* row = DevicesTreeUI::getInstance()->itemOf(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_TRUE(row->icon->active) << id;
        EXPECT_TRUE(row->IsVisible()) << id;
    }
    EXPECT_TRUE(home->tiles->IsVisible());
    EXPECT_FALSE(home->waiting->IsVisible());

    // The user row was stored with the form's choices.
    UserInfo user;
    ASSERT_TRUE(DBHelper::getInstance().getLastLoginUser(&user));
    EXPECT_EQ(user.loginMobile, qmsim::kMobile);
    EXPECT_FALSE(user.isRememberPassword);
    EXPECT_EQ(user.loginPassword, "");

    // The bar drags the window; its badge, tasks button and window buttons
    // take the press.
    auto hitTest = [&](CControlUI* control) {
        main->GetPaintManager().NeedUpdate();
        main->GetPaintManager().UpdateLayout();
        const RECT& r = control->GetPos();
        POINT pt = MakePoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ClientToScreen(main->GetHWND(), &pt);
        return SendMessageW(main->GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    };
    // The free space of the bar's row, between the title and the badge.
    CControlUI* freeSpace = static_cast<CContainerUI*>(main->mainBar->GetItemAt(0))->GetItemAt(2);
    EXPECT_EQ(hitTest(freeSpace), HTCAPTION);
    EXPECT_NE(hitTest(getTasksButton()), HTCAPTION);
    EXPECT_NE(hitTest(UserIconNameUI::getInstance()), HTCAPTION);
    EXPECT_NE(hitTest(main->mainBar->maxButton), HTCAPTION);
    EXPECT_NE(hitTest(DevicesTreeUI::getInstance()), HTCAPTION);

    MoveWindow(main->GetHWND(), 0, 0, 1400, 800, TRUE);
    EXPECT_TRUE(qmtest::drainEvents());
    EXPECT_TRUE(SaveWindowImage(main->GetHWND(), shotPath("home")));
    qmtest::expectPicturesShown(main->GetPaintManager(), shotPath("home"));
    // Opening a device from its card or its tree row leads to the device's
    // root: the navigator is there and the root's listings come back to the
    // browse views; the tree's root goes home.
    static std::mutex seenLock;
    static std::set<int> seen;
    static std::wstring failure;
    ProcessUIHelper::setRouteObserver([](const ResultRoute& route, const TaskPayload& payload) {
        std::lock_guard<std::mutex> g(seenLock);
        seen.insert(route.taskId);
        if (const ListFailure* f = payload.as<ListFailure>()) failure = f->text;
    });
    auto listed = [](std::set<int> ids) {
        return [ids] {
            std::lock_guard<std::mutex> g(seenLock);
            for (int id : ids)
                if (!seen.count(id)) return false;
            return true;
        };
    };
    HomeDevicesUI::openDevice(qmsim::kHardwareDeviceId);
    NavigatorUI* nav = NavigatorUI::getInstance();
    EXPECT_EQ(nav->getCurrentLocation().facc_id, qmsim::kHardwareDeviceId);
    EXPECT_EQ(nav->getCurrentLocation().label_id, "0");
    // A root shows only the root view: its labels are listed, no files.
    EXPECT_TRUE(shelltest::WaitFor(listed({TASK_LIST_LABELS}), 60000)) << [] {
        std::lock_guard<std::mutex> g(seenLock);
        std::string ids;
        for (int id : seen) ids += std::to_string(id) + " ";
        return ids + WideToUtf8(failure);
    }();
    DevicesTreeUI* tree = DevicesTreeUI::getInstance();
    tree->OnItemClick(tree->root);
    EXPECT_TRUE(shelltest::WaitFor([&] { return nav->getCurrentLocation().facc_id.empty(); }));
    tree->OnItemClick(tree->itemOf(qmsim::kPcDeviceId));
    EXPECT_TRUE(shelltest::WaitFor([&] { return nav->getCurrentLocation().facc_id == qmsim::kPcDeviceId; }, 60000));
    // A PC-hosted device's root holds drives, no files: the file pane asks
    // nothing there (the device would refuse a listing of no folder).
    EXPECT_TRUE(shelltest::WaitFor(listed({TASK_LIST_FOLDERS}), 60000));
    EXPECT_FALSE(listed({TASK_LIST_FAILED})()) << WideToUtf8(failure);
    ProcessUIHelper::setRouteObserver(nullptr);
    tree->OnItemClick(tree->root);
    EXPECT_TRUE(shelltest::WaitFor([&] { return nav->getCurrentLocation().facc_id.empty(); }));

    // The engine starts afresh for the tests that follow.
    ProcessHelper& ph = ProcessHelper::getInstance();
    EXPECT_TRUE(stopShellWorkers([&] { return ph.stop(std::chrono::seconds(60)); }));
    EXPECT_TRUE(ph.start());
}

TEST_F(HomeRoadTest, CardStatesAndStorageLine)
{
    HomeDeviceItem card(qmtest::windowShell().context().deviceCards);
    card.buildCard();
    struct Case {
        const char* what;
        std::function<void()> apply;
        const wchar_t* status;
        DWORD statusColor;
        bool spinner;
    };
    const Case cases[] = {
        {"connecting", [&] { card.setConnecting(); }, L"正在连接...", 0xFF868686, true},
        {"offline", [&] { card.setOffline(); }, L"已离线", 0xFF868686, false},
        {"timed out", [&] { card.setTimeout(); }, L"连接超时", 0xFF868686, false},
        {"error", [&] { card.setError(L"(设备:2078)未绑定"); }, L"(设备:2078)未绑定", 0xFFE95F5F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.apply();
        EXPECT_FALSE(card.storagePanel->IsVisible());
        EXPECT_TRUE(card.statusRow->IsVisible());
        EXPECT_EQ(card.spinnerColumn->IsVisible(), c.spinner);
        EXPECT_EQ(std::wstring(card.statusLabel->GetText()), c.status);
        EXPECT_EQ(card.statusLabel->GetTextColor(), c.statusColor);
        EXPECT_FALSE(card.isOnline());
    }
    // Without a device id a card never goes online.
    card.setOnline();
    EXPECT_FALSE(card.isOnline());

    const std::uint64_t gib = 1ull << 30;
    card.setStorageUsage(50 * gib, 200 * gib);
    EXPECT_EQ(std::wstring(card.storageLabel->GetText()),
              L"已用" + formatByteSizeWide(50 * gib) + L"/共" + formatByteSizeWide(200 * gib));
    EXPECT_TRUE(card.barFill->IsVisible());
    EXPECT_EQ(card.barFill->GetFixedWidth(), card.barFullWidth / 4);
    card.setStorageUsage(0, 200 * gib);
    EXPECT_FALSE(card.barFill->IsVisible());
    card.setStorageUsage(5, 0);
    EXPECT_FALSE(card.barFill->IsVisible());
    card.setStorageUsage(gib, 2 * gib);
    EXPECT_TRUE(card.barFill->IsVisible());
}

TEST_F(HomeRoadTest, PicturesKeepTheirAddress)
{
    struct Case {
        const char* icon;
        const char* url;
    };
    const Case cases[] = {{"https://cdn.example/a.png", "https://cdn.example/a.png"},
                          {"HTTPS://cdn.example/a.png", "HTTPS://cdn.example/a.png"},
                          {"http://x/b.png", "http://x/b.png"},
                          {"", ""}};
    for (const Case& c : cases) {
        Json::Value device;
        device["icon"] = c.icon;
        EXPECT_EQ(HomeDevicesUI::pictureUrl(device), c.url);
    }
    Json::Value odd;
    odd["icon"] = 7;
    EXPECT_EQ(HomeDevicesUI::pictureUrl(odd), "");
}

TEST_F(HomeRoadTest, TasksBadgeCounts)
{
    MainWindow::getInstance();
    MainBar::getInstance();
    TasksButton* button = getTasksButton();
    ASSERT_NE(button, nullptr);
    // Nothing an earlier test left on the engine (counts of its transfers, a
    // device's connection attempt) arrives among the cases.
    ASSERT_TRUE(qmtest::restartEngine());
    ASSERT_TRUE(qmtest::drainEvents());
    struct Case {
        long long count;
        bool shown;
        const wchar_t* text;
        const wchar_t* tip;
    };
    const Case cases[] = {{1, true, L" 1 ", L" 1 "},         {0, false, nullptr, nullptr},
                          {999, true, L" 999 ", L" 999 "},   {-1, false, nullptr, nullptr},
                          {1000, true, L" 999+ ", L" 1000 "}};
    for (const Case& c : cases) {
        TaskPayload p(new std::int64_t(c.count));
        shelltest::SendFromWorker(TASK_RUNNING_TASK_COUNT, p);
        EXPECT_TRUE(p.empty());
        EXPECT_EQ(cellOf(button->badge)->IsVisible(), c.shown) << c.count;
        if (c.shown) {
            EXPECT_EQ(std::wstring(button->badge->GetText()), c.text);
            EXPECT_EQ(std::wstring(button->badge->GetToolTip()), c.tip);
        }
    }
}

}  // namespace
