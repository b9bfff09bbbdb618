// The keyboard hook: Ctrl+V with client items on the clipboard, a folder in
// front and a selection in the client posts one download of the selection
// into that folder; every failed condition ends it quietly. The hook sees
// the keys the windows get and never takes one from them.
#include "dispatch/ShellTestSupport.h"
#include "engine/Clipboard.h"

#include "results/TaskIds.h"
#include "engine/TransferRecords.h"
#include "ui_routines/BrowseSelection.h"
#include "main_window/KeyboardHook.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIClipboard.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include "support/ParseJson.h"
#include "shell/ShellStart.h"
#include "main_window/MainWindowFamily.h"
#include "support/HostFakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// The desktop as the tests arrange it: a folder in front (or the system's
// answer) and the posted download jobs recorded. It lives as long as the
// program, as the hook installed on the application does.
struct DesktopRecorder final : KeyboardHookHost {
    // With systemsAnswer set, the real host answers, which in the test setting reports no folder;
    // otherwise the fixed folder is given and inFront decides whether it counts, so false stops
    // the paste.
    bool folderInFront(std::wstring& folder) override
    {
        if (systemsAnswer) return SystemKeyboardHookHost().folderInFront(folder);
        folder = L"/home/u/Downloads";
        return inFront;
    }
    // Each call takes the job out of the payload and keeps it, so the number of jobs equals the
    // number of downloads posted.
    void postDownload(TaskPayload& payload) override { jobs.emplace_back(payload.take<AddDownloadJob>()); }

    bool inFront = true;
    bool systemsAnswer = false;
    std::vector<std::unique_ptr<AddDownloadJob>> jobs;
};
// The recorder is a function-local static, so it outlives every fixture, as the hook installed on
// the application needs; resets assign a fresh recorder in place, so the reference the hook holds
// stays valid.
DesktopRecorder& desktop()
{
    static DesktopRecorder recorder;
    return recorder;
}

// Control goes down, V goes down times times with no key-up between them, as a held key repeats,
// and both keys come up again, so no Ctrl state is left over for the next press.
void pressCtrlV(int times = 1)
{
    keyboardHookProc(desktop(), 0, true, VK_LCONTROL);
    for (int i = 0; i < times; ++i) keyboardHookProc(desktop(), 0, true, 'V');
    keyboardHookProc(desktop(), 0, false, 'V');
    keyboardHookProc(desktop(), 0, false, VK_LCONTROL);
}

class KeyboardHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::App();
        ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
        // The failed-condition test calls SetUp once per case, so the jobs and flags from the
        // previous case must be cleared here.
        desktop() = DesktopRecorder{};
        views.clear();
        // The two files in the browse view are the selection the job carries; views.clear() leaves
        // nothing selected.
        views.files = ParseJson(R"([{"file_id":7,"file_name":"a"},{"file_id":8,"file_name":"b"}])");
        mainWindow.emplace(qmtest::shellContextWith({.browse = &views}));
        ASSERT_TRUE(WriteClipboardJson(qmtest::windowShell().context().clipboard, ParseJson(R"([{"file_id":7}])")));
        nav = NavigatorUI::getInstance();
        // Cutting the history back to home only and pushing one label makes label 12 on vkh1 the
        // current place; it becomes the job's facc_id and source.
        nav->history.resize(1);
        nav->currentIndex = 0;
        nav->appendHistoryLabel("vkh1", "0", "12", 0, 0, L"a");
    }
    void TearDown() override
    {
        mainWindow.reset();
        // The clipboard is emptied so client items from one case do not reach the next.
        EmptyClipboard();
        nav->history.resize(1);
        nav->currentIndex = 0;
        desktop() = DesktopRecorder{};
    }
    NavigatorUI* nav = nullptr;
    qmtest::ScriptedBrowse views;
    std::optional<qmtest::FamilyInFront<MainWindowFamily>> mainWindow;
};

TEST_F(KeyboardHookTest, CtrlVDownloadsTheSelectionIntoTheFolderInFront)
{
    pressCtrlV();
    ASSERT_EQ(desktop().jobs.size(), 1u);
    const AddDownloadJob& job = *desktop().jobs[0];
    EXPECT_EQ(job.facc_id, "vkh1");
    EXPECT_EQ(job.local_folder, L"/home/u/Downloads");
    EXPECT_EQ(job.source, L"12");
    EXPECT_TRUE(job.folders.empty());
    ASSERT_EQ(job.files.size(), 2u);
    EXPECT_EQ(job.files[1]["file_id"].asInt(), 8);
    EXPECT_GE(job.queue_id, FIRST_NAMED_TASK_ID);

    // Held down, every repeated key-down downloads again.
    desktop().jobs.clear();
    // Three key-downs with no key-up between them give three jobs; the repeats are not merged.
    pressCtrlV(3);
    EXPECT_EQ(desktop().jobs.size(), 3u);
}

TEST_F(KeyboardHookTest, EachFailedConditionEndsThePasteQuietly)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    // Each case changes one thing in the working setup from SetUp, and no case may post a job.
    const Case cases[] = {
        {"V without Ctrl", [] {}},
        {"files copied in the file manager, beside client items",
         [] {
             // The clipboard holds both the client's JSON text and a local file URL; the file URL
             // alone is enough to stop the paste.
             auto* both = new QMimeData();
             both->setText(QStringLiteral(R"([{"file_id":7}])"));
             both->setUrls({QUrl::fromLocalFile(QDir::tempPath())});
             QGuiApplication::clipboard()->setMimeData(both);
         }},
        {"no client items", [] { WriteClipboardText(qmtest::windowShell().context().clipboard, "{}"); }},
        {"no folder in front", [] { desktop().inFront = false; }},
        {"the system's answer: no folder is known", [] { desktop().systemsAnswer = true; }},
        {"a hardware device's root", [this] { nav->appendHistoryLabel("vkh1", "", "0", 0, 0, L""); }},
        {"the home page", [this] { nav->currentIndex = 0; }},
        {"nothing selected", [this] { views.clear(); }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.arrange();
        // This case sends only a V key-down with no Control before it, so the Ctrl state stays up.
        if (std::string(c.what) == "V without Ctrl") {
            keyboardHookProc(desktop(), 0, true, 'V');
        } else {
            pressCtrlV();
        }
        EXPECT_TRUE(desktop().jobs.empty()) << c.what;
        TearDown();
    }
}

TEST_F(KeyboardHookTest, SeesTheWindowsKeysAndLeavesThemToTheWindow)
{
    // The hook is installed on the application with the static recorder; the window below gets the
    // keys through ordinary event delivery.
    installKeyboardHook(desktop());
    struct KeyWindow : QWindow {
        std::vector<int> keys;
        void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
    } window;
    auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 sym) {
        // The keysym goes in the native virtual key field; the hook reads the keys from there.
        QKeyEvent event(type, key, mods, 0, sym, 0);
        QCoreApplication::sendEvent(&window, &event);
    };
    // The keysym of the right Control key counts as Ctrl too; pressCtrlV uses the left one.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 0xffe4);  // Control_R
    EXPECT_TRUE(KeyboardHookCtrlDown());
    send(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, 'v');
    EXPECT_EQ(desktop().jobs.size(), 1u);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, 0xffe4);
    EXPECT_FALSE(KeyboardHookCtrlDown());
    // Once Control is released, a V no longer posts a job, so the count stays at one.
    send(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier, 'v');
    EXPECT_EQ(desktop().jobs.size(), 1u);
    // The window still received every key press, including the V that posted the download, so the
    // hook took none of them.
    EXPECT_EQ(window.keys, (std::vector<int>{Qt::Key_Control, Qt::Key_V, Qt::Key_V}));
}

}  // namespace
