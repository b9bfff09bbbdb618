// The login window: field rules, the submit paths, the texts of a failed
// login against the simulated cloud (bad password, refused account, network
// down) and the filling from the last user with the restart flag.
#include "dispatch/ShellTestSupport.h"

#include "engine/ProcessHelper.h"
#include "store/DBHelper.h"
#include "results/TaskIds.h"
#include "login/LoginWindow.h"
#include "net/WinHttpClient.h"
#include "peers/DeadPort.h"
#include "peers/RawListener.h"
#include "peers/SimSecrets.h"
#include "peers/SimWorld.h"
#include "support/InkBounds.h"
#include "support/ScreenshotDir.h"
#include "support/ShownPictures.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/Settings.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonWindowButtons.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

namespace {

class LoginWindowTest : public ::testing::Test {
protected:
    // The application and the window are made before the first test: made
    // in whichever test came first, they made its time hang on the order.
    static void SetUpTestSuite()
    {
        shelltest::App();
        // Screenshots at another DPI index: QM_SHOT_DPI=192 gives index 4.
        if (const char* dpi = std::getenv("QM_SHOT_DPI")) SetScreenDpiOverride(std::atoi(dpi), std::atoi(dpi));
        LoginWindow::getInstance();
    }
    void SetUp() override
    {
        ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
        w = LoginWindow::getInstance();
        reset();
    }
    void TearDown() override
    {
        SetCloudBaseUrl("");
        reset();
    }
    void reset()
    {
        w->mobileEdit->setText(L"", L"left");
        w->passwordEdit->setText(L"", L"left");
        w->generalError->SetVisible(false);
        w->passwordError->SetVisible(false);
        w->showForm();
        w->updateLoginButton();
        DBHelper& db = DBHelper::getInstance();
        if (db.createMainTables()) db.upgradeMainTables();
        DBHelper::execDML(db.mainDB, "DELETE FROM quillmere_user_infos");
        DBHelper::getInstance().checkRestartFlag(true);
    }
    // What typing does: the text, then the edit's change callback.
    void type(CommonEdit* edit, const std::wstring& text)
    {
        edit->setText(text, L"left");
        if (edit->onCommit) edit->onCommit(text, edit->onCommitContext, false);
    }
    bool cellVisible(CControlUI* c) { return cellOf(c)->IsVisible(); }

    LoginWindow* w = nullptr;
};

TEST_F(LoginWindowTest, TheButtonNeedsBothFieldsAndClearingTheMobileClearsThePassword)
{
    struct Case {
        const wchar_t* mobile;
        const wchar_t* password;
        bool enabled;
    };
    const Case cases[] = {{L"", L"", false}, {L"1", L"", false}, {L"", L"x", false}, {L"1", L"x", true}};
    for (const Case& c : cases) {
        type(w->mobileEdit, c.mobile);
        type(w->passwordEdit, c.password);
        EXPECT_EQ(w->loginButton->IsEnabled(), c.enabled) << c.mobile << "/" << c.password;
        EXPECT_EQ(cellVisible(w->mobileClear), *c.mobile != 0);
        EXPECT_EQ(cellVisible(w->passwordClear), *c.password != 0);
        EXPECT_EQ(cellVisible(w->visibilityToggle), *c.password != 0);
    }
    static_cast<CommonIconButton*>(w->mobileClear)->onClick(nullptr);
    EXPECT_EQ(w->getMobileText(), L"");
    EXPECT_EQ(w->getPasswordText(), L"");
    EXPECT_FALSE(w->loginButton->IsEnabled());
    EXPECT_FALSE(cellVisible(w->visibilityToggle));
}

TEST_F(LoginWindowTest, EnterOnADisabledButtonAndEscapeDoNothing)
{
    type(w->mobileEdit, L"13800000000");
    w->OnKey(13, false, false, false);
    EXPECT_TRUE(w->form->IsVisible());
    EXPECT_FALSE(w->loggingInPanel->IsVisible());
    EXPECT_TRUE(w->OnEscape());
}

TEST_F(LoginWindowTest, AutoLoginChecksRememberButNotTheOtherWayBack)
{
    w->autoLoginBox->onToggle(nullptr, true);
    EXPECT_TRUE(w->autoLoginBox->checked);
    EXPECT_TRUE(w->rememberBox->checked);
    w->rememberBox->setChecked(false);
    EXPECT_TRUE(w->autoLoginBox->checked);
    w->autoLoginBox->onToggle(nullptr, false);
    EXPECT_FALSE(w->rememberBox->checked);
}

TEST_F(LoginWindowTest, FailedLoginsShowTheCloudsTextInTheRightRow)
{
    qmsim::SimWorld world;
    ASSERT_TRUE(world.start());
    // A cloud that takes the connection and never answers; its time is cut
    // short here (a real request has 60 s).
    qmsim::RawListener silent(&qmsim::RawListener::holdUnread);
    ASSERT_GT(silent.port(), 0);
    struct Restore {
        HttpLimits saved = GetDefaultHttpLimits();
        ~Restore() { SetDefaultHttpLimits(saved); }
    } restore;
    HttpLimits limits;
    limits.requestTotalMs = 1500;
    SetDefaultHttpLimits(limits);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::wstring password;
        bool passwordRow;
        std::wstring text;
    };
    const Case cases[] = {
        {"wrong password", [] {}, L"wrong", true, L"(服务器:1010)账号或密码错误"},
        {"account refused",
         [&] { world.cloud.setFault("api/user/login", {qmsim::FaultKind::ErrorCode, 1003, 0, 1}); },
         L"quillmere123", false, L"(服务器:1003)simulated error"},
        {"network down", [] { SetCloudBaseUrl("http://127.0.0.1:" + std::to_string(qmsim::deadPort())); },
         L"quillmere123", false,
         L"请确认网络是否正常"},
        {"cloud never answers", [&] { SetCloudBaseUrl("http://" + silent.address()); }, L"quillmere123", false,
         L"请确认网络是否正常"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCloudBaseUrl(world.cloud.baseUrl());
        c.arrange();
        w->generalError->SetVisible(false);
        w->passwordError->SetVisible(false);
        type(w->mobileEdit, L"13800000000");
        type(w->passwordEdit, c.password);
        LoginWindow::onLoginClick(w->loginButton);
        EXPECT_TRUE(w->loggingInPanel->IsVisible());
        EXPECT_FALSE(w->form->IsVisible());
        ASSERT_TRUE(shelltest::WaitFor([&] { return w->form->IsVisible(); }, 60000));
        EXPECT_FALSE(w->loggingInPanel->IsVisible());
        LoginError* shown = c.passwordRow ? w->passwordError : w->generalError;
        LoginError* other = c.passwordRow ? w->generalError : w->passwordError;
        EXPECT_TRUE(shown->IsVisible());
        EXPECT_FALSE(other->IsVisible());
        EXPECT_EQ(std::wstring(shown->label->GetText()), c.text);
    }
}

// A cloud address that is not https (and not this machine) gets neither the
// number nor the password: the form stays with its own text.
TEST_F(LoginWindowTest, APlainHttpCloudIsRefusedBeforeAnythingIsSent)
{
    qmsim::SimWorld world;
    ASSERT_TRUE(world.start());
    // 0.0.0.0 reaches this machine's listeners, but is no loopback address.
    SetCloudBaseUrl("http://0.0.0.0:" + std::to_string(world.cloud.port()));
    type(w->mobileEdit, L"13800000000");
    type(w->passwordEdit, L"quillmere123");
    w->passwordError->SetVisible(true);
    LoginWindow::onLoginClick(w->loginButton);
    EXPECT_TRUE(w->form->IsVisible());
    EXPECT_FALSE(w->loggingInPanel->IsVisible());
    EXPECT_TRUE(w->generalError->IsVisible());
    EXPECT_FALSE(w->passwordError->IsVisible());
    EXPECT_EQ(std::wstring(w->generalError->label->GetText()), LoginWindow::kInsecureCloudText);
    ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
    EXPECT_TRUE(SaveWindowImage(w->GetHWND(), ScreenshotDir("login") + "/insecure_cloud_dpi" +
                                                  std::to_string(getDpiScaleIndex()) + ".png"));
    // A login that reaches the engine by another road is not sent either.
    w->generalError->SetVisible(false);
    w->showLoggingIn();
    ProcessHelper::getInstance().postTask(TASK_LOGIN, new LoginRequest{L"13800000000", L"quillmere123"},
                                          LINK_GROUP_NONE);
    ASSERT_TRUE(shelltest::WaitFor([&] { return w->form->IsVisible(); }, 60000));
    EXPECT_EQ(std::wstring(w->generalError->label->GetText()), L"请确认网络是否正常");
    EXPECT_TRUE(world.cloud.records().empty());

    // The simulator on a loopback address is asked.
    SetCloudBaseUrl(world.cloud.baseUrl());
    type(w->passwordEdit, L"wrong");
    LoginWindow::onLoginClick(w->loginButton);
    EXPECT_TRUE(w->loggingInPanel->IsVisible());
    ASSERT_TRUE(shelltest::WaitFor([&] { return w->form->IsVisible(); }, 60000));
    EXPECT_EQ(world.cloud.requestCount("api/user/login"), 1);
}

TEST_F(LoginWindowTest, LastUserFillsTheFormAndARestartSkipsOneAutomaticLogin)
{
    DBHelper& db = DBHelper::getInstance();
    const std::string key = GetRememberedPasswordKey();
    struct Case {
        const char* what;
        bool autoLogin;
        bool restart;
        bool posts;
    };
    const Case cases[] = {
        {"auto login", true, false, true},
        {"auto login after a restart", true, true, false},
        {"manual login after a restart", false, true, false},
    };
    // The stored password is in the encrypted form ("Flag" = "on").
    ASSERT_TRUE(WriteSetting(L"Flag", L"on"));
    // A cloud that never answers keeps a posted login waiting.
    SetCloudBaseUrl("http://127.0.0.1:" + std::to_string(qmsim::deadPort()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        ASSERT_TRUE(db.recordLoginAttempt("13800000000"));
        ASSERT_TRUE(db.saveLoginResult("13800000000", DesEncryptToBase64("pa 密码", key), c.autoLogin, true));
        if (c.restart) db.setRestartFlag();
        w->loadLastUser();
        EXPECT_EQ(w->getMobileText(), L"13800000000");
        EXPECT_EQ(w->getPasswordText(), L"pa 密码");
        EXPECT_TRUE(cellVisible(w->passwordClear));
        EXPECT_EQ(w->autoLoginBox->checked, c.autoLogin);
        EXPECT_TRUE(w->rememberBox->checked);
        EXPECT_TRUE(w->loginButton->IsEnabled());
        EXPECT_EQ(w->loggingInPanel->IsVisible(), c.posts);
        // The flag is gone whatever the user chose, so it cannot skip a
        // later automatic login.
        EXPECT_FALSE(db.checkRestartFlag(false));
        if (c.posts) {
            ASSERT_TRUE(shelltest::WaitFor([&] { return w->form->IsVisible(); }, 60000));
        }
    }
}

// The cloud ended the session (its result, as the engine sends it when the
// token expired): the program restarts into the login window, which says
// why once; a restart of the user's own (switch account) says nothing.
TEST_F(LoginWindowTest, ASessionTheCloudEndedIsExplainedOnceAfterTheRestart)
{
    DBHelper& db = DBHelper::getInstance();
    ProcessUIHelper& dispatcher = ProcessUIHelper::getInstance();
    dispatcher.restartRequested = 0;
    TaskPayload none;
    shelltest::SendFromWorker(TASK_LOGOUT, none);
    EXPECT_EQ(dispatcher.restartRequested.load(), 1);
    dispatcher.restartRequested = 0;
    // The quit request this left behind is taken by the next loop; drain it.
    CPaintManagerUI::MessageLoop();
    const std::wstring expired = L"登录已过期，请重新登录";
    struct Start {
        const char* what;
        bool switchedAccount;
        bool told;
    };
    const Start starts[] = {
        {"the restart after the session ended", false, true},
        {"the start after that", false, false},
        {"a restart after switching account", true, false},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        reset();
        ASSERT_TRUE(db.recordLoginAttempt("13800000000"));
        if (start.switchedAccount) db.setRestartFlag();
        w->loadLastUser();
        EXPECT_EQ(w->generalError->IsVisible(), start.told);
        if (start.told) {
            EXPECT_EQ(std::wstring(w->generalError->label->GetText()), expired);
            ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
            EXPECT_TRUE(qmtest::drainEvents());
            EXPECT_TRUE(SaveWindowImage(w->GetHWND(), ScreenshotDir("login") + "/session_expired_dpi" +
                                                          std::to_string(getDpiScaleIndex()) + ".png"));
        }
        // Nothing was logged in by itself over the message.
        EXPECT_TRUE(w->form->IsVisible());
    }
}

TEST_F(LoginWindowTest, APlainPasswordOfTheOldVersionIsShownAsStored)
{
    if (GetVersionCode() != 105) GTEST_SKIP() << "only version 1.0.5 reads plain stored passwords";
    DBHelper& db = DBHelper::getInstance();
    ASSERT_TRUE(WriteSetting(L"Flag", L"off"));
    ASSERT_TRUE(db.recordLoginAttempt("13800000001"));
    ASSERT_TRUE(db.saveLoginResult("13800000001", "plain pw", false, true));
    w->loadLastUser();
    EXPECT_EQ(w->getPasswordText(), L"plain pw");
}

TEST_F(LoginWindowTest, NoLastUserLeavesAnEmptyFormThatCannotLogIn)
{
    w->loadLastUser();
    EXPECT_EQ(w->getMobileText(), L"");
    EXPECT_FALSE(w->loginButton->IsEnabled());
    EXPECT_TRUE(w->form->IsVisible());
}

}  // namespace

namespace {

// What a press at the centre of a control does: drag the window (caption)
// or reach the control.
LRESULT hitTest(WindowBaseUI* window, CControlUI* control)
{
    window->GetPaintManager().NeedUpdate();
    window->GetPaintManager().UpdateLayout();
    const RECT& r = control->GetPos();
    POINT pt = MakePoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ClientToScreen(window->GetHWND(), &pt);
    return SendMessageW(window->GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
}

TEST_F(LoginWindowTest, OnlyTheTitleBarDragsTheWindow)
{
    ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
    EXPECT_EQ(hitTest(w, w->titleBar->GetItemAt(0)), HTCAPTION);
    for (CControlUI* c : {static_cast<CControlUI*>(w->mobileEdit), static_cast<CControlUI*>(w->passwordEdit),
                          static_cast<CControlUI*>(w->loginButton), static_cast<CControlUI*>(w->heading)})
        EXPECT_NE(hitTest(w, c), HTCAPTION);
}

// A click on the words beside a box (press and release on them, as the
// mouse does) ticks or clears that box, with the box's own rules: ticking
// 自动登录 also ticks 记住密码.
TEST_F(LoginWindowTest, ClickingTheWordsBesideABoxTogglesIt)
{
    ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
    ASSERT_TRUE(w->rememberCaption && w->autoLoginCaption);
    EXPECT_EQ(std::wstring(w->rememberCaption->label->GetText()), L"记住密码");
    EXPECT_EQ(std::wstring(w->autoLoginCaption->label->GetText()), L"自动登录");
    auto clickWords = [&](CommonCheckBoxCaption* caption) {
        w->GetPaintManager().NeedUpdate();
        w->GetPaintManager().UpdateLayout();
        const RECT& r = caption->label->GetPos();
        ASSERT_GT(r.right - r.left, 0);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        EXPECT_NE(hitTest(w, caption->label), HTCAPTION);
        SendMessageW(w->GetHWND(), WM_MOUSEMOVE, 0, at);
        SendMessageW(w->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(w->GetHWND(), WM_LBUTTONUP, 0, at);
    };
    w->rememberBox->setChecked(false);
    w->autoLoginBox->setChecked(false);
    clickWords(w->rememberCaption);
    EXPECT_TRUE(w->rememberBox->checked);
    EXPECT_FALSE(w->autoLoginBox->checked);
    clickWords(w->rememberCaption);
    EXPECT_FALSE(w->rememberBox->checked);
    clickWords(w->autoLoginCaption);
    EXPECT_TRUE(w->autoLoginBox->checked);
    EXPECT_TRUE(w->rememberBox->checked);
    clickWords(w->autoLoginCaption);
    EXPECT_FALSE(w->autoLoginBox->checked);
    // The first paint runs the boxes' size hooks; the second shows them.
    const std::string shot = ScreenshotDir("login") + "/login_check_row_dpi" + std::to_string(getDpiScaleIndex()) + ".png";
    EXPECT_TRUE(SaveWindowImage(w->GetHWND(), shot));
    EXPECT_TRUE(SaveWindowImage(w->GetHWND(), shot));
    ShowWindow(w->GetHWND(), SW_HIDE);
}

// The password row as a person sees it, in both states of the visibility
// control: every picture fills its box at the window's DPI index (the lock
// too), and the control is an eye, grey, open while the password shows and
// crossed while it is masked. Pictures: login/password_row_{masked,shown}_dpiN.png.
TEST_F(LoginWindowTest, ThePasswordRowShowsTheLockAndAnEyeInBothStates)
{
    ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
    type(w->mobileEdit, L"13800000000");
    type(w->passwordEdit, L"secret");
    ASSERT_TRUE(cellVisible(w->visibilityToggle));
    struct Drawn {
        InkBounds ink;
    };
    auto picture = [&](const char* state) {
        const std::string png = ScreenshotDir("login") + "/password_row_" + state + "_dpi" +
                                std::to_string(getDpiScaleIndex()) + ".png";
        EXPECT_TRUE(qmtest::drainEvents());
        EXPECT_TRUE(SaveWindowImage(w->GetHWND(), png));
        EXPECT_TRUE(SaveWindowImage(w->GetHWND(), png));  // the first paint sizes the boxes
        EXPECT_GT(qmtest::expectPicturesShown(w->GetPaintManager(), png), 0);
        const QImage shot(QString::fromStdString(png));
        const RECT r = w->visibilityToggle->GetPos();
        const QRgb ground = shot.pixel(r.left - 1, (r.top + r.bottom) / 2);
        Drawn d;
        d.ink = inkBounds(shot, r.left, r.top, r.right, r.bottom, ground, 40);
        for (long y = r.top; y < r.bottom; ++y)
            for (long x = r.left; x < r.right; ++x) {
                const QColor c = QColor::fromRgb(shot.pixel(x, y));
                if (std::abs(qGray(c.rgb()) - qGray(ground)) <= 40) continue;
                EXPECT_LT(c.saturation(), 60) << state << ": a coloured pixel, not a grey eye";
            }
        return d;
    };
    // A click on the control, as the mouse makes it.
    auto click = [&] {
        w->GetPaintManager().NeedUpdate();
        w->GetPaintManager().UpdateLayout();
        const RECT& r = w->visibilityToggle->GetPos();
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        SendMessageW(w->GetHWND(), WM_MOUSEMOVE, 0, at);
        SendMessageW(w->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(w->GetHWND(), WM_LBUTTONUP, 0, at);
    };
    ASSERT_TRUE(w->visibilityToggle->checked) << "the password starts masked";
    const Drawn masked = picture("masked");
    click();
    ASSERT_FALSE(w->visibilityToggle->checked);
    EXPECT_FALSE(w->passwordEdit->editor->IsPasswordMode());
    const Drawn shown = picture("shown");
    EXPECT_TRUE(w->passwordEdit->getText() == L"secret");
    ASSERT_FALSE(masked.ink.empty());
    ASSERT_FALSE(shown.ink.empty());
    // The open eye lies on its side: wider than tall (a tick box is square);
    // the stroke across the masked one reaches above and below the eye.
    const long shownHeight = shown.ink.bottom - shown.ink.top + 1;
    EXPECT_GE(shown.ink.width() * 10, shownHeight * 13) << "the open eye is not an eye";
    EXPECT_GT(masked.ink.bottom - masked.ink.top + 1, shownHeight) << "the masked eye is not crossed";
    click();
    EXPECT_TRUE(w->visibilityToggle->checked);
    ShowWindow(w->GetHWND(), SW_HIDE);
}

}  // namespace
