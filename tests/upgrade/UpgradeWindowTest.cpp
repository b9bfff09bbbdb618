// The upgrade window against the simulated cloud: an offered version shows
// its notes; 立即更新 downloads the installer, has it verified and started
// (a script standing in for the installer records that it ran) and quits
// only then; every refusal shows its message and leaves the button ready.
// QM_SHOT_DPI=192 takes the pictures at DPI index 4.
#include "dispatch/ShellTestSupport.h"

#include "ProcessSim.h"
#include "engine/InstallerStart.h"
#include "support/ResultSinks.h"
#include "results/TaskIds.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"
#include "setting/SettingWindow.h"
#include "support/InkBounds.h"
#include "support/PollUntil.h"
#include "support/ScreenshotDir.h"
#include "support/ShownPictures.h"
#include "support/ShownTexts.h"
#include "support/TestPublisher.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonMessageBox.h"
#include "upgrade/UpgradeResults.h"
#include "upgrade/UpgradeWindow.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

std::mutex g_lock;
std::vector<std::wstring> g_boxes;
int g_quits = 0;

void recordBox(const std::wstring& text, const std::wstring& caption)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_boxes.push_back(text + L"|" + caption);
}
void recordQuit() { ++g_quits; }

// The window's own message box, kept before the tests replace it.
void (*const g_realBox)(const std::wstring&, const std::wstring&) = UpgradeWindow::messageBox;

// What a shown box looked like; taken from inside the box's own wait.
struct BoxLook {
    bool seen = false;
    std::wstring title, text, button;
    RECT box{}, owner{}, textBox{};
    int textWidth = 0, room = 0;
};

// Looks at the next box once it is laid out, saves its picture, then
// presses its 确定.
void closeNextBox(BoxLook& look, HWND owner, const std::string& shot)
{
    auto* timer = new QTimer();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, &look, owner, shot] {
        CommonMessageBox* box = CommonMessageBox::current();
        if (!box || !IsWindowVisible(box->GetHWND()) || box->messageText->GetPos().right <= 0) return;
        look.seen = true;
        look.title = box->titleLabel->GetText();
        look.text = box->messageText->GetText();
        look.button = box->okButton->label->GetText();
        GetWindowRect(box->GetHWND(), &look.box);
        GetWindowRect(owner, &look.owner);
        look.textWidth = box->measureTextWidth(box->messageText);
        const RECT pos = box->messageText->GetPos();
        look.room = pos.right - pos.left;
        look.textBox = pos;
        if (!shot.empty()) SaveWindowImage(box->GetHWND(), shot);
        timer->stop();
        timer->deleteLater();
        CommonMessageBox::onOk(box->okButton);
    });
    timer->start();
}

// Centred over the owner, as far as the screen lets it.
void expectCentredOver(const BoxLook& look)
{
    ASSERT_TRUE(look.seen);
    RECT screen{};
    GetWindowRect(GetDesktopWindow(), &screen);
    auto expected = [](long ownerFrom, long ownerTo, long size, long screenFrom, long screenTo) {
        const long centred = (ownerFrom + ownerTo) / 2 - size / 2;
        return std::max(screenFrom, std::min(centred, screenTo - size));
    };
    const long w = look.box.right - look.box.left, h = look.box.bottom - look.box.top;
    EXPECT_LE(std::abs(look.box.left - expected(look.owner.left, look.owner.right, w, screen.left, screen.right)), 2);
    EXPECT_LE(std::abs(look.box.top - expected(look.owner.top, look.owner.bottom, h, screen.top, screen.bottom)), 2);
    // Over the owner, not in a corner of the screen.
    EXPECT_GT(look.box.right, look.owner.left);
    EXPECT_LT(look.box.left, look.owner.right);
    EXPECT_LE(look.textWidth, look.room);  // the whole text fits its row
    EXPECT_EQ(look.button, L"确定");
}

std::string g_folder;
std::string testFolder() { return g_folder; }

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The upgrade results reach the real dispatcher; the rest the recorder.
void route(int taskId, TaskPayload& payload)
{
    if (taskId == TASK_NEW_VERSION_RESULT || taskId == TASK_INSTALLER_DOWNLOADED ||
        taskId == TASK_INSTALLER_DOWNLOAD_FAILED)
        return ProcessUIHelper::getInstance().deliver(taskId, payload);
    simtest::Delivery d;
    d.taskId = taskId;
    simtest::recorder().add(d);
}

class UpgradeWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        shelltest::App();
        const char* dpi = std::getenv("QM_SHOT_DPI");
        const int value = dpi ? std::atoi(dpi) : 96;
        SetScreenDpiOverride(value, value);
    }
    void SetUp() override
    {
        ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
        qmtest::AttachResultsForProcess(&route);
        ASSERT_TRUE(simtest::login());
        g_folder = simtest::homeDir() + "/temp/QuillMere";
        std::filesystem::create_directories(simtest::homeDir() + "/temp");
        UpgradeWindow::messageBox = &recordBox;
        UpgradeWindow::quitProgram = &recordQuit;
        UpgradeWindow::installerFolder = &testFolder;
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_boxes.clear();
        }
        g_quits = 0;
        pem = simtest::homeDir() + "/publisher.pem";
        publisher = std::make_unique<TestPublisher>(pem);
        SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, pem);
        marker = simtest::homeDir() + "/installer-ran";
        std::remove(marker.c_str());
        window = UpgradeWindow::getInstance();
        window->resetUpdateButton();
    }
    void TearDown() override
    {
        ProcessHelper& ph = ProcessHelper::getInstance();
        EXPECT_TRUE(stopShellWorkers([&] { return ph.stop(std::chrono::seconds(60)); }, 90000));
        SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, "");
        simtest::world().cloud.clearFaults();
        ShowWindow(window->GetHWND(), SW_HIDE);
    }
    std::vector<std::wstring> boxes()
    {
        std::lock_guard<std::mutex> g(g_lock);
        return g_boxes;
    }
    bool buttonReady() const
    {
        return window->updateButton->IsEnabled() && std::wstring(window->updateButton->label->GetText()) == L"立即更新";
    }
    // The cloud offers `file` as the newer version's installer; the check
    // runs as the settings window asks it.
    void offer(const std::string& url, const std::string& notes)
    {
        Json::Value data(Json::objectValue);
        data["versionCode"] = GetVersionCode() + 1;
        data["minVersionCode"] = 0;
        data["maxVersionCode"] = GetVersionCode();
        data["dlUrl"] = url;
        data["upgradeContent"] = notes;
        simtest::world().cloud.setUpgradeData(data);
        UpgradeWindow::downloadUrl.clear();
        ProcessHelper::getInstance().postTask(TASK_CHECK_NEW_VERSION, new VersionCheckJob{GetVersionCode(), 1});
        ASSERT_TRUE(shelltest::WaitFor([&] { return UpgradeWindow::downloadUrl == Utf8ToWide(url); }, 60000));
        ASSERT_TRUE(IsWindowVisible(window->GetHWND()));
    }
    std::string script() const { return "#!/bin/sh\necho ran > '" + marker + "'\n"; }

    std::string pem;
    std::string marker;
    std::unique_ptr<TestPublisher> publisher;
    UpgradeWindow* window = nullptr;
};

TEST_F(UpgradeWindowTest, AnOfferedVersionShowsItsNotesAndTheButtonReady)
{
    const std::string notes = "1. 新的传输列表，可以按设备查看\n2. Faster uploads of large folders\n3. 修复了若干问题";
    offer(simtest::world().cloud.fileUrl("QuillMere-setup.bin"), notes);
    EXPECT_EQ(std::wstring(window->notesEdit->GetText()), Utf8ToWide(notes));
    EXPECT_FALSE(window->notesEdit->IsEnabled());
    EXPECT_TRUE(buttonReady());
    EXPECT_EQ(std::wstring(window->titleLabel->GetText()), L"检查更新");
    RECT rc{};
    GetWindowRect(window->GetHWND(), &rc);
    const int widths[] = {580, 750, 900, 1050, 1200, 1350, 1500, 1650, 1800};
    EXPECT_EQ(rc.right - rc.left, widths[window->dpiIndex - 1]);
    // Nothing was asked of the user.
    EXPECT_TRUE(boxes().empty());
    const std::string png = ScreenshotDir("upgrade") + "/upgrade_dpi" + std::to_string(window->dpiIndex) + ".png";
    EXPECT_TRUE(SaveWindowImage(window->GetHWND(), png));
    qmtest::expectPicturesShown(window->GetPaintManager(), png);
}

TEST_F(UpgradeWindowTest, UpdateStartsTheSignedInstallerAndQuitsOnlyThen)
{
    qmsim::SimCloud& cloud = simtest::world().cloud;
    cloud.addFile("files/setup-good.sh", script());
    cloud.addFile("files/setup-good.sh.sig", publisher->sign(script()));
    offer(cloud.fileUrl("setup-good.sh") + "?channel=pc#notes", "新版本");
    UpgradeWindow::onUpdateClick(window->updateButton);
    EXPECT_FALSE(window->updateButton->IsEnabled());
    ASSERT_TRUE(shelltest::WaitFor([] { return g_quits == 1; }, 60000));
    EXPECT_TRUE(shelltest::WaitFor([&] { return readFile(marker) == "ran\n"; }, 60000));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(readFile(g_folder + "/setup-good.sh"), script());
    struct stat st;
    ASSERT_EQ(stat(g_folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // Offered again: the installer there is verified and started without a
    // second download.
    std::remove(marker.c_str());
    window->resetUpdateButton();
    const std::size_t downloads = cloud.records("files/setup-good.sh").size();
    UpgradeWindow::onUpdateClick(window->updateButton);
    ASSERT_TRUE(shelltest::WaitFor([] { return g_quits == 2; }, 60000));
    EXPECT_TRUE(shelltest::WaitFor([&] { return readFile(marker) == "ran\n"; }, 60000));
    EXPECT_EQ(cloud.records("files/setup-good.sh").size(), downloads);
}

// The button the first click disabled takes no second click while the
// download runs (no second download, no check of the half-written file,
// no refusal) and is drawn disabled, not hovered; the one download then
// starts the installer.
TEST_F(UpgradeWindowTest, TheDisabledButtonTakesNoSecondClickWhileTheDownloadRuns)
{
    qmsim::SimCloud& cloud = simtest::world().cloud;
    cloud.addFile("files/setup-slow.sh", script());
    cloud.addFile("files/setup-slow.sh.sig", publisher->sign(script()));
    cloud.setFault("files/setup-slow.sh", {qmsim::FaultKind::Slow, 0, 3000, 1});
    offer(cloud.fileUrl("setup-slow.sh"), "新版本");
    const HWND hwnd = window->GetHWND();
    const RECT r = window->updateButton->GetPos();
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    auto click = [&] {
        SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
    };
    click();
    ASSERT_TRUE(shelltest::WaitFor([&] { return cloud.records("files/setup-slow.sh").size() == 1; }, 60000));
    EXPECT_EQ(std::wstring(window->updateButton->label->GetText()), L"正在下载...");
    // The pointer rests on the button: still the disabled look.
    EXPECT_EQ(window->updateButton->GetBkColor(), 0xFFEFEFEFu);
    click();
    EXPECT_EQ(std::wstring(window->updateButton->label->GetText()), L"正在下载...");
    EXPECT_FALSE(window->updateButton->IsEnabled());
    EXPECT_EQ(window->updateButton->GetBkColor(), 0xFFEFEFEFu);
    EXPECT_TRUE(boxes().empty());
    const std::string shot = ScreenshotDir("upgrade") + "/downloading_dpi" + std::to_string(window->dpiIndex) + ".png";
    ASSERT_TRUE(SaveWindowImage(hwnd, shot));
    EXPECT_GT(qmtest::expectTextsShown(window->GetPaintManager(), shot), 0);
    ASSERT_TRUE(shelltest::WaitFor([] { return g_quits == 1; }, 60000));
    EXPECT_TRUE(shelltest::WaitFor([&] { return readFile(marker) == "ran\n"; }, 60000));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(cloud.records("files/setup-slow.sh").size(), 1u);
}

TEST_F(UpgradeWindowTest, EveryRefusalShowsItsCodeAndLeavesTheButtonReady)
{
    qmsim::SimCloud& cloud = simtest::world().cloud;
    const std::string bytes = script();
    const std::string sig = publisher->sign(bytes);
    cloud.addFile("files/unsigned.sh", bytes);
    cloud.addFile("files/forged.sh", bytes + "echo more\n");
    cloud.addFile("files/forged.sh.sig", sig);
    cloud.addFile("files/cut.sh", bytes + std::string(4000, '#'));
    cloud.addFile("files/cut.sh.sig", publisher->sign(bytes + std::string(4000, '#')));
    cloud.setFault("files/cut.sh", {qmsim::FaultKind::Truncate});
    const std::string noRun = "neither a script nor a program";
    cloud.addFile("files/norun.bin", noRun);
    cloud.addFile("files/norun.bin.sig", publisher->sign(noRun));
    const std::string base = cloud.fileUrl("x");
    const std::string dir = base.substr(0, base.size() - 1);
    struct Case {
        const char* what;
        std::string url;
        const wchar_t* box;
    };
    const Case cases[] = {
        {"unsigned", dir + "unsigned.sh", L"安装包校验失败，未启动安装! [code: 4002]|提示"},
        {"badly signed", dir + "forged.sh", L"安装包校验失败，未启动安装! [code: 4002]|提示"},
        {"cut-off download", dir + "cut.sh", L"下载安装包失败! [code: 4002]|提示"},
        {"start failure", dir + "norun.bin", L"下载安装包失败! [code: 4002]|提示"},
        {"name with a colon", dir + "a:b.sh", L"下载安装包失败! [code: 4001]|提示"},
        {"name climbing up", dir + "..%2F..%2Fevil.sh", L"下载安装包失败! [code: 4001]|提示"},
        {"no name", dir, L"下载安装包失败! [code: 4001]|提示"},
        {"plain http elsewhere", "http://dl.example.com/setup.sh", L"下载安装包失败! [code: 4001]|提示"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_boxes.clear();
        }
        offer(c.url, c.what);
        UpgradeWindow::onUpdateClick(window->updateButton);
        ASSERT_TRUE(shelltest::WaitFor([&] { return !boxes().empty(); }, 60000));
        EXPECT_EQ(boxes(), std::vector<std::wstring>{c.box});
        EXPECT_TRUE(buttonReady());
        EXPECT_EQ(g_quits, 0);
        EXPECT_FALSE(exists(marker));
    }
    // Nothing refused stays to be started later, and nothing was written
    // outside the folder.
    EXPECT_FALSE(exists(g_folder + "/unsigned.sh"));
    EXPECT_FALSE(exists(g_folder + "/forged.sh"));
    EXPECT_FALSE(exists(g_folder + "/cut.sh"));
    EXPECT_FALSE(exists(simtest::homeDir() + "/evil.sh"));

    // Without the publisher's key no installer is taken, nor fetched.
    cloud.addFile("files/keyless.sh", bytes);
    cloud.addFile("files/keyless.sh.sig", sig);
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, "");
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_boxes.clear();
    }
    offer(dir + "keyless.sh", "no key");
    UpgradeWindow::onUpdateClick(window->updateButton);
    ASSERT_TRUE(shelltest::WaitFor([&] { return !boxes().empty(); }, 60000));
    EXPECT_EQ(boxes(), std::vector<std::wstring>{L"安装包校验失败，未启动安装! [code: 4002]|提示"});
    EXPECT_TRUE(buttonReady());
    EXPECT_TRUE(cloud.records("files/keyless.sh").empty());
    EXPECT_FALSE(exists(g_folder + "/keyless.sh"));
}

// A publisher key file that is not safe to use, for its place or its mode,
// is refused with a box that says so and names the part at fault, not as a
// tampered installer; the check runs on the engine's worker, also for an
// installer downloaded earlier (a FIFO as the key file never holds the
// window: should the click wait on it, a writer comes to free it and the
// case fails).
TEST_F(UpgradeWindowTest, AKeyFileNotSafeToUseSaysSoAndWhich)
{
    qmsim::SimCloud& cloud = simtest::world().cloud;
    cloud.addFile("files/setup-keyed.sh", script());
    cloud.addFile("files/setup-keyed.sh.sig", publisher->sign(script()));
    const std::string keys = simtest::homeDir() + "/unsafe-keys";
    std::filesystem::create_directories(keys);
    ::chmod(keys.c_str(), 0700);
    const std::string shared = simtest::homeDir() + "/shared-keys";
    std::filesystem::create_directories(shared);
    ::chmod(shared.c_str(), 0777);
    const std::string fifo = keys + "/fifo.pem";
    ::mkfifo(fifo.c_str(), 0600);
    const std::string writable = keys + "/writable.pem";
    std::filesystem::copy_file(pem, writable, std::filesystem::copy_options::overwrite_existing);
    ::chmod(writable.c_str(), 0666);
    ::symlink(pem.c_str(), (shared + "/publisher.pem").c_str());
    const std::wstring head = L"发布者公钥文件不安全，未启动安装! [code: 4002]\n";
    struct Case {
        const char* what;
        std::string key;
        bool downloaded;  // an installer is there already
        std::wstring box;
    };
    const Case cases[] = {
        {"a key anyone may write", writable, false, head + L"其他用户可以修改：" + Utf8ToWide(writable)},
        {"a link in a folder anyone may write", shared + "/publisher.pem", false,
         head + L"其他用户可以修改：" + Utf8ToWide(shared)},
        {"a FIFO", fifo, false, head + L"不是普通文件：" + Utf8ToWide(fifo)},
        {"a FIFO, the installer downloaded already", fifo, true, head + L"不是普通文件：" + Utf8ToWide(fifo)},
        {"a link in a folder anyone may write, the installer downloaded already", shared + "/publisher.pem", true,
         head + L"其他用户可以修改：" + Utf8ToWide(shared)},
    };
    offer(cloud.fileUrl("setup-keyed.sh"), "keyed");
    ASSERT_TRUE(PrepareInstallerFolder(g_folder));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_boxes.clear();
        }
        std::remove(marker.c_str());
        const std::string installer = g_folder + "/setup-keyed.sh";
        std::remove(installer.c_str());
        std::remove((installer + ".sig").c_str());
        if (c.downloaded) {
            std::ofstream(installer, std::ios::binary) << script();
            std::ofstream(installer + ".sig", std::ios::binary) << publisher->sign(script());
        }
        SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, c.key);
        window->resetUpdateButton();
        std::atomic<bool> returned{false}, freed{false};
        std::thread guard([&] {
            if (qmtest::pollUntil([&] { return returned.load(); }, std::chrono::seconds(30),
                                  std::chrono::milliseconds(10)))
                return;
            freed = true;
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        });
        UpgradeWindow::onUpdateClick(window->updateButton);
        returned = true;
        guard.join();
        EXPECT_FALSE(freed.load()) << "the click waited on the key file";
        ASSERT_TRUE(shelltest::WaitFor([&] { return !boxes().empty(); }, 60000));
        EXPECT_EQ(boxes(), std::vector<std::wstring>{c.box + L"|提示"});
        EXPECT_TRUE(buttonReady());
        EXPECT_EQ(g_quits, 0);
        EXPECT_FALSE(exists(marker));
        // An installer that may well be sound stays for a later try.
        EXPECT_EQ(exists(installer), c.downloaded);
    }
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, pem);
}

// A file under the installer's name that does not verify (what a download
// cut short by the client's end left, say) is removed and fetched again;
// the fresh one is verified and started.
TEST_F(UpgradeWindowTest, AnInstallerThatDoesNotVerifyIsFetchedAgain)
{
    qmsim::SimCloud& cloud = simtest::world().cloud;
    cloud.addFile("files/setup-again.sh", script());
    cloud.addFile("files/setup-again.sh.sig", publisher->sign(script()));
    offer(cloud.fileUrl("setup-again.sh"), "again");
    ASSERT_TRUE(PrepareInstallerFolder(g_folder));
    for (const bool withSignature : {false, true}) {
        SCOPED_TRACE(withSignature ? "cut short beside a signature" : "cut short, no signature");
        std::ofstream(g_folder + "/setup-again.sh", std::ios::binary | std::ios::trunc) << script().substr(0, 12);
        if (withSignature) std::ofstream(g_folder + "/setup-again.sh.sig", std::ios::binary) << publisher->sign(script());
        std::remove(marker.c_str());
        g_quits = 0;
        window->resetUpdateButton();
        const std::size_t downloads = cloud.records("files/setup-again.sh").size();
        UpgradeWindow::onUpdateClick(window->updateButton);
        ASSERT_TRUE(shelltest::WaitFor([] { return g_quits == 1; }, 60000)) << boxes().size();
        EXPECT_TRUE(shelltest::WaitFor([&] { return readFile(marker) == "ran\n"; }, 60000));
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(cloud.records("files/setup-again.sh").size(), downloads + 1);
        EXPECT_EQ(readFile(g_folder + "/setup-again.sh"), script());
    }
}

// Every message is the control library's box, centred over the window that
// asked: the answer of 设置 → 检查更新 over the settings window, a refused
// installer over the upgrade window.
TEST_F(UpgradeWindowTest, MessagesAreTheClientsBoxCentredOverTheWindowThatAsked)
{
    const std::string dpi = std::to_string(window->dpiIndex);
    SettingWindow* settings = SettingWindow::getInstance();
    settings->showAndActivate();
    ASSERT_TRUE(shelltest::WaitFor([&] { return GetForegroundWindow() == settings->GetHWND(); }, 20000));
    simtest::world().cloud.setUpgradeData(Json::Value());  // nothing newer
    BoxLook latest;
    closeNextBox(latest, settings->GetHWND(), ScreenshotDir("upgrade") + "/latest_box_dpi" + dpi + ".png");
    SettingWindow::checkForUpdate(nullptr);
    ASSERT_TRUE(shelltest::WaitFor([&] { return latest.seen && !CommonMessageBox::current(); }, 60000));
    EXPECT_EQ(latest.title, L"提示");
    EXPECT_EQ(latest.text, L"当前已是最新版本!");
    expectCentredOver(latest);
    ShowWindow(settings->GetHWND(), SW_HIDE);

    UpgradeWindow::messageBox = g_realBox;
    offer("http://dl.example.com/setup.sh", "plain http");
    BoxLook refused;
    closeNextBox(refused, window->GetHWND(), ScreenshotDir("upgrade") + "/refused_box_dpi" + dpi + ".png");
    UpgradeWindow::onUpdateClick(window->updateButton);
    EXPECT_TRUE(refused.seen);  // the click returns once the box was closed
    EXPECT_EQ(refused.text, L"下载安装包失败! [code: 4001]");
    expectCentredOver(refused);
    EXPECT_TRUE(buttonReady());

    // A key file not safe to use says so, and which part, in the same box:
    // the lines fit the box.
    BoxLook unsafeKey;
    closeNextBox(unsafeKey, window->GetHWND(), ScreenshotDir("upgrade") + "/unsafe_key_box_dpi" + dpi + ".png");
    const std::string where = simtest::homeDir() + "/shared-keys";
    window->keyRefused(PublisherKeyRefusalText(FileTrust::OthersMayWrite, where));
    EXPECT_TRUE(unsafeKey.seen);
    EXPECT_EQ(unsafeKey.text, L"发布者公钥文件不安全，未启动安装! [code: 4002]\n其他用户可以修改：" + Utf8ToWide(where));
    EXPECT_EQ(unsafeKey.title, L"提示");
    EXPECT_TRUE(buttonReady());
    {
        const QImage shot(QString::fromStdString(ScreenshotDir("upgrade") + "/unsafe_key_box_dpi" + dpi + ".png"));
        ASSERT_FALSE(shot.isNull());
        const RECT text = unsafeKey.textBox;
        const QRgb ground = shot.pixel(text.left, text.top);
        const InkBounds ink = inkBounds(shot, text.left, text.top, text.right, text.bottom, ground, 20);
        ASSERT_FALSE(ink.empty());
        // Two lines or more, none cut at the text box's edges.
        EXPECT_GT(ink.bottom - ink.top, (text.bottom - text.top) / 5);
        EXPECT_GT(ink.top, text.top);
        EXPECT_LT(ink.bottom, text.bottom - 1);
        EXPECT_GT(ink.left, text.left);
        EXPECT_LT(ink.right, text.right - 1);
    }

    // An installer that did not verify says so, whole, in the same box.
    BoxLook notVerified;
    closeNextBox(notVerified, window->GetHWND(), ScreenshotDir("upgrade") + "/not_verified_box_dpi" + dpi + ".png");
    window->installerRefused();
    EXPECT_TRUE(notVerified.seen);
    EXPECT_EQ(notVerified.text, L"安装包校验失败，未启动安装! [code: 4002]");
    expectCentredOver(notVerified);
    EXPECT_TRUE(buttonReady());
}

}  // namespace
