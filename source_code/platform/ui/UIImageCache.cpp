#include "platform/ui/UIImageCache.h"

#include <QFile>
#include <QImageReader>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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
std::size_t g_reads = 0;
// Frames being decoded by a prefetch; g_decoded is told when one ends.
std::unordered_set<QString> g_decoding;
std::condition_variable g_decoded;
// Prefetches asked for while held, in order, each path once.
bool g_held = false;
std::vector<QString> g_heldPaths;

// Frames that could not be read, with what their file looked like then
// (missing: no stamp): tried again when that changes. Bounded by count,
// oldest failure first out.
constexpr std::size_t kFailuresKept = 4096;
std::unordered_map<QString, Stamp> g_failed;
std::list<QString> g_failedOrder;  // front = newest

// Sizes of image files, by path, with the stamp they were read at; a few
// hundred pictures are named by the skins, so the bound only keeps a
// flood of other paths from piling up.
constexpr std::size_t kSizesKept = 4096;
std::unordered_map<QString, std::pair<Stamp, QSize>> g_sizes;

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

// A read of this frame failed while the file looked as it does now.
bool FailedBeforeLocked(const QString& key, const Stamp& stamp)
{
    auto it = g_failed.find(key);
    return it != g_failed.end() && it->second == stamp;
}

void NoteFailureLocked(const QString& key, const Stamp& stamp)
{
    auto [it, added] = g_failed.insert_or_assign(key, stamp);
    if (!added) return;
    g_failedOrder.push_front(key);
    if (g_failedOrder.size() > kFailuresKept) {
        g_failed.erase(g_failedOrder.back());
        g_failedOrder.pop_back();
    }
}

// A reader of the format the file's name gives: it does not first ask every
// image plugin whether it knows the contents, which loads them all (and
// their libraries) on the first picture of the process.
void ReadAsNamed(QImageReader& reader, const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/'))) return;
    reader.setFormat(path.mid(dot + 1).toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
}

QImage ReadFrame(QImageReader& reader, int frame)
{
    QImage img;
    if (frame > 0 && !reader.jumpToImage(frame)) {
        for (int i = 0; i <= frame; ++i) {
            img = reader.read();
            if (img.isNull()) break;
        }
    } else {
        img = reader.read();
    }
    return img;
}

QImage Decode(const QString& path, int frame)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ++g_reads;
    }
    QImageReader named(path);
    ReadAsNamed(named, path);
    QImage img = ReadFrame(named, frame);
    // A name that does not tell the contents: the contents decide.
    if (img.isNull() && !named.autoDetectImageFormat()) {
        QImageReader sniffing(path);
        img = ReadFrame(sniffing, frame);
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
        std::unique_lock<std::mutex> lock(g_mutex);
        g_decoded.wait(lock, [&] { return !g_decoding.count(key); });
        if (FindLocked(key, stamp, img)) return img;
        if (FailedBeforeLocked(key, stamp)) return QImage();
    }
    // Decode outside the lock. A failure is kept with the file's stamp, so
    // the file is tried again as soon as it changes and not before.
    img = Decode(path, frame);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (img.isNull()) {
        NoteFailureLocked(key, stamp);
        return img;
    }
    g_failed.erase(key);  // its entry in the order goes when it is oldest
    StoreLocked(key, stamp, img);
    return img;
}

namespace {

// A pool of its own, so that no other work delays a decode a drawing may
// wait for; made after the cache's state, so it ends (waiting for its
// decodes) before that state goes.
QThreadPool& PrefetchPool()
{
    static QThreadPool* pool = [] {
        static QThreadPool p;
        p.setMaxThreadCount(1);
        return &p;
    }();
    return *pool;
}

}  // namespace

void PrefetchImage(const QString& path)
{
    const QString key = KeyOf(path, 0);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_entries.count(key) || g_decoding.count(key)) return;
        if (g_held) {
            if (std::find(g_heldPaths.begin(), g_heldPaths.end(), path) == g_heldPaths.end())
                g_heldPaths.push_back(path);
            return;
        }
        g_decoding.insert(key);
    }
    PrefetchPool().start([path, key] {
        const Stamp stamp = StampOf(path);
        QImage img = Decode(path, 0);
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (img.isNull()) {
                NoteFailureLocked(key, stamp);
            } else {
                g_failed.erase(key);
                StoreLocked(key, stamp, img);
            }
            g_decoding.erase(key);
        }
        g_decoded.notify_all();
    });
}

void EndPrefetches()
{
    // Waits for the decodes under way and joins the pool's thread.
    PrefetchPool().waitForDone();
}

void HoldPrefetches()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_held = true;
}

void ReleasePrefetches()
{
    std::vector<QString> paths;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_held = false;
        paths.swap(g_heldPaths);
    }
    // One drawn meanwhile is held already and not read again.
    for (const QString& path : paths) PrefetchImage(path);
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

QSize CachedImageSize(const QString& path)
{
    const Stamp stamp = StampOf(path);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_sizes.find(path);
        if (it != g_sizes.end() && it->second.first == stamp) return it->second.second;
        ++g_reads;
    }
    QSize size;
    {
        QImageReader named(path);
        ReadAsNamed(named, path);
        size = named.size();
    }
    if (!size.isValid()) {
        QImageReader reader(path);
        size = reader.size();
        if (!size.isValid()) {
            const QImage img = reader.read();
            size = img.isNull() ? QSize() : img.size();
        }
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_sizes.size() >= kSizesKept) g_sizes.clear();
    g_sizes.insert_or_assign(path, std::make_pair(stamp, size));
    return size;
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

std::size_t ImageCacheReads()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_reads;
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
    g_failed.clear();
    g_failedOrder.clear();
    g_sizes.clear();
}

}  // namespace uiqt
