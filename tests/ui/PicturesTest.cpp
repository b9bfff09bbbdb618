// The pictures rendered into the build's skin folder: every arrow points the
// way its name promises (an inverted or turned arrow must not come back).
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QTransform>

#include <cmath>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Ink (alpha) in the four halves of a picture.
struct Halves {
    double top = 0, bottom = 0, left = 0, right = 0;
};

Halves inkHalves(const QImage& img)
{
    Halves h;
    const int w = img.width(), ht = img.height();
    for (int y = 0; y < ht; ++y) {
        for (int x = 0; x < w; ++x) {
            const double a = qAlpha(img.pixel(x, y));
            // The middle row or column of an odd size counts for neither.
            if (2 * y + 1 < ht) h.top += a;
            if (2 * y + 1 > ht) h.bottom += a;
            if (2 * x + 1 < w) h.left += a;
            if (2 * x + 1 > w) h.right += a;
        }
    }
    return h;
}

// The arrows are triangles: the tip's half holds clearly less ink than the
// base's, and the halves across the arrow are nearly equal. Empty when the
// picture points nowhere clearly.
std::string pointsWay(const QImage& picture)
{
    const Halves h = inkHalves(picture.convertToFormat(QImage::Format_ARGB32));
    const bool level = std::abs(h.left - h.right) < 0.1 * (h.left + h.right);
    const bool upright = std::abs(h.top - h.bottom) < 0.1 * (h.top + h.bottom);
    if (level && h.top < 0.8 * h.bottom) return "up";
    if (level && h.bottom < 0.8 * h.top) return "down";
    if (upright && h.left < 0.8 * h.right) return "left";
    if (upright && h.right < 0.8 * h.left) return "right";
    return "";
}

}  // namespace

TEST(SkinPictures, EveryArrowPointsTheWayItsNameSays)
{
    const std::string dir = QM_RENDERED_RES_DIR;
    std::ifstream list(dir + "/directions.txt");
    ASSERT_TRUE(list) << "no directions.txt in " << dir;
    std::string line;
    int seen = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name, way;
        fields >> name >> way;
        if (name.empty()) continue;
        QImage img(QString::fromStdString(dir + "/" + name));
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_EQ(pointsWay(img), way) << name;
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

TEST(SkinPictures, TheDirectionCheckTellsAnInvertedOrTurnedArrow)
{
    QImage next(QString::fromStdString(std::string(QM_RENDERED_RES_DIR) + "/png/next_6.png"));
    ASSERT_FALSE(next.isNull());
    EXPECT_EQ(pointsWay(next), "right");
    EXPECT_EQ(pointsWay(next.mirrored(true, false)), "left");
    QTransform quarter;
    quarter.rotate(90);
    EXPECT_EQ(pointsWay(next.transformed(quarter)), "down");
    QImage blank(16, 16, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    EXPECT_EQ(pointsWay(blank), "");
}
