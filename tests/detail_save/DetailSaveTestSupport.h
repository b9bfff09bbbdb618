// Shared set-up of the details and save window tests: the headless
// application, the simulated cloud with one hardware and one PC-hosted
// device (started once per program), and a sign-in through the login
// window as a user does it, once per process.
#pragma once

#include "dispatch/ShellTestSupport.h"

#include "detail/DetailUI.h"
#include "store/DBHelper.h"
#include "ui/common/HomeDeviceItem.h"
#include "home/HomeDevicesUI.h"
#include "login/LoginWindow.h"
#include "main_window/MainWindow.h"
#include "peers/SimFileTree.h"
#include "peers/SimSecrets.h"
#include "peers/SimWorld.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/TextConvert.h"
#include "support/ScreenshotDir.h"
#include "support/ShownTexts.h"
#include "support/ShownPictures.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonEdit.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace dstest {

struct Sim {
    qmsim::SimWorld world;
    std::shared_ptr<qmsim::SimFileTree> hw;
    std::shared_ptr<qmsim::SimFileTree> pc;
};

// The simulated world of this program; started on first use and kept to
// the end (the client may hold connections to it until then).
inline Sim& sim()
{
    static Sim* made = [] {
        auto* s = new Sim;
        if (!s->world.start()) return s;
        s->hw = qmsim::installHardwareFiles(s->world.hardware);
        s->pc = qmsim::installPcFiles(s->world.pc);
        s->pc->addPcRoot("D:\\");
        return s;
    }();
    return *made;
}

// The headless application at the screen resolution QM_SHOT_DPI names (96
// by default: DPI index 1; 192: index 4) with the main tables made.
inline void App()
{
    static bool once = [] {
        shelltest::AppWithStore();
        return true;
    }();
    (void)once;
    ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
}

inline bool deviceOnline(const char* id)
{
    HomeDeviceItem* card = HomeDevicesUI::getInstance()->findCard(id);
    return card && card->isOnline() && ProcessHelper::getInstance().isDeviceConnected(id);
}

// Signs in once per process with the login form and waits until both
// simulated devices are connected.
inline void SignIn()
{
    App();
    Sim& s = sim();
    ASSERT_TRUE(s.hw && s.pc) << "the simulated world did not start";
    MainWindow* existing = MainWindow::existingInstance();
    if (!(existing && existing->built)) {
        SetCloudBaseUrl(s.world.cloud.baseUrl());
        LoginWindow* login = LoginWindow::getInstance();
        login->showForm();
        ShowWindow(login->GetHWND(), SW_SHOWNORMAL);
        login->loadLastUser();
        for (auto [edit, text] : {std::pair{login->mobileEdit, std::string(qmsim::kMobile)},
                                  std::pair{login->passwordEdit, std::string(qmsim::kPassword)}}) {
            const std::wstring wide = Utf8ToWide(text);
            edit->setText(wide, L"left");
            edit->onCommit(wide, edit->onCommitContext, false);
        }
        LoginWindow::onLoginClick(login->loginButton);
        MainWindow* main = MainWindow::getInstance();
        ASSERT_TRUE(shelltest::WaitFor([&] { return main->built && IsWindowVisible(main->GetHWND()); }, 60000));
    }
    ASSERT_TRUE(shelltest::WaitFor(
        [] { return deviceOnline(qmsim::kHardwareDeviceId) && deviceOnline(qmsim::kPcDeviceId); }, 90000));
}

// The sign-in is the program's set-up, made before its first test: done in
// whichever test came first, it made that test's time hang on the order.
// Each test still calls SignIn, which then only checks the devices.
struct SignInFirst : ::testing::Environment {
    void SetUp() override { SignIn(); }
};
inline ::testing::Environment* const kSignInFirst = ::testing::AddGlobalTestEnvironment(new SignInFirst);

inline std::string ShotPath(const std::string& name)
{
    return ScreenshotDir("detail_save") + "/" + name + "_dpi" + std::to_string(getDpiScaleIndex()) + ".png";
}

// Closes every open details window, as its close button does.
inline void CloseDetailWindows()
{
    std::vector<DetailUI*> open;
    for (auto& [w, key] : DetailUI::keysByWindow) open.push_back(w);
    for (DetailUI* w : open) SendMessageW(w->GetHWND(), WM_CLOSE, 0, 0);
    shelltest::WaitFor([] { return DetailUI::keysByWindow.empty(); });
}

// Runs the UI thread until the events queued so far are handled (layout and
// paint before a screenshot); never used to wait for a result.
inline void Settle() { EXPECT_TRUE(qmtest::drainEvents()); }

// Pictures the window once it is drawn and checks what the picture shows:
// its texts drawn and unclipped.
inline void Shoot(WindowImplBase* window, const std::string& path)
{
    SCOPED_TRACE(path);
    Settle();
    ASSERT_TRUE(SaveWindowImage(window->GetHWND(), path));
    EXPECT_GT(qmtest::expectTextsShown(window->GetPaintManager(), path), 0);
    qmtest::expectPicturesShown(window->GetPaintManager(), path);
}

}  // namespace dstest
