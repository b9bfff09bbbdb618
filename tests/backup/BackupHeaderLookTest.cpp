// The backup settings window's header: the picture under the white title
// and × is dark enough everywhere for white text, and the window as drawn
// shows its title white on it.
#include "BackupTestSupport.h"

#include "platform/ui/UIHost.h"
#include "support/Contrast.h"
#include "support/InkBounds.h"

#include <QColor>
#include <QImage>

#include <cmath>

using namespace backuptest;

namespace {

class BackupHeaderLookTest : public BackupFixture {};

TEST_F(BackupHeaderLookTest, WhiteTitleAndCloseReadOnTheHeaderPicture)
{
    const QImage picture(QStringLiteral(QM_RENDERED_RES_DIR "/png/backup_2.png"));
    ASSERT_FALSE(picture.isNull());
    double lowest = 21;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) lowest = std::min(lowest, ContrastRatio(picture.pixelColor(x, y), Qt::white));
    EXPECT_GE(lowest, 4.5);

    BackupWindow* w = BackupWindow::getInstance();
    w->open(false);
    ASSERT_TRUE(shelltest::WaitFor([&] { return visible(w); }));
    w->GetPaintManager().NeedUpdate();
    w->GetPaintManager().UpdateLayout();
    EXPECT_TRUE(qmtest::drainEvents());
    const QImage shot = w->GetHWND()->widget->grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(shotPath("backup_header"))));
    const RECT title = w->titleLabel->GetPos();
    const QColor ground = shot.pixelColor(title.right + 4, (title.top + title.bottom) / 2);
    EXPECT_GE(ContrastRatio(ground, Qt::white), 4.5) << ground.name().toStdString();
    // The title is drawn: light glyphs over the dark header.
    const InkBounds ink = inkBounds(shot, title.left, title.top, title.right, title.bottom, ground.rgb(), 120);
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(ink.width(), 3 * (ink.bottom - ink.top + 1));  // 自动备份: four glyphs
    int light = 0;
    for (long y = ink.top; y <= ink.bottom; ++y)
        for (long x = ink.left; x <= ink.right; ++x)
            if (qGray(shot.pixel(x, y)) > 200) ++light;
    EXPECT_GT(light, 10);
    ::ShowWindow(w->GetHWND(), SW_HIDE);
}

}  // namespace
