// The upgrade window in the real client on a real X server: the simulated
// cloud offers a newer version whose installer is a script standing in for
// it (signed with a key of this test's own); after the sign-in the window
// appears by itself, a click on 立即更新 downloads the script, the client
// verifies and starts it, the script records that it ran, and only then
// does the client quit. Pictures at DPI index 1 and 4.
#include "e2e/E2eSession.h"
#include "support/ScreenshotDir.h"
#include "support/TestPublisher.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace e2e;

const QString kUpgradeTitle = QStringLiteral("检查更新");

class UpgradeEndToEndTest : public ::testing::TestWithParam<int> {
protected:
    UpgradeEndToEndTest() : world(GetParam()) {}
    void SetUp() override
    {
        // The installer and the key live beside the world, which starts the
        // simulator with them.
        std::string dir = (fs::temp_directory_path() / "qm-e2e-upgrade-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        files = dir;
        fs::create_directories(files / "tmp");
        marker = files / "installer-ran";
        const std::string script = "#!/bin/sh\necho \"$0\" > '" + marker.string() + "'\n";
        TestPublisher publisher((files / "publisher.pem").string());
        std::ofstream(files / "setup.sh", std::ios::binary) << script;
        std::ofstream(files / "setup.sh.sig", std::ios::binary) << publisher.sign(script);
        world.simArgs = {"--offer-installer", (files / "setup.sh").string()};
        world.clientEnv = {{"QUILLMERE_PUBLISHER_KEY_FILE", (files / "publisher.pem").string()},
                           {"TMPDIR", (files / "tmp").string()}};
        std::string error;
        ASSERT_TRUE(world.open(error)) << error;
    }
    void TearDown() override
    {
        world.close(HasFailure());
        std::error_code ec;
        fs::remove_all(files, ec);
    }

    World world;
    fs::path files;
    fs::path marker;
};

TEST_P(UpgradeEndToEndTest, TheOfferAppearsAndUpdateRunsTheVerifiedInstallerThenQuits)
{
    ASSERT_TRUE(world.startClient());
    ASSERT_NO_FATAL_FAILURE(TypeAccount(world));
    std::optional<Rect> login = world.waitFor([](const Screen& s) { return s.named(kLoginTitle, "login"); });
    ASSERT_TRUE(login);
    ASSERT_TRUE(world.click(*login));

    // The silent check after the first device list shows the offer.
    std::optional<Rect> update =
        world.waitFor([](const Screen& s) { return s.named(kUpgradeTitle, "update"); }, 120000);
    ASSERT_TRUE(update) << "the upgrade window did not appear";
    EXPECT_TRUE(world.waitFor([](const Screen& s) { return s.texted(kUpgradeTitle, QStringLiteral("立即更新")); }));
    EXPECT_TRUE(world.waitFor(
        [](const Screen& s) {
            return s.control(kUpgradeTitle,
                             [](const QJsonObject& c) { return c["text"].toString().contains(QStringLiteral("更快的上传")); });
        }))
        << "the notes are not shown";
    const int index = world.dpi >= 192 ? 4 : 1;
    EXPECT_TRUE(world.shot(ScreenshotDir("e2e") + "/upgrade_dpi" + std::to_string(index) + ".png", kUpgradeTitle));
    EXPECT_FALSE(fs::exists(marker));

    ASSERT_TRUE(world.click(*update));
    // The script ran from the client's private copy, and the client quit.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(marker) && !ReadText(marker).empty(); }, 120000))
        << "the installer did not run";
    const std::string ranFrom = ReadText(marker);
    EXPECT_NE(ranFrom.find((files / "tmp" / "QuillMere" / "run-").string()), std::string::npos) << ranFrom;
    EXPECT_TRUE(WaitUntil([&] { return !world.client.running(); }, 60000)) << "the client did not quit";
}

INSTANTIATE_TEST_SUITE_P(Dpi, UpgradeEndToEndTest, ::testing::Values(96, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return "dpi" + std::to_string(info.param); });

}  // namespace
