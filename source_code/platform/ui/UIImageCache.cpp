#include "platform/ui/UIImageCache.h"

#include <QFile>
#include <QImageReader>

#include <list>
#include <mutex>
#include <unordered_map>

#include <sys/stat.h>

namespace uiqt {

namespace {

// What a file looked like when it was read (a file replaced by a rename
// has a new inode even when size and time agree).
struct Stamp {
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return Stamp();
    return Stamp{static_cast<qint64>(st.st_size),
                 static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                 static_cast<quint64>(st.st_ino)};
}

struct Entry {
    QImage image;
    Stamp stamp;
    std::list<QString>::iterator age;
};

std::mutex g_mutex;
std::list<QString> g_ages;  // front = most recently used
std::unordered_map<QString, Entry> g_entries;
std::size_t g_bytes = 0;
std::size_t g_limit = 64u << 20;

std::size_t BytesOf(const QImage& img) { return static_cast<std::size_t>(img.sizeInBytes()); }

void EraseLocked(std::unordered_map<QString, Entry>::iterator it)
{
    g_bytes -= BytesOf(it->second.image);
    g_ages.erase(it->second.age);
    g_entries.erase(it);
}

void TrimLocked()
{
    while (g_bytes > g_limit && !g_ages.empty()) EraseLocked(g_entries.find(g_ages.back()));
}

// A cached picture still valid for a file of this stamp.
bool FindLocked(const QString& key, const Stamp& stamp, QImage& out)
{
    auto it = g_entries.find(key);
    if (it == g_entries.end()) return false;
    if (!(it->second.stamp == stamp)) {
        EraseLocked(it);
        return false;
    }
    g_ages.splice(g_ages.begin(), g_ages, it->second.age);
    out = it->second.image;
    return true;
}

void StoreLocked(const QString& key, const Stamp& stamp, const QImage& img)
{
    auto old = g_entries.find(key);
    if (old != g_entries.end()) EraseLocked(old);
    // A picture larger than the whole bound is drawn but not kept.
    if (img.isNull() || BytesOf(img) > g_limit) return;
    g_ages.push_front(key);
    g_entries.emplace(key, Entry{img, stamp, g_ages.begin()});
    g_bytes += BytesOf(img);
    TrimLocked();
}

QImage Decode(const QString& path, int frame)
{
    QImageReader reader(path);
    QImage img;
    if (frame > 0 && !reader.jumpToImage(frame)) {
        for (int i = 0; i <= frame; ++i) {
            img = reader.read();
            if (img.isNull()) break;
        }
    } else {
        img = reader.read();
    }
    if (!img.isNull()) img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return img;
}

QString KeyOf(const QString& path, int frame) { return path + QLatin1Char('\n') + QString::number(frame); }

}  // namespace

QImage CachedImage(const QString& path, int frame)
{
    const Stamp stamp = StampOf(path);
    const QString key = KeyOf(path, frame);
    QImage img;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (FindLocked(key, stamp, img)) return img;
    }
    // Decode outside the lock; a failure is not remembered.
    img = Decode(path, frame);
    if (img.isNull()) return img;
    std::lock_guard<std::mutex> lock(g_mutex);
    StoreLocked(key, stamp, img);
    return img;
}

QImage CachedScaledImage(const QString& path, int frame, const QRect& src, const QSize& size)
{
    const Stamp stamp = StampOf(path);
    const QString key = KeyOf(path, frame) + QStringLiteral("\n%1,%2,%3,%4\n%5x%6")
                                                 .arg(src.x()).arg(src.y()).arg(src.width()).arg(src.height())
                                                 .arg(size.width()).arg(size.height());
    QImage img;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (FindLocked(key, stamp, img)) return img;
    }
    QImage whole = CachedImage(path, frame);
    if (whole.isNull()) return whole;
    img = whole.copy(src).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::lock_guard<std::mutex> lock(g_mutex);
    StoreLocked(key, stamp, img);
    return img;
}

void SetImageCacheLimit(std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_limit = bytes;
    TrimLocked();
}

std::size_t ImageCacheLimit()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_limit;
}

std::size_t ImageCacheBytes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_bytes;
}

bool ImageCacheHolds(const QString& path, int frame)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_entries.count(KeyOf(path, frame)) != 0;
}

void FlushImageCache()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_entries.clear();
    g_ages.clear();
    g_bytes = 0;
}

}  // namespace uiqt
