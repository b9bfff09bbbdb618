// The picture cache: bounded, least recently used out, failures not kept,
// changed files read again.
#include "platform/ui/UIImageCache.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct ImageCache : ::testing::Test {
    QTemporaryDir dir;
    std::size_t savedLimit = 0;

    void SetUp() override
    {
        uitest::App();
        ASSERT_TRUE(dir.isValid());
        savedLimit = uiqt::ImageCacheLimit();
        uiqt::FlushImageCache();
    }
    void TearDown() override
    {
        uiqt::SetImageCacheLimit(savedLimit);
        uiqt::FlushImageCache();
    }
    // A 64 x 64 picture of one colour (16 KiB decoded).
    QString write(const QString& name, QColor color)
    {
        QImage img(64, 64, QImage::Format_ARGB32);
        img.fill(color);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    static QRgb colourOf(const QString& path) { return uiqt::CachedImage(path, 0).pixel(10, 10); }
};

constexpr std::size_t kPicture = 64 * 64 * 4;

}  // namespace

TEST_F(ImageCache, StaysWithinItsBoundAndLetsTheLeastRecentlyUsedGo)
{
    uiqt::SetImageCacheLimit(3 * kPicture);
    const QString a = write("a.png", Qt::red), b = write("b.png", Qt::green), c = write("c.png", Qt::blue);
    for (const QString& p : {a, b, c}) ASSERT_FALSE(uiqt::CachedImage(p, 0).isNull());
    ASSERT_FALSE(uiqt::CachedImage(a, 0).isNull());  // a is now the most recent
    const QString d = write("d.png", Qt::black);
    ASSERT_FALSE(uiqt::CachedImage(d, 0).isNull());
    EXPECT_TRUE(uiqt::ImageCacheHolds(a, 0));
    EXPECT_FALSE(uiqt::ImageCacheHolds(b, 0));
    EXPECT_TRUE(uiqt::ImageCacheHolds(c, 0));
    EXPECT_TRUE(uiqt::ImageCacheHolds(d, 0));

    for (int i = 0; i < 40; ++i) uiqt::CachedImage(write(QStringLiteral("n%1.png").arg(i), Qt::gray), 0);
    EXPECT_LE(uiqt::ImageCacheBytes(), 3 * kPicture);
    EXPECT_GT(uiqt::ImageCacheBytes(), 0u);

    // Scaled copies count against the same bound; lowering it evicts at once.
    EXPECT_FALSE(uiqt::CachedScaledImage(a, 0, QRect(0, 0, 64, 64), QSize(16, 16)).isNull());
    EXPECT_LE(uiqt::ImageCacheBytes(), 3 * kPicture);
    uiqt::SetImageCacheLimit(kPicture / 2);
    EXPECT_LE(uiqt::ImageCacheBytes(), kPicture / 2);
    // A picture larger than the whole bound is still given, just not kept.
    EXPECT_FALSE(uiqt::CachedImage(a, 0).isNull());
    EXPECT_FALSE(uiqt::ImageCacheHolds(a, 0));
}

TEST_F(ImageCache, AFailedReadIsNotRemembered)
{
    const QString path = dir.filePath("thumb.png");
    EXPECT_TRUE(uiqt::CachedImage(path, 0).isNull());  // not there yet

    // Half written: unreadable now, shown once complete.
    const QString whole = write("whole.png", Qt::red);
    QFile src(whole);
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray bytes = src.readAll();
    QFile part(path);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write(bytes.left(bytes.size() / 3));
    part.close();
    EXPECT_TRUE(uiqt::CachedImage(path, 0).isNull());
    EXPECT_FALSE(uiqt::ImageCacheHolds(path, 0));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly | QIODevice::Truncate));
    part.write(bytes);
    part.close();
    EXPECT_EQ(colourOf(path), QColor(Qt::red).rgba());
}

// Painting a missing or broken picture again does not read the file again
// until it changed.
TEST_F(ImageCache, AFailedFileIsTriedAgainOnlyOnceItChanged)
{
    const QString path = dir.filePath("late.png");
    auto readsFor = [&](int paints) {
        const std::size_t before = uiqt::ImageCacheReads();
        for (int i = 0; i < paints; ++i) {
            EXPECT_TRUE(uiqt::CachedImage(path, 0).isNull());
            EXPECT_TRUE(uiqt::CachedScaledImage(path, 0, QRect(0, 0, 64, 64), QSize(8, 8)).isNull());
        }
        return uiqt::ImageCacheReads() - before;
    };
    EXPECT_EQ(readsFor(5), 1u);  // missing
    QFile part(path);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("\x89PNG\r\n");
    part.close();
    EXPECT_EQ(readsFor(5), 1u);  // there now, but broken
    const QString whole = write("whole.png", Qt::green);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(whole, path));
    EXPECT_EQ(colourOf(path), QColor(Qt::green).rgba());
}

// A picture decoded aside is read once: a drawing meanwhile waits for that
// decode instead of reading the file again; a picture held already is not
// read again, and a missing one is not looked for again by the drawing.
TEST_F(ImageCache, APrefetchedPictureIsReadOnce)
{
    const QString path = write("strip.png", Qt::red);
    const std::size_t before = uiqt::ImageCacheReads();
    uiqt::PrefetchImage(path);
    EXPECT_EQ(colourOf(path), QColor(Qt::red).rgba());
    EXPECT_TRUE(uiqt::ImageCacheHolds(path, 0));
    uiqt::PrefetchImage(path);
    EXPECT_EQ(colourOf(path), QColor(Qt::red).rgba());
    EXPECT_EQ(uiqt::ImageCacheReads() - before, 1u);

    const QString missing = dir.filePath("missing.png");
    const std::size_t gone = uiqt::ImageCacheReads();
    uiqt::PrefetchImage(missing);
    EXPECT_TRUE(uiqt::CachedImage(missing, 0).isNull());
    EXPECT_EQ(uiqt::ImageCacheReads() - gone, 1u);
}

// While prefetches are held nothing is decoded aside: a drawing meanwhile
// reads its picture itself (it does not wait for a decode that has not
// begun). The release decodes the rest once each, not the one drawn.
TEST_F(ImageCache, HeldPrefetchesWaitForTheRelease)
{
    const QString drawn = write("drawn.png", Qt::green), aside = write("aside.png", Qt::blue);
    const std::size_t before = uiqt::ImageCacheReads();
    uiqt::HoldPrefetches();
    uiqt::PrefetchImage(drawn);
    uiqt::PrefetchImage(aside);
    uiqt::PrefetchImage(aside);
    EXPECT_EQ(colourOf(drawn), QColor(Qt::green).rgba());
    EXPECT_FALSE(uiqt::ImageCacheHolds(aside, 0));
    EXPECT_EQ(uiqt::ImageCacheReads() - before, 1u);

    uiqt::ReleasePrefetches();
    EXPECT_TRUE(uitest::WaitFor([&] { return uiqt::ImageCacheHolds(aside, 0); }, 10000));
    EXPECT_EQ(colourOf(aside), QColor(Qt::blue).rgba());
    EXPECT_EQ(colourOf(drawn), QColor(Qt::green).rgba());
    EXPECT_EQ(uiqt::ImageCacheReads() - before, 2u);

    // Released, a prefetch decodes aside again at once.
    const QString later = write("later.png", Qt::red);
    uiqt::PrefetchImage(later);
    EXPECT_TRUE(uitest::WaitFor([&] { return uiqt::ImageCacheHolds(later, 0); }, 10000));
}

// Sizes are read once per version of the file, missing ones included.
TEST_F(ImageCache, SizesAreReadOnceWhileTheFileStaysTheSame)
{
    const QString path = write("size.png", Qt::red);
    const std::size_t before = uiqt::ImageCacheReads();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(uiqt::CachedImageSize(path), QSize(64, 64));
    EXPECT_EQ(uiqt::ImageCacheReads() - before, 1u);
    QImage wide(80, 20, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(path, "PNG"));
    EXPECT_EQ(uiqt::CachedImageSize(path), QSize(80, 20));
    ASSERT_TRUE(QFile::remove(path));
    const std::size_t gone = uiqt::ImageCacheReads();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(uiqt::CachedImageSize(path).isValid());
    EXPECT_EQ(uiqt::ImageCacheReads() - gone, 1u);
}

TEST_F(ImageCache, AFileChangedAtTheSamePathIsReadAgain)
{
    const QString path = write("pic.png", Qt::red);
    EXPECT_EQ(colourOf(path), QColor(Qt::red).rgba());
    // Rewritten in place (same inode, same byte count).
    write("pic.png", Qt::blue);
    EXPECT_EQ(colourOf(path), QColor(Qt::blue).rgba());
    EXPECT_EQ(uiqt::CachedScaledImage(path, 0, QRect(0, 0, 64, 64), QSize(8, 8)).pixel(4, 4), QColor(Qt::blue).rgba());
    // Replaced by a rename, the way a download finishes.
    const QString other = write("other.png", Qt::green);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    EXPECT_EQ(colourOf(path), QColor(Qt::green).rgba());
    EXPECT_EQ(uiqt::CachedScaledImage(path, 0, QRect(0, 0, 64, 64), QSize(8, 8)).pixel(4, 4), QColor(Qt::green).rgba());
    // Removed: nothing is drawn rather than the old picture.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(uiqt::CachedImage(path, 0).isNull());
}

// A picture is read as the format its name gives, and by its contents when
// the name does not tell them (a PNG under a GIF name, a JPEG under a PNG
// name, no suffix, a dot in the folder's name only); size and pixels alike.
TEST_F(ImageCache, APictureIsReadWhateverItsNameSays)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("shots.v2")));
    struct Case {
        const char* name;
        const char* format;
        QColor color;
    };
    const Case cases[] = {
        {"plain.png", "PNG", Qt::red},         {"LOUD.PNG", "PNG", Qt::green},
        {"no_suffix", "PNG", Qt::blue},        {"png_named.gif", "PNG", Qt::yellow},
        {"jpeg_named.png", "JPEG", Qt::black}, {"shots.v2/inside", "PNG", Qt::cyan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img(48, 24, QImage::Format_RGB32);
        img.fill(c.color);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(img.save(path, c.format));
        EXPECT_EQ(uiqt::CachedImageSize(path), QSize(48, 24));
        const QImage read = uiqt::CachedImage(path, 0);
        ASSERT_EQ(read.size(), QSize(48, 24));
        const QColor got = read.pixelColor(10, 10);
        EXPECT_NEAR(got.red(), c.color.red(), 2);
        EXPECT_NEAR(got.green(), c.color.green(), 2);
        EXPECT_NEAR(got.blue(), c.color.blue(), 2);
    }
}
