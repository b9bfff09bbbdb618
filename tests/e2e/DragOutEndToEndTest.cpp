// Dragging device items out of the real client onto a real file manager
// (Thunar, which takes X11 direct-save drops) on a real X server, with the
// mouse driven through the X server: a file from the file pane and a folder
// from the folder pane of each device kind, dropped on Thunar's folder view,
// arrive in the folder it shows byte for byte and are listed among the
// finished transfers. A drop on Thunar's side pane (which takes no direct
// save) and a drag given up with Esc download nothing. One session serves
// both devices.
#include "e2e/E2eSession.h"
#include "e2e/TransferListRoad.h"
#include "support/ScreenshotDir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace e2e;

const char* const kDragPcId = "vkp000000000001";

// What the file manager's folder should hold at the end: relative path to
// bytes.
using Tree = std::map<std::string, std::string>;

Tree ReadTree(const fs::path& root)
{
    Tree tree;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) tree[fs::relative(e.path(), root).string()] = ReadText(e.path());
    return tree;
}

// Bytes of every value from 0 to 255, 1.5 MiB of them, in an order that
// repeats only after a long run: a file that shows any lost, doubled or
// shifted piece.
std::string BinaryBytes()
{
    std::string bytes(1536 * 1024, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return bytes;
}

class DragOutEndToEndTest : public ::testing::Test {
protected:
    DragOutEndToEndTest() : world(96) {}

    void SetUp() override
    {
#if !defined(THUNAR_PATH) || !defined(DBUS_RUN_SESSION_PATH)
        GTEST_SKIP() << "no file manager that takes direct-save drops (thunar, with dbus-run-session) installed";
#else
        std::string error;
        // The hardware device's private space gets a binary file whose name
        // has a space, Chinese and a non-ASCII Latin letter.
        extra = fs::path(qmtest::makeTempDir("qm-dragout-"));
        ASSERT_FALSE(extra.empty());
        {
            std::ofstream out(extra / kBinaryName, std::ios::binary);
            out << BinaryBytes();
        }
        world.simEnv = {{"QM_SIM_HARDWARE_FILES", extra.string()}};
        ASSERT_TRUE(world.open(error)) << error;
        inbox = world.root / "收件 箱";
        fs::create_directories(inbox);
        ASSERT_TRUE(startFileManager());
#endif
    }
    void TearDown() override
    {
        if (HasFailure()) std::cerr << "---- thunar.log\n" << ReadText(world.root / "logs" / "thunar.log") << "\n";
        fileManager.stop();
        world.close(HasFailure());
        std::error_code ec;
        if (!extra.empty()) fs::remove_all(extra, ec);
    }

    // Thunar showing the folder, in a D-Bus session of its own (its settings
    // service needs one).
    bool startFileManager()
    {
#if defined(THUNAR_PATH) && defined(DBUS_RUN_SESSION_PATH)
        const fs::path user = world.root / "user";
        if (!fileManager.start({DBUS_RUN_SESSION_PATH, "--", THUNAR_PATH, inbox.string()},
                               {{"DISPLAY", world.display},
                                {"HOME", user.string()},
                                {"XDG_CONFIG_HOME", (user / ".config").string()},
                                {"XDG_DATA_HOME", (user / ".local/share").string()},
                                {"XDG_CACHE_HOME", (user / ".cache").string()},
                                {"XDG_RUNTIME_DIR", (world.root / "run").string()},
                                {"NO_AT_BRIDGE", "1"}},
                               world.root / "logs" / "thunar.log"))
            return false;
        return WaitUntil([&] { return !(fmWindow = world.firstWindow("--class", "Thunar")).empty(); }, 60000);
#else
        return false;
#endif
    }
    // The client's main window at the top left of the screen and Thunar below
    // it, the two apart: every drop lands on the window meant.
    void arrangeWindows()
    {
        std::string main;
        ASSERT_TRUE(WaitUntil([&] { return !(main = world.firstWindow("--name", "^Orvanta$")).empty(); }, 60000));
        ASSERT_TRUE(world.xdo({"windowmove", "--sync", main, "0", "0"}));
        std::optional<Rect> placed;
        ASSERT_TRUE(WaitUntil([&] { return (placed = world.windowRect(kMainTitle)) && placed->y < 60; }, 30000))
            << "the main window did not move";
        const int top = placed->y + placed->h + 40;
        ASSERT_GT(1200 - top, 300) << "no room below the main window";
        ASSERT_TRUE(world.xdo({"windowsize", "--sync", fmWindow, "1100", std::to_string(1200 - top - 40)}));
        ASSERT_TRUE(world.xdo({"windowmove", "--sync", fmWindow, "0", std::to_string(top)}));
        ASSERT_TRUE(WaitUntil([&] { return (fmRect = geometry(fmWindow)).y >= top && fmRect.w >= 1000; }, 20000))
            << "Thunar did not move below the main window";
    }
    Rect geometry(const std::string& window)
    {
        const fs::path out = world.root / "logs" / "geometry.txt";
        std::error_code ec;
        fs::remove(out, ec);
        Rect r;
        if (!RunToEnd({XDOTOOL_PATH, "getwindowgeometry", "--shell", window}, {{"DISPLAY", world.display}}, out)) return r;
        std::istringstream lines(ReadText(out));
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") r.x = value;
            if (key == "Y") r.y = value;
            if (key == "WIDTH") r.w = value;
            if (key == "HEIGHT") r.h = value;
        }
        return r;
    }

    // Thunar's folder view (right of its side pane, below its bars) and its
    // side pane.
    std::pair<int, int> folderView() const { return {fmRect.x + fmRect.w * 2 / 3, fmRect.y + fmRect.h * 2 / 3}; }
    std::pair<int, int> sidePane() const { return {fmRect.x + fmRect.w / 8, fmRect.y + fmRect.h * 3 / 4}; }

    // A click on the listed item selects it; a press on it and a walk of the
    // pointer to `to`, in steps a hand would make (the target answers each
    // position before the next), then the release there, or Esc first.
    void drag(const char* name, std::pair<int, int> to, bool escape = false)
    {
        std::optional<Rect> item =
            world.waitFor([name](const Screen& s) { return s.texted(kMainTitle, QString::fromUtf8(name)); });
        ASSERT_TRUE(item) << name << " is not listed";
        ASSERT_TRUE(world.click(*item));
        // The button goes down and the pointer past the drag distance; the
        // rest waits until the client's drag runs: a busy client handles
        // the press late, and a release before it would end no drag.
        const int fromX = item->cx() + 12, fromY = item->cy() + 12;
        ASSERT_TRUE(world.xdo({"mousemove", "--sync", std::to_string(item->cx()), std::to_string(item->cy()), "mousedown",
                               "1", "mousemove", "--sync", std::to_string(fromX), std::to_string(fromY)}));
        int nudge = 0;
        const bool dragging = WaitUntil(
            [&] {
                if (world.screen().dragging) return true;
                ++nudge;
                world.xdo({"mousemove", std::to_string(fromX + nudge % 2), std::to_string(fromY)});
                return false;
            },
            60000, 200);
        if (!dragging) world.xdo({"mouseup", "1"});
        ASSERT_TRUE(dragging) << name << ": no drag started";
        std::vector<std::string> steps;
        for (int i = 0; i <= 6; ++i) {
            const int x = fromX + (to.first - fromX) * i / 6;
            const int y = fromY + (to.second - fromY) * i / 6;
            steps.insert(steps.end(), {"mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.15"});
        }
        // Still over the target: the last positions it answers.
        steps.insert(steps.end(), {"mousemove", "--sync", std::to_string(to.first + 4), std::to_string(to.second + 4),
                                   "sleep", "0.3", "mousemove", "--sync", std::to_string(to.first),
                                   std::to_string(to.second), "sleep", "0.3"});
        if (escape) steps.insert(steps.end(), {"key", "Escape"});
        steps.insert(steps.end(), {"mouseup", "1"});
        ASSERT_TRUE(world.xdo(steps)) << ReadText(world.root / "logs" / "xdotool.log");
    }
    // Waits until the folder holds `expected` and no download is running
    // (no ".tmp" left); false with the folder's content on failure.
    bool arrives(const Tree& expected)
    {
        Tree now;
        const bool done = WaitUntil([&] { return (now = ReadTree(inbox)) == expected; }, 90000);
        if (!done)
            for (const auto& [name, bytes] : now) std::cerr << "  holds " << name << " (" << bytes.size() << " bytes)\n";
        return done;
    }
    // Opens the listed folder whose name starts with `name`.
    void opens(const char* name, const char* listed)
    {
        std::optional<Rect> folder = world.waitFor([name](const Screen& s) {
            return s.control(kMainTitle,
                             [name](const QJsonObject& c) { return c["text"].toString().startsWith(QString::fromUtf8(name)); });
        });
        ASSERT_TRUE(folder) << name << " is not listed";
        ASSERT_TRUE(world.click(*folder, 2));
        ASSERT_TRUE(world.waitFor([listed](const Screen& s) { return s.texted(kMainTitle, QString::fromUtf8(listed)); }))
            << listed << " is not listed in " << name;
    }
    void shot(const std::string& what)
    {
        const std::string png = ScreenshotDir("e2e") + "/dragout_" + what + "_dpi1.png";
        EXPECT_TRUE(RunToEnd({IMPORT_PATH, "-display", world.display, "-window", "root", png}, {},
                             world.root / "logs" / "import.log"));
    }

    void finishedShows(const char* deviceId, const std::vector<const char*>& names, int count);

    static constexpr const char* kBinaryName = "年度 报告 ü.bin";
    World world;
    Child fileManager;
    fs::path extra;
    fs::path inbox;
    std::string fmWindow;
    Rect fmRect;
};

// The finished list of the device in the all-devices transfer list shows
// `names` and counts `count` transfers.
void DragOutEndToEndTest::finishedShows(const char* deviceId, const std::vector<const char*>& names, int count)
{
    const QString id = QString::fromUtf8(deviceId);
    auto named = [](const QString& name) { return [name](const Screen& s) { return s.named(kTaskListTitle, name); }; };
    std::optional<Rect> toggle = world.waitFor(named(QStringLiteral("expand:") + id), 30000);
    ASSERT_TRUE(toggle) << "the transfer list does not list " << deviceId;
    if (!world.screen().named(kTaskListTitle, QStringLiteral("kind3:") + id)) {
        ASSERT_TRUE(world.click(*toggle));
    }
    std::optional<Rect> finished = world.waitFor(named(QStringLiteral("kind3:") + id), 30000);
    ASSERT_TRUE(finished);
    ASSERT_TRUE(world.click(*finished));
    const QString total = QStringLiteral("%1任务").arg(count);
    EXPECT_TRUE(world.waitFor([&](const Screen& s) { return s.texted(kTaskListTitle, total); }, 60000))
        << deviceId << ": the finished list does not count " << count;
    for (const char* name : names)
        EXPECT_TRUE(world.waitFor([name](const Screen& s) { return s.texted(kTaskListTitle, QString::fromUtf8(name)); },
                                  30000))
            << deviceId << ": no " << name;
}

TEST_F(DragOutEndToEndTest, FilesAndFoldersDroppedOnTheFileManagerArriveThereAndNothingElse)
{
    StartAndSignIn(world);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(world.waitFor([](const Screen& s) { return s.named(kMainTitle, "userBadge"); }, 120000))
        << "no main window";
    ASSERT_NO_FATAL_FAILURE(arrangeWindows());
    Tree expected;

    // The hardware device: a file from the file pane, then a folder (a
    // label) from the folder pane with its file.
    OpenPrivateSpace(world, QString::fromUtf8(kBinaryName));
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(drag(kBinaryName, folderView()));
    expected[kBinaryName] = BinaryBytes();
    EXPECT_TRUE(arrives(expected)) << "the file did not arrive";
    shot("file_dropped");
    // Dropped where no direct save is taken, or given up: nothing.
    ASSERT_NO_FATAL_FAILURE(drag("说明.txt", sidePane()));
    ASSERT_NO_FATAL_FAILURE(drag("说明.txt", folderView(), true));
    ASSERT_NO_FATAL_FAILURE(drag("照片", folderView()));
    expected["照片/海边.txt"] = "a day at the sea\n";
    EXPECT_TRUE(arrives(expected)) << "the folder did not arrive";

    // The PC-hosted device: a folder from the folder pane of its drive, then
    // a file from the file pane of that folder.
    std::optional<Rect> home = world.waitFor([](const Screen& s) { return s.named(kMainTitle, "home"); });
    ASSERT_TRUE(home);
    ASSERT_TRUE(world.click(*home));
    std::optional<Rect> card = world.waitFor([](const Screen& s) { return OnlineCard(s, kMainTitle, kDragPcId); }, 120000);
    ASSERT_TRUE(card) << "the PC device did not come online";
    ASSERT_TRUE(world.click(*card, 2));
    ASSERT_NO_FATAL_FAILURE(opens("D:", "文档"));
    ASSERT_NO_FATAL_FAILURE(drag("文档", folderView()));
    expected["文档/readme.txt"] = "files of the simulated PC\n";
    expected["文档/笔记.txt"] = "notes kept on the simulated PC: 第一页\n";
    EXPECT_TRUE(arrives(expected)) << "the folder did not arrive";
    ASSERT_NO_FATAL_FAILURE(opens("文档", "笔记.txt"));
    ASSERT_NO_FATAL_FAILURE(drag("笔记.txt", folderView()));
    expected["笔记.txt"] = "notes kept on the simulated PC: 第一页\n";
    EXPECT_TRUE(arrives(expected)) << "the folder holds something else than the drops";
    shot("all_dropped");
    // Nothing went to the side pane's places either (the user's home).
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(world.root / "user", ec))
        EXPECT_NE(e.path().filename(), "说明.txt") << e.path();

    // The transfer list counts exactly these downloads as finished.
    std::optional<Rect> tasks =
        world.waitFor([](const Screen& s) { return s.texted(kMainTitle, QStringLiteral(" 任务列表 ")); });
    ASSERT_TRUE(tasks) << "no tasks button on the main bar";
    ASSERT_TRUE(world.click(*tasks));
    ASSERT_NO_FATAL_FAILURE(finishedShows(kHardwareId, {kBinaryName, "海边.txt"}, 2));
    ASSERT_NO_FATAL_FAILURE(finishedShows(kDragPcId, {"readme.txt", "笔记.txt"}, 3));
    EXPECT_TRUE(world.shot(ScreenshotDir("e2e") + "/dragout_finished_dpi1.png", kTaskListTitle));
}

}  // namespace
