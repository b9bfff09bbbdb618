// Pictures of the player for people to look at (QM_SHOT_DPI=192 draws them
// at DPI index 4), each checked: the message of a device that stopped
// answering reads whole at every index (its label was sized for 加载中...);
// the title bar's buttons are white on the dark bar, as its close button
// is, and maximise and restore are told apart.
#include "PlayerTestSupport.h"

#include "results/TaskRecords.h"
#include "mediaplayer/videoplayer/PlayerProgress.h"
#include "peers/DeadPort.h"
#include "platform/ui/UIWin32.h"
#include "support/QtTestApp.h"
#include "support/ScreenshotDir.h"
#include "support/ShownPictures.h"
#include "support/ShownTexts.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"

#include <QColor>
#include <QImage>

#include <algorithm>

namespace playertest {
namespace {

using shelltest::WaitFor;

class PlayerScreenshotTest : public PlayerTest {
protected:
    // The device stopped answering: the player says so in place of the
    // picture.
    void showUnreachable()
    {
        VideoPlayer* p = player();
        p->preparePlayer(L"海浪.wav", true);
        ASSERT_TRUE(p->initNetMedia("http://127.0.0.1:" + std::to_string(qmsim::deadPort()) +
                                    "/downloadFile?access_token=T&file_id=1"));
        p->playLoaded(MEDIA_TYPE_MUSIC);
        ASSERT_TRUE(WaitFor([p] { return p->waitingPanel->label->GetText() == VideoPlayer::unreachableText(); },
                            60000));
    }
    // The picture of the window, written to the screenshot folder.
    QImage shoot(const std::string& name)
    {
        EXPECT_TRUE(qmtest::drainEvents());
        const std::string png =
            ScreenshotDir("mediaplayer") + "/" + name + "_dpi" + std::to_string(getDpiScaleIndex()) + ".png";
        EXPECT_TRUE(SaveWindowImage(player()->GetHWND(), png));
        EXPECT_GT(qmtest::expectTextsShown(player()->GetPaintManager(), png), 0);
        qmtest::expectPicturesShown(player()->GetPaintManager(), png);
        return QImage(QString::fromStdString(png));
    }
};

QRect boxOf(CControlUI* c)
{
    const RECT r = c->GetPos();
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The lightest ink of a glyph drawn on a dark bar (0..255, the weakest of
// its three channels): a white glyph reaches near 255, a grey one stays low.
int lightestInk(const QImage& shot, const QRect& box)
{
    int lightest = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            lightest = std::max(lightest, std::min({c.red(), c.green(), c.blue()}));
        }
    return lightest;
}

TEST_F(PlayerScreenshotTest, ADeviceThatStoppedAnsweringIsToldWhole)
{
    showUnreachable();
    if (HasFatalFailure()) return;
    VideoPlayer* p = player();
    shoot("player_unreachable");
    qmtest::expectNotShortened(p->GetPaintManager(), p->waitingPanel->label);
    // The volume shown beside the speaker is the one an item plays at.
    EXPECT_GT(p->volumeSlider->value, 0);
    EXPECT_FALSE(p->muteBox->checked);
}

TEST_F(PlayerScreenshotTest, TheTitleBarsButtonsAreWhiteAndMaximiseIsNotRestore)
{
    showUnreachable();
    if (HasFatalFailure()) return;
    VideoPlayer* p = player();
    CPaintManagerUI& pm = p->GetPaintManager();
    auto glyphOf = [&](const wchar_t* name) {
        auto* button = dynamic_cast<CommonWindowButton*>(pm.FindControl(name));
        EXPECT_NE(button, nullptr) << WideToUtf8(name);
        return button ? boxOf(button->glyph) : QRect();
    };
    p->maximizeButton->setMaximized(false);
    const QImage normal = shoot("player_title_bar");
    for (const wchar_t* name : {L"minimize", L"maximize", L"close"}) {
        const QRect glyph = glyphOf(name);
        ASSERT_FALSE(glyph.isEmpty());
        EXPECT_GE(lightestInk(normal, glyph), 230) << WideToUtf8(name) << " is not drawn white";
    }
    // Restore (the window maximised) is another glyph than maximise: a good
    // share of the glyph's box changes.
    p->maximizeButton->setMaximized(true);
    const QImage maximised = shoot("player_title_bar_maximised");
    p->maximizeButton->setMaximized(false);
    const QRect glyph = glyphOf(L"maximize");
    int changed = 0;
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x <= glyph.right(); ++x)
            if (std::abs(qGray(normal.pixel(x, y)) - qGray(maximised.pixel(x, y))) > 80) ++changed;
    EXPECT_GT(changed * 100, glyph.width() * glyph.height() * 12)
        << changed << " of " << glyph.width() * glyph.height() << " pixels differ";
    EXPECT_GE(lightestInk(maximised, glyph), 230);
}

}  // namespace
}  // namespace playertest
