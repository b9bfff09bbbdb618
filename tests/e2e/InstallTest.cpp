// cmake --install puts the client where a desktop finds it: the program,
// its skins, its icon in the icon theme and a desktop entry with the
// product's name and icon; the installed program finds its own skins and
// gives the file managers' action the theme icon.
#include "e2e/E2eSession.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>

namespace {

using namespace e2e;

#if defined(CMAKE_COMMAND_PATH)
TEST(Install, PutsTheProgramItsEntryAndItsIconWhereTheDesktopLooks)
{
    const fs::path root = qmtest::makeTempDir("qm-install-");
    // A prefix with a space: the entry's Exec quotes it.
    const fs::path prefix = root / "pre fix";
    ASSERT_TRUE(RunToEnd({CMAKE_COMMAND_PATH, "--install", QM_BINARY_DIR, "--prefix", prefix.string()}, {}, root / "install.log"))
        << ReadText(root / "install.log");

    const fs::path program = prefix / "bin" / "quillmere";
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "quillmere" / "res" / "commonui.xml"));
    // The icon at every size a desktop asks for, and as a drawing for any
    // other; never beside the skins as well.
    const fs::path hicolor = prefix / "share" / "icons" / "hicolor";
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const fs::path icon = hicolor / (std::to_string(side) + "x" + std::to_string(side)) / "apps" / "quillmere.png";
        const QImage picture(QString::fromStdString(icon.string()));
        EXPECT_EQ(picture.size(), QSize(side, side)) << icon;
    }
    const fs::path scalable = hicolor / "scalable" / "apps" / "quillmere.svg";
    EXPECT_EQ(ReadText(scalable).rfind("<svg", 0), 0u) << scalable;
    EXPECT_FALSE(fs::exists(prefix / "share" / "quillmere" / "res" / "hicolor"));

    // The entry's file name is the program's desktop file name (its Wayland
    // app id and X11 class).
    const fs::path entry = prefix / "share" / "applications" / "quillmere.desktop";
    const std::string text = ReadText(entry);
    for (const std::string& line : std::vector<std::string>{"Name=Orvanta\n", "Icon=quillmere\n", "Exec=\"" + program.string() + "\"\n",
                                   "StartupWMClass=quillmere\n", "Type=Application\n"})
        EXPECT_NE(text.find("\n" + line), std::string::npos) << line << "\n" << text;
#ifdef DESKTOP_FILE_VALIDATE_PATH
    EXPECT_TRUE(RunToEnd({DESKTOP_FILE_VALIDATE_PATH, entry.string()}, {}, root / "validate.log")) << ReadText(root / "validate.log");
#endif

    // The installed program, with the install's data folder among the
    // desktop's: its skins are the installed ones, and the file managers'
    // action shows the theme icon.
    const fs::path home = root / "home";
    const fs::path data = root / "user" / ".local/share";
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    Child client;
    ASSERT_TRUE(client.start({program.string()},
                             {{"QT_QPA_PLATFORM", "offscreen"},
                              {"QUILLMERE_HOME", home.string()},
                              {"XDG_RUNTIME_DIR", (root / "run").string()},
                              {"HOME", (root / "user").string()},
                              {"XDG_CONFIG_HOME", (root / "user" / ".config").string()},
                              {"XDG_DATA_HOME", data.string()},
                              {"XDG_DATA_DIRS", (prefix / "share").string() + ":/usr/share"}},
                             root / "client.log"));
    const fs::path action = data / "nemo" / "actions" / "quillmere-quillmere_backup.nemo_action";
    EXPECT_TRUE(WaitUntil([&] { return ReadText(action).find("\nIcon-Name=") != std::string::npos; }, 60000))
        << "no folder action\n" << ReadText(root / "client.log");
    const std::string actionText = ReadText(action);
    EXPECT_NE(actionText.find("\nIcon-Name=quillmere\n"), std::string::npos) << actionText;
    std::string log;
    for (const auto& f : fs::recursive_directory_iterator(home))
        if (f.path().extension() == ".log") log += ReadText(f.path());
    EXPECT_NE(log.find("RESOURCES: " + fs::weakly_canonical(prefix / "share" / "quillmere" / "res").string() + "/"), std::string::npos)
        << log;
    client.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
}
#endif

}  // namespace
