// The folder action in the file manager of the desktop the client is tested
// with: Thunar, on the X server of the test, shows 自动备份到Orvanta on a
// folder's context menu once the signed-in client has written its action;
// choosing it with the keyboard (the menu read through the accessibility
// bus, Thunar's rows having no probe) starts a second client that hands the
// folder, a hostile name, to the running one, whose backup window opens
// with exactly that folder. QM_SHOT_DPI=192 runs the road at DPI index 4.
#include "e2e/E2eSession.h"
#include "e2e/RoadDpi.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using namespace e2e;

const char* const kRow = "自动备份到Orvanta";
const QString kBackupTitle = QStringLiteral("自动备份");

class ThunarActionEndToEndTest : public ::testing::Test {
protected:
    ThunarActionEndToEndTest() : world(RoadDpi()) {}

    void SetUp() override
    {
#if !defined(THUNAR_PATH) || !defined(DBUS_RUN_SESSION_PATH) || !defined(SYSTEM_PYTHON3_PATH)
        GTEST_SKIP() << "thunar, dbus-run-session or python3 is not installed";
#else
        const fs::path probeScript = fs::path(E2E_SOURCE_DIR) / "atspi_menu.py";
        std::string error;
        if (world.dpi == 192) world.screenGeometry = "3840x2400x24";
        ASSERT_TRUE(world.open(error)) << error;
        if (!RunToEnd({SYSTEM_PYTHON3_PATH, "-c", "import gi; gi.require_version('Atspi', '2.0')"}, {},
                      world.root / "logs" / "atspi-check.log"))
            GTEST_SKIP() << "Python's AT-SPI bindings (python3-gi, gir1.2-atspi-2.0) are not installed";
        script = probeScript;
#endif
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const char* log : {"thunar.log", "atspi.log"})
                std::cerr << "---- " << log << "\n" << ReadText(world.root / "logs" / log).substr(0, 20000) << "\n";
        fileManager.stop();
        world.close(HasFailure());
    }

    // Thunar showing `folder`, in a D-Bus session of its own whose address
    // it writes down (the accessibility bus is reached through it). What it
    // starts inherits the session's environment: the client's.
    bool startThunar(const fs::path& folder)
    {
#if defined(THUNAR_PATH) && defined(DBUS_RUN_SESSION_PATH)
        Env env;
        for (const auto& [key, value] : world.clientEnvironment())
            if (key != "QUILLMERE_PROBE") env.emplace_back(key, value);
        const fs::path address = world.root / "logs" / "bus.txt";
        env.emplace_back("QM_BUS_FILE", address.string());
        env.emplace_back("QM_FOLDER", folder.string());
        env.emplace_back("QM_THUNAR", THUNAR_PATH);
        if (!fileManager.start({DBUS_RUN_SESSION_PATH, "--", "/bin/sh", "-c",
                                "echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$QM_BUS_FILE\"; exec \"$QM_THUNAR\" \"$QM_FOLDER\""},
                               env, world.root / "logs" / "thunar.log"))
            return false;
        if (!WaitUntil([&] { return !(fmWindow = world.firstWindow("--class", "Thunar")).empty(); }, 60000)) return false;
        bus = ReadText(address);
        while (!bus.empty() && bus.back() == '\n') bus.pop_back();
        return !bus.empty();
#else
        (void)folder;
        return false;
#endif
    }
    // What the menu reader says (its output, "" when it says nothing).
    std::string readMenu(const std::vector<std::string>& args)
    {
#ifdef SYSTEM_PYTHON3_PATH
        const fs::path out = world.root / "logs" / "atspi-out.txt";
        std::error_code ec;
        fs::remove(out, ec);
        std::vector<std::string> argv = {SYSTEM_PYTHON3_PATH, script.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        Child reader;
        if (!reader.start(argv, {{"DBUS_SESSION_BUS_ADDRESS", bus}, {"DISPLAY", world.display}}, out)) return {};
        reader.waitExit(60000);
        std::string said = ReadText(out);
        std::ofstream(world.root / "logs" / "atspi.log", std::ios::app) << said;
        while (!said.empty() && said.back() == '\n') said.pop_back();
        return said;
#else
        (void)args;
        return {};
#endif
    }
    std::optional<Rect> shownRow()
    {
        std::istringstream in(readMenu({"row", kRow}));
        Rect r;
        if (!(in >> r.x >> r.y >> r.w >> r.h) || r.w <= 0 || r.h <= 0) return std::nullopt;
        return r;
    }

    World world;
    Child fileManager;
    fs::path script;
    std::string fmWindow, bus;
};

TEST_F(ThunarActionEndToEndTest, TheFoldersMenuOffersTheBackupAndHandsTheFolderToTheClient)
{
    ASSERT_NO_FATAL_FAILURE(StartAndSignIn(world));
    ASSERT_TRUE(world.waitFor([](const Screen& s) { return OnlineCard(s, kMainTitle, kHardwareId); }, 120000))
        << "not signed in";
    // The client merged its action into the user's custom actions.
    const fs::path actions = world.root / "user" / ".config" / "Thunar" / "uca.xml";
    ASSERT_TRUE(WaitUntil([&] { return ReadText(actions).find("quillmere-quillmere_backup") != std::string::npos; }, 60000))
        << ReadText(actions);

    const fs::path parent = world.root / "资料";
    const fs::path folder = parent / "相册 \"2024\" $(touch PWNED) -platform offscreen";
    fs::create_directories(folder);
    ASSERT_TRUE(startThunar(parent)) << "Thunar did not come up";
    // Thunar at the right of the screen, clear of the client's windows.
    const int screenW = world.dpi == 192 ? 3840 : 1920;
    ASSERT_TRUE(world.xdo({"windowsize", "--sync", fmWindow, "900", "700"}));
    ASSERT_TRUE(world.xdo({"windowmove", "--sync", fmWindow, std::to_string(screenW - 960), "60"}));
    // The folder (the only item) selected, and its context menu opened, by
    // the keyboard: a click on the empty view, Ctrl+A, Shift+F10.
    ASSERT_TRUE(world.xdo({"mousemove", "--sync", std::to_string(screenW - 200), "640", "click", "1"}));
    ASSERT_TRUE(world.xdo({"key", "ctrl+a"}));
    std::optional<Rect> row;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!world.xdo({"key", "shift+F10"})) return false;
            return WaitUntil([&] { return (row = shownRow()).has_value(); }, 5000);
        },
        60000))
        << "the folder's menu shows no " << kRow;

    // The picture of the menu: the row lies on the screen and something is
    // drawn in it (its text, dark on the menu's light ground).
    const std::string menuShot = RoadShotPath(world.dpi, "thunar_menu");
    ASSERT_TRUE(SaveScreenPart(world.display, row->x - 40, row->y - 160, row->w + 80, row->h + 200, menuShot));
    {
        const QImage image(QString::fromStdString(menuShot));
        ASSERT_FALSE(image.isNull());
        int dark = 0;
        for (int y = 160; y < 160 + row->h && y < image.height(); ++y)
            for (int x = 40; x < 40 + row->w && x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 110) ++dark;
        EXPECT_GT(dark, 20) << "the row is blank in " << menuShot;
    }

    // Down until the row is the selected one, then Enter.
    std::string selected;
    for (int i = 0; i < 40 && selected != kRow; ++i) {
        ASSERT_TRUE(world.xdo({"key", "Down"}));
        WaitUntil([&] { return !(selected = readMenu({"selected"})).empty(); }, 5000);
    }
    ASSERT_EQ(selected, kRow);
    ASSERT_TRUE(world.xdo({"key", "Return"}));

    // The running client opens its backup window with exactly that folder.
    const QString expected = QString::fromStdString(folder.string());
    ASSERT_TRUE(world.waitFor([&](const Screen& s) { return s.texted(kBackupTitle, expected); }, 60000))
        << "the backup window does not show the folder";
    ASSERT_TRUE(world.waitActive(kBackupTitle));
    EXPECT_TRUE(world.shot(RoadShotPath(world.dpi, "thunar_handed_backup"), kBackupTitle));
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(world.root, ec))
        EXPECT_NE(e.path().filename(), "PWNED") << e.path();
}

}  // namespace
