// The media player in the real client on a real X server: a double click on
// a video of the browse view opens the player, which draws the picture into
// its own X window while the video's time moves; a double click on a music
// file plays it in the same window and its time moves; the close button
// hides it. Screenshots of both at DPI index 1 and 4.
#include "e2e/E2eSession.h"
#include "support/MediaFiles.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <fstream>
#include <set>

namespace {

using namespace e2e;

const QString kPlayerTitle = QStringLiteral("视频播放器");

class PlayerEndToEndTest : public ::testing::TestWithParam<int> {
protected:
    PlayerEndToEndTest() : world(GetParam()) {}
    void SetUp() override
    {
        // The simulator files these in the hardware device's private space.
        media = fs::temp_directory_path() / ("qm-e2e-media-" + std::to_string(::getpid()));
        fs::create_directories(media);
        const std::string clip = qmtest::Mp4Clip(30);
        ASSERT_FALSE(clip.empty()) << "the media library could not make the test video";
        std::ofstream(media / "clip.mp4", std::ios::binary) << clip;
        std::ofstream(media / "tone.wav", std::ios::binary) << qmtest::WavTone(10000, 440);
        const std::string shortClip = qmtest::Mp4Clip(4);
        ASSERT_FALSE(shortClip.empty());
        std::ofstream(media / "short.mp4", std::ios::binary) << shortClip;
        std::string junk;
        for (int i = 0; i < 2000; ++i) junk += "this is not a video " + std::to_string(i) + "\n";
        std::ofstream(media / "broken.mp4", std::ios::binary) << junk;
        ::setenv("QM_SIM_HARDWARE_FILES", media.c_str(), 1);
        std::string error;
        const bool opened = world.open(error);
        ::unsetenv("QM_SIM_HARDWARE_FILES");
        ASSERT_TRUE(opened) << error;
    }
    void TearDown() override
    {
        if (HasFailure()) {
            // The client's own log holds the media library's warnings.
            std::error_code ec;
            for (const auto& entry : fs::recursive_directory_iterator(world.root / "home", ec))
                if (entry.path().extension() == ".log")
                    std::fprintf(stderr, "--- %s\n%s\n", entry.path().c_str(), ReadText(entry.path()).c_str());
        }
        world.close(HasFailure());
        std::error_code ec;
        fs::remove_all(media, ec);
    }

    std::optional<Rect> waitText(const QString& title, const QString& text, int limitMs = 60000)
    {
        return world.waitFor([&](const Screen& s) { return s.texted(title, text); }, limitMs);
    }
    std::string shot(const std::string& what)
    {
        const std::string png = ScreenshotDir("e2e") + "/" + what + "_dpi" + std::to_string(GetParam() == 96 ? 1 : 4) + ".png";
        EXPECT_TRUE(world.shot(png, kPlayerTitle)) << ReadText(world.root / "logs" / "import.log");
        return png;
    }
    // The grey levels in the middle of the player's screenshot: the clip's
    // moving ramp shows dozens, a video area left black one.
    static int middleGreyLevels(const std::string& png)
    {
        const QImage image(QString::fromStdString(png));
        std::set<int> levels;
        for (int y = image.height() * 2 / 5; y < image.height() * 3 / 5; ++y)
            for (int x = image.width() * 2 / 5; x < image.width() * 3 / 5; ++x) levels.insert(qGray(image.pixel(x, y)));
        return static_cast<int>(levels.size());
    }

    // The client's own log (the media library's warnings are in it).
    std::string clientLog()
    {
        std::string text;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(world.root / "home", ec))
            if (entry.path().extension() == ".log") text += ReadText(entry.path());
        return text;
    }

    void signInAndOpenPrivateSpace()
    {
        StartAndSignIn(world);
        if (HasFatalFailure()) return;
        OpenPrivateSpace(world, QStringLiteral("clip.mp4"));
    }

    // Double-clicks the listed file and waits until the player names it and
    // shows a time of `from` to `below` seconds ("00:00:SS"; the length,
    // shown too, lies outside; the screen is read too seldom to catch one
    // exact second).
    void play(const char* name, int from, int below)
    {
        std::optional<Rect> file = waitText(kMainTitle, QString::fromUtf8(name));
        ASSERT_TRUE(file) << name << " is not listed";
        ASSERT_TRUE(world.click(*file, 2));
        EXPECT_TRUE(waitText(kPlayerTitle, QString::fromUtf8(name), 60000)) << "the player does not name " << name;
        auto moved = [&](const QJsonObject& c) {
            const QString text = c["text"].toString();
            if (text.size() != 8 || !text.startsWith(QStringLiteral("00:00:"))) return false;
            bool ok = false;
            const int seconds = text.mid(6).toInt(&ok);
            return ok && seconds >= from && seconds < below;
        };
        // Over a video the bars hide after a while without a movement: the
        // mouse moves over the player meanwhile, as a person's would.
        EXPECT_TRUE(world.waitFor(
            [&](const Screen& screen) {
                wiggle();
                return screen.control(kPlayerTitle, moved);
            },
            60000))
            << "the time of " << name << " did not move to " << from << " s";
    }
    void wiggle()
    {
        std::optional<Rect> player = world.windowRect(kPlayerTitle);
        if (!player) return;
        wiggled = !wiggled;
        world.xdo({"mousemove", std::to_string(player->cx() + (wiggled ? 3 : -3)), std::to_string(player->cy())});
    }

    void closePlayer()
    {
        // Over a video the bars hide after a while without a movement (a
        // slow screenshot is enough): a person's mouse brings them back.
        std::optional<Rect> close = world.waitFor([&](const Screen& s) {
            wiggle();
            return s.named(kPlayerTitle, QStringLiteral("close"));
        });
        ASSERT_TRUE(close) << "no close button on the player";
        ASSERT_TRUE(world.click(*close));
        ASSERT_TRUE(WaitUntil([&] { return !world.screen().window(kPlayerTitle); }, 30000)) << "the player did not hide";
    }

    fs::path media;
    bool wiggled = false;
    World world;
};

TEST_P(PlayerEndToEndTest, ADoubleClickedVideoPlaysInThePlayerThenMusicAndCloseHidesIt)
{
    signInAndOpenPrivateSpace();
    if (HasFatalFailure()) return;
    // The video plays: its time moves and its picture is shown (the clip
    // lasts long enough for a slow start of the video output).
    play("clip.mp4", 2, 29);
    if (HasFatalFailure()) return;
    wiggle();
    EXPECT_GE(middleGreyLevels(shot("player_video")), 16) << "no video frame is shown";
    // With no session bus named the library left the screen saver alone:
    // it never had a bus started (a helper forked while the first picture
    // waited).
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        EXPECT_EQ(clientLog().find("session bus"), std::string::npos);
    }
    // The player lies over the browse view: closed first, music then opens
    // it again.
    closePlayer();
    if (HasFatalFailure()) return;
    play("tone.wav", 2, 9);
    if (HasFatalFailure()) return;
    shot("player_music");
    closePlayer();
}

// Pixels of the picture that are pure green (a border drawn over the video).
int greenPixels(const std::string& png)
{
    const QImage image(QString::fromStdString(png));
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0x00FF00) ++green;
    return green;
}

// A short video plays to its end: the clock shows its whole length, the
// bars stay over the last picture, and nothing green lies over it. A file
// that is no video fails with the player's message and a still spinner.
// The libraries' messages never reach the terminal.
TEST_P(PlayerEndToEndTest, AVideoEndsWhole_AndAFileThatIsNoVideoFailsQuietly)
{
    signInAndOpenPrivateSpace();
    if (HasFatalFailure()) return;
    std::optional<Rect> file = waitText(kMainTitle, QStringLiteral("short.mp4"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(world.click(*file, 2));
    ASSERT_TRUE(waitText(kPlayerTitle, QStringLiteral("short.mp4")));
    // Played to the end: both clocks show the same whole length.
    auto ended = [](const Screen& s) -> std::optional<QJsonObject> {
        std::optional<QJsonObject> w = s.window(kPlayerTitle);
        if (!w) return std::nullopt;
        QStringList times;
        for (const QJsonValue& c : (*w)["controls"].toArray()) {
            const QString text = c.toObject()["text"].toString();
            if (text.size() == 8 && text.startsWith(QStringLiteral("00:00:"))) times << text;
        }
        if (times.size() == 2 && times[0] == times[1] && times[0] != QStringLiteral("00:00:00")) return w;
        return std::nullopt;
    };
    ASSERT_TRUE(world.waitFor(ended, 90000)) << "the video did not end showing its whole length";
    // No movement since: the bars stay all the same.
    const std::string end = shot("player_end");
    EXPECT_TRUE(world.screen().named(kPlayerTitle, QStringLiteral("close"))) << "the bars hid after the end";
    EXPECT_EQ(greenPixels(end), 0);
    EXPECT_GE(middleGreyLevels(end), 16) << "the last picture is not shown";
    closePlayer();
    if (HasFatalFailure()) return;

    file = waitText(kMainTitle, QStringLiteral("broken.mp4"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(world.click(*file, 2));
    std::optional<Rect> failed = waitText(kPlayerTitle, QStringLiteral("无法播放该文件"), 60000);
    ASSERT_TRUE(failed) << "no failure shown";
    const std::string failure = shot("player_failure");
    EXPECT_EQ(greenPixels(failure), 0);
    // Nothing turns above the message (the spinner's place is black).
    const QImage image(QString::fromStdString(failure));
    const std::optional<Rect> player = world.windowRect(kPlayerTitle);
    ASSERT_TRUE(player);
    const int above = failed->y - player->y;
    int lit = 0;
    for (int y = std::max(0, above - 90); y < above; ++y)
        for (int x = failed->x - player->x; x < failed->x - player->x + failed->w; ++x)
            if (qGray(image.pixel(x, y)) > 40) ++lit;
    EXPECT_EQ(lit, 0) << "something is drawn above the message";
    closePlayer();

    const std::string terminal = ReadText(world.root / "logs" / "client.log");
    EXPECT_EQ(terminal.find("ALSA lib"), std::string::npos) << terminal.substr(0, 3000);
    EXPECT_EQ(terminal.find("audio output"), std::string::npos) << terminal.substr(0, 3000);
}

// 退出 while a video plays: the client ends with status 0 and no crash
// report, and by its last line every thread it started was joined (the
// player's, the relay's, the engine's; Qt's with the application), none
// left at the final return.
TEST_P(PlayerEndToEndTest, QuittingWhileAVideoPlaysJoinsEveryThread)
{
    signInAndOpenPrivateSpace();
    if (HasFatalFailure()) return;
    play("clip.mp4", 1, 29);
    if (HasFatalFailure()) return;
    // The main window over the player, its user menu's 退出.
    ASSERT_TRUE(world.xdo({"search", "--name", "^" + kMainTitle.toStdString() + "$", "windowactivate", "--sync"}));
    ASSERT_TRUE(world.waitActive(kMainTitle)) << "the main window does not come over the player";
    std::optional<Rect> badge = world.waitFor([](const Screen& s) { return s.named(kMainTitle, "userBadge"); });
    ASSERT_TRUE(badge);
    ASSERT_TRUE(world.click(*badge));
    std::optional<Rect> quit = world.waitMenuRow("退出");
    ASSERT_TRUE(quit) << "no user menu holding the keyboard";
    ASSERT_TRUE(world.click(*quit));
    const std::optional<int> status = world.client.waitExit(90000);
    ASSERT_TRUE(status) << "the client did not end after 退出";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
    EXPECT_NE(clientLog().find("QUILLMERE NORMAL EXIT"), std::string::npos);
    EXPECT_EQ(world.threadsLeftAtExit(), "THREADS LEFT AT EXIT: 0");
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(world.root / "home", ec))
        EXPECT_NE(entry.path().extension(), ".dmp") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Dpi, PlayerEndToEndTest, ::testing::Values(96, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return "index" + std::to_string(info.param == 96 ? 1 : 4); });

}  // namespace
