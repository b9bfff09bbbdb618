// The real client on a real X server, driven as a person would: real key
// presses and mouse clicks through the X server, against quillmere-sim.
// Each run signs in, waits for both devices on the home page, visits the
// hardware device's lists in the transfer list, opens the hardware device
// and a space on it, uploads a file through the pick dialog and follows it to
// the transfer list's finished list, opens and closes a file's details
// window, downloads a file into a folder chosen in the client's folder
// picker (opened in the user's Downloads folder) and makes a new folder there from the file and
// folder menu, goes back home, opens and closes the device details, backup
// tasks and remote-desktop windows from the cards' menus, closes the main
// window with its close button and Alt+F4 (no tray there) and brings it back,
// and quits from the user menu; the process must end by itself with status 0 and leave nothing
// behind.
// Presses on edits, buttons and lists must never drag a window.
// Screenshots of the login window, the home page, the opened device, the
// opened space, the pick dialog, the details window, the download folder
// picker, the new folder, the transfer list and the device windows are saved
// at DPI index 1 and 4 (96 and 192 dots per inch).
#include "e2e/DetailsRoad.h"
#include "e2e/DeviceWindowsRoad.h"
#include "e2e/E2eSession.h"
#include "e2e/FolderPickerRoad.h"
#include "e2e/MainWindowCloseRoad.h"
#include "e2e/PasteRoad.h"
#include "e2e/TransferListRoad.h"
#include "e2e/UploadRoad.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

#include <poll.h>

namespace {

using namespace e2e;

const char* const kPcId = "vkp000000000001";

class EndToEndTest : public ::testing::TestWithParam<int> {
protected:
    EndToEndTest() : world(GetParam()) {}
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(world.open(error)) << error;
    }
    void TearDown() override { world.close(HasFailure()); }

    Screen screen() const { return world.screen(); }
    std::optional<Rect> waitFor(const std::function<std::optional<QJsonObject>(const Screen&)>& find, int limitMs = 60000)
    {
        return world.waitFor(find, limitMs);
    }
    std::optional<Rect> windowRect(const QString& title) const { return world.windowRect(title); }
    bool click(const Rect& r, int count = 1) { return world.click(r, count); }
    bool type(const std::string& text) { return world.type(text); }
    // Presses on each control of `title` matching `names` and checks the
    // window stayed where it was.
    void expectPressesDoNotDrag(const QString& title, const std::vector<std::function<std::optional<QJsonObject>(const Screen&)>>& finds)
    {
        for (const auto& find : finds) {
            std::optional<Rect> before = windowRect(title);
            std::optional<Rect> control = waitFor(find, 20000);
            ASSERT_TRUE(before && control) << title.toStdString();
            ASSERT_TRUE(world.pressAndPull(*control));
            // Let a drag, if one started, reach the probe before judging.
            WaitUntil([&] { return windowRect(title) != before; }, 1500);
            EXPECT_EQ(windowRect(title), before) << "a press at " << *control << " moved " << title.toStdString();
        }
    }

    void shot(const std::string& what, const QString& title)
    {
        const std::string png = ScreenshotDir("e2e") + "/" + what + "_dpi" + std::to_string(GetParam() == 96 ? 1 : 4) + ".png";
        EXPECT_TRUE(world.shot(png, title)) << ReadText(world.root / "logs" / "import.log");
    }

    std::function<void(const std::string&, const QString&)> shooter()
    {
        return [this](const std::string& what, const QString& title) { shot(what, title); };
    }

    World world;
};

auto Named(const QString& title, const char* name)
{
    return [title, name](const Screen& s) { return s.named(title, QString::fromUtf8(name)); };
}
auto Texted(const QString& title, const char* text)
{
    return [title, text](const Screen& s) { return s.texted(title, QString::fromUtf8(text)); };
}
auto OnlineCard(const char* id)
{
    return [id](const Screen& s) { return e2e::OnlineCard(s, kMainTitle, id); };
}

TEST_P(EndToEndTest, SignInOpenTheHardwareDeviceGoBackAndQuitFromTheUserMenu)
{
    fs::create_directories(world.root / "user" / "Downloads");
    ASSERT_TRUE(world.startClient());

    // The login window, typed into with real keys.
    std::optional<Rect> mobile = waitFor(Named(kLoginTitle, "mobile"));
    ASSERT_TRUE(mobile) << "no login window";
    expectPressesDoNotDrag(kLoginTitle, {Named(kLoginTitle, "mobile"), Named(kLoginTitle, "password"),
                                         Named(kLoginTitle, "login")});
    EXPECT_FALSE(screen().control(kLoginTitle, [](const QJsonObject& c) { return c["text"].toString().contains("错误"); }))
        << "a press pulled off the login button signed in";
    mobile = waitFor(Named(kLoginTitle, "mobile"));
    ASSERT_TRUE(mobile);
    ASSERT_TRUE(click(*mobile));
    ASSERT_TRUE(world.waitActive(kLoginTitle)) << "the login window does not hold the keyboard";
    ASSERT_TRUE(type(kMobile));
    std::optional<Rect> password = waitFor(Named(kLoginTitle, "password"));
    ASSERT_TRUE(password);
    ASSERT_TRUE(click(*password));
    ASSERT_TRUE(type(kPassword));
    // The number shows; the password never reaches the probe.
    EXPECT_TRUE(waitFor(
        [](const Screen& s) {
            return s.control(kLoginTitle, [](const QJsonObject& c) { return c["text"].toString() == QString::fromUtf8(kMobile); });
        },
        20000));
    EXPECT_EQ(ReadText(world.probe).find(kPassword), std::string::npos);
    shot("login", kLoginTitle);
    std::optional<Rect> loginButton = waitFor(Named(kLoginTitle, "login"));
    ASSERT_TRUE(loginButton);
    ASSERT_TRUE(click(*loginButton));

    // The home page with both devices online.
    ASSERT_TRUE(waitFor(OnlineCard(kHardwareId), 120000)) << "the hardware device's card did not come online";
    ASSERT_TRUE(waitFor(OnlineCard(kPcId), 120000)) << "the PC device's card did not come online";
    EXPECT_FALSE(screen().window(kLoginTitle)) << "the login window is still shown";
    expectPressesDoNotDrag(kMainTitle, {Named(kMainTitle, "userBadge"), OnlineCard(kHardwareId),
                                        Texted(kMainTitle, "我的设备")});
    shot("home", kMainTitle);

    // The transfer list before anything was transferred: every list of the
    // device is empty (the download below fills the finished list).
    VisitTransferList(world, kMainTitle, kHardwareId, [&](const std::string& what, const QString& title) { shot(what, title); });
    if (HasFatalFailure()) return;

    // Open the hardware device from its card: the navigator's breadcrumb
    // names it; back leads home again, where the breadcrumb is empty.
    auto inBreadcrumb = [](const char* text) {
        return [text](const Screen& s) -> std::optional<QJsonObject> {
            std::optional<QJsonObject> back = s.named(kMainTitle, QStringLiteral("back"));
            if (!back) return std::nullopt;
            const Rect bar = RectOf((*back)["rect"]);
            return s.control(kMainTitle, [&](const QJsonObject& c) {
                const Rect r = RectOf(c["rect"]);
                return c["text"].toString() == QString::fromUtf8(text) && r.x > bar.x && r.cy() > bar.y &&
                       r.cy() < bar.y + bar.h;
            });
        };
    };
    const char* const boxName = "QuillMere Box";
    std::optional<Rect> card = waitFor(OnlineCard(kHardwareId));
    ASSERT_TRUE(card);
    EXPECT_FALSE(inBreadcrumb(boxName)(screen()));
    ASSERT_TRUE(click(*card, 2));
    ASSERT_TRUE(waitFor(inBreadcrumb(boxName))) << "the device did not open";
    // The device's root lists its two spaces; the private one holds the
    // simulator's sample folder and file.
    const char* const privateSpace = "私人空间";
    std::optional<Rect> space = waitFor(Texted(kMainTitle, privateSpace), 60000);
    ASSERT_TRUE(space) << "the device's root was not listed";
    EXPECT_FALSE(screen().texted(kMainTitle, QStringLiteral("重新加载"))) << "the root listing failed";
    shot("device", kMainTitle);
    ASSERT_TRUE(click(*space, 2));
    ASSERT_TRUE(waitFor(inBreadcrumb(privateSpace), 60000)) << "the space did not open";
    EXPECT_TRUE(waitFor(Texted(kMainTitle, "照片"), 60000)) << "the space's folder is not listed";
    EXPECT_TRUE(waitFor(Texted(kMainTitle, "说明.txt"), 60000)) << "the space's file is not listed";
    shot("folder", kMainTitle);
    ASSERT_NO_FATAL_FAILURE(UploadThroughThePickDialog(world, kMainTitle, kHardwareId, "照片", "1", shooter()));
    ASSERT_NO_FATAL_FAILURE(CopyIntoFolderAndSeeIt(world, kMainTitle, "说明.txt", "照片", "海边.txt", shooter()));
    ASSERT_NO_FATAL_FAILURE(ShowAndCloseFileDetails(world, kMainTitle, "说明.txt", "39.00Bytes", shooter()));

    // Right click the file, 下载 into a folder chosen in the client's folder
    // picker (opened in the user's Downloads folder): the file's bytes arrive
    // there.
    std::optional<Rect> file = waitFor(Texted(kMainTitle, "说明.txt"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(world.rightClickIn(kMainTitle, *file));
    ASSERT_TRUE(world.clickMenuRow("下载")) << "no menu on the file, or 下载 did not take the click";
    const fs::path downloads = world.root / "downloads";
    fs::create_directories(downloads);
    ASSERT_NO_FATAL_FAILURE(ChooseFolderInPicker(world, QStringLiteral("选取下载的目的路径"), downloads,
                                                 world.root / "user" / "Downloads",
                                                 [&](const QString& title) { shot("download_picker", title); }))
        << ReadText(world.root / "logs" / "xdotool.log");
    const fs::path fetched = downloads / "说明.txt";
    EXPECT_TRUE(WaitUntil([&] { return ReadText(fetched) == "files of the simulated hardware device\n"; }, 60000))
        << "downloaded: '" << ReadText(fetched) << "'";

    // Right click the free space of the folder pane below the folder, 新建目录:
    // the device lists the new folder.
    std::optional<Rect> folder = waitFor(Texted(kMainTitle, "照片"));
    ASSERT_TRUE(folder);
    Rect below = *folder;
    below.y += 3 * folder->h + 120;
    ASSERT_TRUE(world.rightClickIn(kMainTitle, below));
    ASSERT_TRUE(world.clickMenuRow("新建目录")) << "no menu on the free space, or 新建目录 did not take the click";
    EXPECT_TRUE(waitFor(Texted(kMainTitle, "新建文件夹"), 60000)) << "the new folder is not listed";
    shot("new_folder", kMainTitle);

    // Back to the device's root, then home.
    std::optional<Rect> back = waitFor(Named(kMainTitle, "back"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(click(*back));
    EXPECT_TRUE(WaitUntil([&] { return !inBreadcrumb(privateSpace)(screen()) && inBreadcrumb(boxName)(screen()); }, 30000))
        << "back did not return to the device's root";
    back = waitFor(Named(kMainTitle, "back"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(click(*back));
    EXPECT_TRUE(WaitUntil([&] { return !inBreadcrumb(boxName)(screen()); }, 30000)) << "back did not return home";
    ASSERT_TRUE(waitFor(OnlineCard(kHardwareId)));

    // The device windows from the cards' menus.
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseDeviceWindow(world, kMainTitle, kHardwareId, "设备详细信息", kDeviceDetailsTitle,
                                                     {"制造商 :", "QuillMere Labs", "02:00:00:00:00:01", "局域网直连"},
                                                     "device_details", shooter()));
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseDeviceWindow(world, kMainTitle, kHardwareId, "自动备份设置", kBackupTasksTitle,
                                                     {"已备份目录(0)", "添加自动备份"}, "backup_tasks", shooter()));
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseDeviceWindow(world, kMainTitle, kPcId, "远程桌面", kRemoteDesktopTitle,
                                                     {"局域网直连", "局域网远程地址:", "开启远程"}, "remote_desktop",
                                                     shooter()));

    ASSERT_NO_FATAL_FAILURE(CloseTheMainWindowWithoutATray(world, kMainTitle));

    // Quit from the user menu.
    std::optional<Rect> badge = waitFor(Named(kMainTitle, "userBadge"));
    ASSERT_TRUE(badge);
    ASSERT_TRUE(click(*badge));
    std::optional<Rect> quit = waitFor([](const Screen& s) -> std::optional<QJsonObject> {
        for (const QJsonValue& w : s.windows) {
            std::optional<QJsonObject> row = s.texted(w.toObject()["title"].toString(), QStringLiteral("退出"));
            if (row) return row;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(quit) << "no user menu";
    ASSERT_TRUE(click(*quit));
    std::optional<int> status = world.client.waitExit(90000);
    ASSERT_TRUE(status) << "the client did not end after quit";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
    // Every thread it started was joined.
    EXPECT_EQ(world.threadsLeftAtExit(), "THREADS LEFT AT EXIT: 0");

    // Nothing left behind: no instance socket, no crash report, no file
    // outside the folders the client was given.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(world.root / "run"))
        if (entry.is_socket()) left.push_back(entry.path().string());
    for (const auto& entry : fs::recursive_directory_iterator(world.root / "home"))
        if (entry.path().extension() == ".dmp" || entry.path().extension() == ".tmp") left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

INSTANTIATE_TEST_SUITE_P(Dpi, EndToEndTest, ::testing::Values(96, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return "index" + std::to_string(info.param == 96 ? 1 : 4); });

}  // namespace
