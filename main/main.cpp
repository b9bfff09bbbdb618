// The client's process entry: crash report, store, single instance and
// folder hand-over, the result dispatcher, heartbeat and the login window,
// then the message loop (the file manager's folder entry, written on a
// thread of its own, and the pictures decoded aside once the login window is
// painted); at the end the workers, the player's and the relay's threads
// are stopped and joined before any static object goes, the program starts
// itself again when asked to, and once the process ends the log says
// whether any thread was left.
#include "backup/BackupWindow.h"
#include "engine/EngineRoutes.h"
#include "engine/ProcessHelper.h"
#include "engine/ShellIntegration.h"
#include "dispatch/ProcessUIHelper.h"
#include "store/DBHelper.h"
#include "login/LoginWindow.h"
#include "main_window/KeyboardHook.h"
#include "main_window/MainWindow.h"
#include "mediaplayer/videoplayer/VideoPlayer.h"
#include "menu/FileFolderMenuUI.h"
#include "dispatch/ShellShutdown.h"
#include "shell/ShellStart.h"
#include "shell/WindowShell.h"
#include "platform/ui/AfterFirstPaint.h"
#include "platform/ui/QtLanguage.h"
#include "platform/ui/QtMessageLog.h"
#include "platform/ui/SingleInstanceEntry.h"
#include "platform/ui/StartFailure.h"
#include "platform/ui/UIImageCache.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIProbe.h"
#include "platform/ui/UITray.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/CrashReport.h"
#include "platform/win/WinThread.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/ProductName.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

void logStep(const char* text) { WriteLog("%s", "main", "wWinMain", text); }

// The threads left when the process ends, counted once main returned and
// the objects of Qt and of the program were destroyed (Qt's D-Bus
// connection ends with its own): every thread the program started has been
// joined, so one left is a fault, named in the day log. The count is armed
// at the end of main; the handler is registered first thing, so that it
// runs after every object made later is gone.
char g_threadsLogPath[4096];
std::atomic<bool> g_countThreads{false};

void logThreadsLeftAtExit()
{
    if (!g_countThreads.load()) return;
    // A thread joined a moment ago may still be on its way out of the
    // kernel (and Qt's threads are waited for, not joined): one left is one
    // still there a while later.
    std::vector<std::string> left = OtherThreadsOfProcess();
    for (int i = 0; i < 100 && !left.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = OtherThreadsOfProcess();
    }
    std::string line = "[" + WideToAnsi(FormatLogTime(CurrentUnixTime())) +
                       "/main:exit] THREADS LEFT AT EXIT: " + std::to_string(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) line += (i ? ", " : " ") + left[i];
    line += "\n";
    // The day logger's own objects may be gone: the line is appended here.
    const int fd = ::open(g_threadsLogPath, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

void countThreadsAtExit(const std::string& logPath)
{
    if (logPath.size() >= sizeof g_threadsLogPath) return;
    std::memcpy(g_threadsLogPath, logPath.c_str(), logPath.size() + 1);
    g_countThreads.store(true);
}

// A folder handed over by a second start: taken only while the main window
// exists (signed in); it becomes the pending backup and the main window is
// told to open the backup settings.
bool takeHandedFolder(const std::string& folder)
{
    if (!FindWindowW(nullptr, kProductName)) return false;
    return AcceptHandedOverFolder(folder, [](const std::wstring&) {
        if (HWND main = FindWindowW(nullptr, kProductName)) SendMessageW(main, SHELL_BACKUP_MESSAGE, 0, 0);
    });
}

bool activateThisInstance()
{
    return activateRunningInstance(L"登录" QM_PRODUCT_NAME) || activateRunningInstance(kProductName);
}

// SIGTERM (the session ends) and SIGINT (Ctrl+C where the client was
// started) end the message loop like the exit command, so shut-down runs.
int g_signalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

void quitOnStopSignals(QApplication& app)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        quitApplication();
    });
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    std::atexit(&logThreadsLeftAtExit);
    // Pixel sizes are device pixels; the DPI index chooses the tables, from
    // the desktop's scale as the user set it (Qt's own dialogs too).
    CPaintManagerUI::PrepareEnvironment();
    // Qt's own messages (a picture a codec cannot read...) go to the day log.
    InstallQtMessageLog();
    // Qt is given the program's name alone: its own options (-platform,
    // -platformpluginpath, -style, -session...) are never taken from a
    // command line that a file manager built around a folder's name. The
    // rest of the line is the folder to hand over.
    char programName[] = "quillmere";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] && argv[0][0] ? argv[0] : programName, nullptr};
    QApplication app(qtArgc, qtArgv);
    QtApplicationStarted();
    // The name of the installed desktop entry (quillmere.desktop): the
    // Wayland app id, and how docks and task bars find the name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmere"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's dialogs speak Chinese.
    if (!LoadQtTranslations(app)) logStep("QT TRANSLATIONS NOT FOUND");
    quitOnStopSignals(app);
    StartUiProbeFromEnvironment();

    DBHelper& db = DBHelper::getInstance();
    SetCrashReportPath(WideToUtf8(db.getDumpFilePath()));
    InstallCrashHandler();
    logStep("SAVE COREDUMP ACTIVED...");
    WriteLog("RESOURCES: %s", "main", "wWinMain", WideToUtf8(CPaintManagerUI::GetResourcePath()).c_str());

    if (db.createMainTables()) db.upgradeMainTables();
    // A restart: the process that started this one may still hold the
    // instance lock; wait for it to go rather than for a fixed time.
    const bool restarting = db.checkRestartFlag(false);

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    SingleInstanceServer server(CheckedInstanceHandlers({&takeHandedFolder, &activateThisInstance}));
    InstanceStartOptions options;
    options.timeoutMs = restarting ? 60000 : 5000;
    switch (StartSingleInstance(server, args, options)) {
    case InstanceRole::First:
        break;
    case InstanceRole::Activated:
        logStep("QUILLMERE ALREADY RUNNING!");
        return 0;
    case InstanceRole::HandedOver:
        return 0;
    case InstanceRole::NoRunningInstance:
        ReportFailedHandOver(WideToUtf8(kProductName) + " is not running: the folder was not handed over (start " +
                             WideToUtf8(kProductName) + " and sign in first).");
        return 1;
    case InstanceRole::Refused:
        ReportFailedHandOver("The running " + WideToUtf8(kProductName) +
                             " did not take the folder (not signed in, or not a folder it can back up).");
        return 1;
    case InstanceRole::Failed:
        ReportFailedStart(server.failure().empty() ? "the running instance did not answer in time" : server.failure());
        return 1;
    }

    ProcessUIHelper& dispatcher = ProcessUIHelper::getInstance();
    // The window context and the window families, handed to each other;
    // they live until the workers are stopped below.
    WindowShell shell(ProcessHelper::getInstance(), db, dispatcher);
    StartResultDispatcher(shell);
    // The file and folder menu is ready before any window uses it: the first
    // right click shows a window that exists already.
    FileFolderMenuUI::getInstance();
    ProcessHelper::getInstance().post(kHeartbeat, LINK_GROUP_NONE);
    logStep("HEARTBEAT START...");
    installKeyboardHook();

    // Pictures decoded aside (the signing-in spinner's strip) wait until the
    // login window is on screen: they are not shown before.
    uiqt::HoldPrefetches();
    LoginWindow* login = LoginWindow::getInstance();
    login->showForm();
    login->maximized = false;
    ShowWindow(login->GetHWND(), SW_SHOWNORMAL);
    login->loadLastUser();
    // The file manager's folder entry is rewritten on every start, once the
    // login window is on screen, on a thread of its own: its files are
    // synced to the disk, and the window answers input meanwhile.
    std::thread folderEntry;
    RunAfterFirstPaint(login->GetHWND(), [&folderEntry] {
        uiqt::ReleasePrefetches();
        folderEntry = std::thread([] {
            NameThisThread("folder-entry");
            registerBackupContextMenu();
            logStep("UPDATE REGISTER DONE...");
        });
    });

    logStep("QUILLMERE START SUCCESS...");
    CPaintManagerUI::MessageLoop();
    // The tray icon goes while the windows and the window system still
    // exist (one left to the application's end would take the process down
    // on its way out).
    if (MainWindow* main = MainWindow::existingInstance()) main->setTrayIcon(0, L"", false);
    RemoveAllTrayIcons();
    clearBackupFolderMarks();

    // A restart must find the lock free; then no worker may outlive main.
    server.close();
    // The engine's stop also stops the tunnel.
    if (!stopShellWorkers([] { return ProcessHelper::getInstance().stop(std::chrono::seconds(20)); })) {
        logStep("QUILLMERE WORKERS DID NOT STOP...");
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // The player's threads and the relay's, then the picture decoder's:
    // none of them waits on the message loop, which has ended.
    VideoPlayer::endPlayback();
    uiqt::EndPrefetches();
    // Started once the login window was painted, which events handled up
    // to here may still have done.
    if (folderEntry.joinable()) folderEntry.join();
    if (dispatcher.restartRequested.load() == 1) {
        restartApplication();
        logStep("QUILLMERE RESTART...");
    }
    logStep("QUILLMERE NORMAL EXIT...");
    countThreadsAtExit(WideToUtf8(GetLogFilePath()));
    return 0;
}
