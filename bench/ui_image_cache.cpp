// The picture cache while scrolling past 10,000 distinct 256 x 256
// thumbnails, each drawn once at tile size: the bytes the cache holds and
// the process's resident memory stay under the bound. Run by hand:
//   build/rel/bench/bench_ui_image_cache [count]
#include "platform/ui/UIImageCache.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIPaintContext.h"
#include "platform/ui/UIRender.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Reads the second field of /proc/self/statm, the resident page count, and scales it by the page
// size into whole MiB; for example, 51200 pages of 4096 bytes give 200. If the file cannot be
// read, both fields stay 0 and the result is 0.
long residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

}  // namespace

int main(int argc, char** argv)
{
    CPaintManagerUI::PrepareEnvironment();
    // The offscreen platform is set only when none is chosen, and it must be set before
    // QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric argument gives 0, which writes and draws nothing.
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    std::printf("writing %d thumbnails...\n", count);
    QImage thumb(256, 256, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        thumb.fill(QColor::fromHsv(i % 360, 200, 100 + i % 150));
        thumb.save(dir.filePath(QStringLiteral("t%1.png").arg(i)), "PNG");
    }
    QImage canvas(900, 700, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    HDC__ dc;
    dc.painter = &painter;
    const long before = residentMiB();
    std::size_t peak = 0;
    for (int i = 0; i < count; ++i) {
        const std::wstring file = dir.filePath(QStringLiteral("t%1.png").arg(i)).toStdWString();
        // Tiles are 100 px squares on a 110 px pitch, 8 columns by 6 rows; for example, i = 9
        // gives (110,110)-(210,210), and the farthest reaches (870,650), inside the 900 x 700
        // canvas.
        const RECT tile = MakeRect((i % 8) * 110, (i / 8 % 6) * 110, (i % 8) * 110 + 100, (i / 8 % 6) * 110 + 100);
        CRenderEngine::DrawImageString(&dc, tile, tile, CRenderEngine::MakeImageString(file).c_str());
        peak = std::max(peak, uiqt::ImageCacheBytes());
    }
    painter.end();
    std::printf("bound %zu MiB; cache peak %.1f MiB, now %.1f MiB; resident %ld MiB before, %ld MiB after "
                "(+%ld MiB)\n",
                uiqt::ImageCacheLimit() >> 20, peak / 1048576.0, uiqt::ImageCacheBytes() / 1048576.0, before,
                residentMiB(), residentMiB() - before);
    // Only the cache's peak decides the exit code; resident memory is printed but not checked.
    return peak <= uiqt::ImageCacheLimit() ? 0 : 1;
}
