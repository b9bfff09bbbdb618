// The windows of the user menu: About and the app's QR code, built once and
// hidden on every kind of close, and the settings window with its two
// switches and the update check.
#include "MenuTestSupport.h"

#include "about/AboutWindow.h"
#include "about/DownloadAppQRcodeUI.h"
#include "results/TaskIds.h"
#include "quillmerecommon/TextConvert.h"
#include "setting/SettingWindow.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonWindowButtons.h"
#include "support/KeyPress.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::atomic<int> g_checks{0};
std::atomic<int> g_lastManual{-1};
std::atomic<int> g_lastCode{-1};

void recordVersionCheck(TaskEngine&, int, TaskPayload& payload)
{
    if (auto* job = payload.as<VersionCheckJob>()) {
        g_lastManual = job->manual;
        g_lastCode = job->versionCode;
    }
    ++g_checks;
}

fs::path home() { return std::getenv("QUILLMERE_HOME"); }
fs::path autostartEntry() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / "QuillMere.desktop"; }

class SmallWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { menutest::App(); }
};

TEST_F(SmallWindowsTest, AboutShowsItsLinesAndIsBuiltOnce)
{
    AboutWindow* about = AboutWindow::getInstance();
    EXPECT_EQ(AboutWindow::getInstance(), about);
    EXPECT_EQ(std::wstring(about->titleLabel->GetText()), L"关于\"Orvanta\"");
    ASSERT_EQ(about->captions.size(), 8u);
    ASSERT_EQ(about->values.size(), 8u);
    const struct {
        size_t line;
        const wchar_t* caption;
        const wchar_t* value;
    } lines[] = {
        {0, L"产品信息：", nullptr},
        // No installed version registered in this program: an empty value.
        {1, L"版本号：", L""},
        {2, L"发布日期：", L"2023.1.4"},
        {4, L"", nullptr},
        {6, L"", nullptr},
        {7, L"", nullptr},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(std::wstring(about->captions[l.line]->GetText()), l.caption) << l.line;
        if (l.value) {
            EXPECT_EQ(std::wstring(about->values[l.line]->GetText()), l.value) << l.line;
        }
    }
    // The product line names the platform the client runs on.
    struct utsname system {};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(std::wstring(about->values[0]->GetText()), L"Orvanta[" + Utf8ToWide(system.sysname) + L"版]");
    EXPECT_EQ(std::wstring(about->values[0]->GetText()).find(L"Windows"), std::wstring::npos);
    EXPECT_EQ(std::wstring(DownloadAppQRcodeUI::getInstance()->titleLabel->GetText()), L"下载手机APP");
    EXPECT_EQ(std::wstring(DownloadAppQRcodeUI::getInstance()->hint->GetText()), L"扫描二维码下载");
}

TEST_F(SmallWindowsTest, EveryCloseHidesAndShowingAgainReusesTheWindow)
{
    WindowBaseUI* windows[] = {AboutWindow::getInstance(), DownloadAppQRcodeUI::getInstance(),
                               SettingWindow::getInstance()};
    for (WindowBaseUI* w : windows) {
        const HWND hwnd = w->GetHWND();
        // A close from the system (Alt+F4, the taskbar).
        w->showAndActivate();
        ASSERT_TRUE(IsWindowVisible(hwnd));
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindowVisible(hwnd));
        EXPECT_TRUE(IsWindow(hwnd));
        w->showAndActivate();
        EXPECT_EQ(w->GetHWND(), hwnd);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        // Esc hides the window too, and it opens again.
        ASSERT_TRUE(qmtest::pressKey(hwnd, Qt::Key_Escape));
        EXPECT_FALSE(IsWindowVisible(hwnd));
        EXPECT_TRUE(IsWindow(hwnd));
        w->showAndActivate();
        EXPECT_EQ(w->GetHWND(), hwnd);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        ::ShowWindow(hwnd, SW_HIDE);
    }
    // The title bars' close buttons hide as well.
    for (auto [w, close] : {std::pair<WindowBaseUI*, void (*)(void*)>{AboutWindow::getInstance(), &AboutWindow::onCloseClicked},
                            {DownloadAppQRcodeUI::getInstance(), &DownloadAppQRcodeUI::onCloseClicked},
                            {SettingWindow::getInstance(), &SettingWindow::onCloseClicked}}) {
        w->showAndActivate();
        close(nullptr);
        EXPECT_FALSE(IsWindowVisible(w->GetHWND()));
        EXPECT_TRUE(IsWindow(w->GetHWND()));
    }
}

TEST_F(SmallWindowsTest, SettingsSwitchesFollowTheFileAndChangeOnlyOnSuccess)
{
    SettingWindow* s = SettingWindow::getInstance();
    // Built from the file: "Startup" = "on" checks the box although no
    // autostart entry exists; a missing "UnSleep" was written as "on".
    // (No other test touches the boxes.)
    EXPECT_TRUE(s->startupBox->checked);
    EXPECT_TRUE(s->unSleepBox->checked);
    EXPECT_EQ(ReadSetting(L"UnSleep"), L"on");
    EXPECT_EQ(std::wstring(s->versionLabel->GetText()), L"当前版本：");

    // Turning off what is already gone succeeds and says so.
    ASSERT_FALSE(fs::exists(autostartEntry()));
    s->startupBox->OnClick();
    EXPECT_FALSE(s->startupBox->checked);
    EXPECT_EQ(ReadSetting(L"Startup"), L"off");

    s->startupBox->OnClick();
    EXPECT_TRUE(s->startupBox->checked);
    EXPECT_EQ(ReadSetting(L"Startup"), L"on");
    ASSERT_TRUE(fs::exists(autostartEntry()));
    s->startupBox->OnClick();
    EXPECT_FALSE(s->startupBox->checked);
    EXPECT_EQ(ReadSetting(L"Startup"), L"off");
    EXPECT_FALSE(fs::exists(autostartEntry()));

    // The autostart folder cannot be made: the box and the file stay.
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    const fs::path blocker = home() / "not-a-folder";
    std::ofstream(blocker) << "x";
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    s->startupBox->OnClick();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_FALSE(s->startupBox->checked);
    EXPECT_EQ(ReadSetting(L"Startup"), L"off");

    s->unSleepBox->OnClick();
    EXPECT_FALSE(s->unSleepBox->checked);
    EXPECT_EQ(ReadSetting(L"UnSleep"), L"off");
    // The settings file cannot be written: the box stays.
    const fs::path ini = home() / "Settings.ini";
    const fs::path aside = home() / "Settings.ini.aside";
    fs::rename(ini, aside);
    fs::create_directory(ini);
    s->unSleepBox->OnClick();
    fs::remove(ini);
    fs::rename(aside, ini);
    EXPECT_FALSE(s->unSleepBox->checked);
    EXPECT_EQ(ReadSetting(L"UnSleep"), L"off");
    s->unSleepBox->OnClick();
    EXPECT_TRUE(s->unSleepBox->checked);
    EXPECT_EQ(ReadSetting(L"UnSleep"), L"on");

    // The words beside a switch click it (the mouse's way there is the
    // login window's test).
    auto* words = dynamic_cast<CommonCheckBoxCaption*>(s->unSleepLabel->GetParent());
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->box, s->unSleepBox);
    for (bool expected : {false, true}) {
        words->OnClick();
        EXPECT_EQ(s->unSleepBox->checked, expected);
        EXPECT_EQ(ReadSetting(L"UnSleep"), expected ? L"on" : L"off");
    }

    // Back to the state the window was built in, for a repeated run.
    s->startupBox->OnClick();
    EXPECT_TRUE(s->startupBox->checked);
    fs::remove(autostartEntry());
}

TEST_F(SmallWindowsTest, CheckForUpdatePostsAManualVersionCheck)
{
    ProcessHelper::getInstance().engine().setHandler(TASK_CHECK_NEW_VERSION, &recordVersionCheck);
    g_checks = 0;
    SettingWindow* s = SettingWindow::getInstance();
    EXPECT_EQ(s->checkButton->getText(), L"检查更新");
    s->checkButton->OnClick();
    EXPECT_TRUE(shelltest::WaitFor([] { return g_checks.load() >= 1; }));
    EXPECT_EQ(g_lastManual.load(), 1);
    EXPECT_EQ(g_lastCode.load(), GetVersionCode());
    ProcessHelper::getInstance().engine().setHandler(TASK_CHECK_NEW_VERSION, nullptr);
}

}  // namespace
