// The media player in the real client on a real X server: a double click on
// a video of the browse view opens the player, which draws the picture into
// its own X window and shows the video's length; a double click on a music
// file plays it in the same window and its time moves; the close button
// hides it. Screenshots of both at DPI index 1 and 4.
#include "e2e/E2eSession.h"
#include "support/MediaFiles.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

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
        const std::string clip = qmtest::Mp4Clip(10);
        ASSERT_FALSE(clip.empty()) << "the media library could not make the test video";
        std::ofstream(media / "clip.mp4", std::ios::binary) << clip;
        std::ofstream(media / "tone.wav", std::ios::binary) << qmtest::WavTone(10000, 440);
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
    void shot(const std::string& what)
    {
        const std::string png = ScreenshotDir("e2e") + "/" + what + "_dpi" + std::to_string(GetParam() == 96 ? 1 : 4) + ".png";
        EXPECT_TRUE(world.shot(png, kPlayerTitle)) << ReadText(world.root / "logs" / "import.log");
    }

    void signInAndOpenPrivateSpace()
    {
        ASSERT_TRUE(world.startClient());
        for (auto [field, text] : {std::pair{"mobile", kMobile}, std::pair{"password", kPassword}}) {
            std::optional<Rect> r =
                world.waitFor([&](const Screen& s) { return s.named(kLoginTitle, QString::fromUtf8(field)); });
            ASSERT_TRUE(r) << "no " << field << " field";
            ASSERT_TRUE(world.click(*r));
            ASSERT_TRUE(world.type(text));
        }
        std::optional<Rect> login = world.waitFor([](const Screen& s) { return s.named(kLoginTitle, "login"); });
        ASSERT_TRUE(login);
        ASSERT_TRUE(world.click(*login));
        std::optional<Rect> card =
            world.waitFor([](const Screen& s) { return OnlineCard(s, kMainTitle, kHardwareId); }, 120000);
        ASSERT_TRUE(card) << "the hardware device did not come online";
        ASSERT_TRUE(world.click(*card, 2));
        std::optional<Rect> space = waitText(kMainTitle, QStringLiteral("私人空间"));
        ASSERT_TRUE(space) << "the device's root was not listed";
        ASSERT_TRUE(world.click(*space, 2));
        ASSERT_TRUE(waitText(kMainTitle, QStringLiteral("clip.mp4"))) << "the video is not listed";
    }

    // Double-clicks the listed file and waits until the player names it and
    // its time reads `time`.
    void play(const char* name, const char* time)
    {
        std::optional<Rect> file = waitText(kMainTitle, QString::fromUtf8(name));
        ASSERT_TRUE(file) << name << " is not listed";
        ASSERT_TRUE(world.click(*file, 2));
        EXPECT_TRUE(waitText(kPlayerTitle, QString::fromUtf8(name), 60000)) << "the player does not name " << name;
        // Over a video the bars hide after a while without a movement: the
        // mouse moves over the player meanwhile, as a person's would.
        EXPECT_TRUE(world.waitFor(
            [&](const Screen& screen) {
                wiggle();
                return screen.texted(kPlayerTitle, QString::fromUtf8(time));
            },
            60000))
            << "the time of " << name << " did not reach " << time;
    }
    void wiggle()
    {
        std::optional<Rect> player = world.windowRect(kPlayerTitle);
        if (!player) return;
        moved = !moved;
        world.xdo({"mousemove", std::to_string(player->cx() + (moved ? 3 : -3)), std::to_string(player->cy())});
    }

    void closePlayer()
    {
        std::optional<Rect> close = world.waitFor([](const Screen& s) { return s.named(kPlayerTitle, QStringLiteral("close")); });
        ASSERT_TRUE(close) << "no close button on the player";
        ASSERT_TRUE(world.click(*close));
        ASSERT_TRUE(WaitUntil([&] { return !world.screen().window(kPlayerTitle); }, 30000)) << "the player did not hide";
    }

    fs::path media;
    bool moved = false;
    World world;
};

TEST_P(PlayerEndToEndTest, ADoubleClickedVideoPlaysInThePlayerThenMusicAndCloseHidesIt)
{
    signInAndOpenPrivateSpace();
    if (HasFatalFailure()) return;
    // The video plays: its length (9.x s) comes with the library's Playing.
    // Its time is not awaited: under the sanitizers on Xvfb the video output
    // takes longer to start than the clip lasts.
    play("clip.mp4", "00:00:09");
    if (HasFatalFailure()) return;
    wiggle();
    shot("player_video");
    // The player lies over the browse view: closed first, music then opens
    // it again.
    closePlayer();
    if (HasFatalFailure()) return;
    play("tone.wav", "00:00:02");
    if (HasFatalFailure()) return;
    shot("player_music");
    closePlayer();
}

INSTANTIATE_TEST_SUITE_P(Dpi, PlayerEndToEndTest, ::testing::Values(96, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return "index" + std::to_string(info.param == 96 ? 1 : 4); });

}  // namespace
