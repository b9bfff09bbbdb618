// What the main bar shows: its dark texts read on its background, and the
// user's avatar: a downloaded picture that decodes shows through its round
// frame; one that does not leaves the default avatar in place.
#include "dispatch/ShellTestSupport.h"

#include "main_window/MainBar.h"
#include "peers/SimPicture.h"
#include "support/Contrast.h"
#include "support/TempDir.h"

#include <QColor>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

namespace {

QImage Rendered(const char* name) { return QImage(QStringLiteral(QM_RENDERED_RES_DIR "/") + QString::fromUtf8(name)); }

std::wstring WriteFile(const std::string& name, const std::string& bytes)
{
    const std::string path = qmtest::scratchDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return std::wstring(path.begin(), path.end());
}

// What the avatar cell holds: each child's background picture.
std::vector<std::wstring> AvatarCell(UserIconNameUI* badge)
{
    std::vector<std::wstring> images;
    for (int i = 0; i < badge->avatarCell->GetCount(); ++i) images.emplace_back(badge->avatarCell->GetItemAt(i)->GetBkImage());
    return images;
}

class MainBarLookTest : public ::testing::Test {
protected:
    // The avatar finds its picture through the main window family's store.
    static void SetUpTestSuite()
    {
        shelltest::App();
        qmtest::windowShell();
    }
};

TEST_F(MainBarLookTest, TitleAndNicknameReadOnTheBar)
{
    const QImage bar = Rendered("png/background_color_4.png");
    ASSERT_FALSE(bar.isNull());
    const QColor ground = bar.pixelColor(bar.width() / 2, bar.height() / 2);
    UserIconNameUI* badge = UserIconNameUI::getInstance();
    const QColor nickname = QColor::fromRgba(badge->nickname->GetTextColor());
    EXPECT_GE(ContrastRatio(ground, nickname), 4.5) << ground.name().toStdString() << " under " << nickname.name().toStdString();
}

TEST_F(MainBarLookTest, AvatarShowsADecodedPictureAndKeepsTheShownOneOtherwise)
{
    UserIconNameUI* badge = UserIconNameUI::getInstance();
    // What an avatar answer that is no picture leaves on disk.
    const std::string notPictures[] = {std::string("\x89PNG\r\n\x1a\n-avatar-", 16), "<html>500</html>", ""};
    auto expectKept = [&] {
        const std::vector<std::wstring> before = AvatarCell(badge);
        for (const std::string& bytes : notPictures) {
            badge->setAvatar(WriteFile("qm-bar-avatar-bad.png", bytes));
            EXPECT_EQ(AvatarCell(badge), before) << bytes;
        }
    };
    // The default avatar (or whatever an earlier login showed) stays.
    expectKept();

    // The simulated cloud's avatar is a real picture: it replaces what was
    // shown, with the frame on top; a later bad picture keeps it.
    badge->setAvatar(WriteFile("qm-bar-avatar.png", qmsim::AvatarPng("-avatar-")));
    const std::vector<std::wstring> shown = AvatarCell(badge);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].find(L"background_color_13"), std::wstring::npos);
    expectKept();
    // The frame lets the picture show in its middle.
    const QImage frame = Rendered("png/background_color_13.png");
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2).alpha(), 0);
    EXPECT_EQ(frame.pixelColor(0, 0).alpha(), 255);
}

}  // namespace
