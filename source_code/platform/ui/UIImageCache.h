// The process-wide cache of decoded pictures: bounded by bytes, least
// recently used first out. A file that cannot be read is tried again only
// once it changed (a thumbnail still being written shows once it is
// complete; a missing picture is not looked for on every paint), and a file
// whose size or modification time changed is read again.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>

namespace uiqt {

// The frame of an image file, premultiplied ARGB; null when unreadable.
QImage CachedImage(const QString& path, int frame);
// The part src of that frame scaled smoothly to size (for pictures drawn
// smaller than they are); null when unreadable.
QImage CachedScaledImage(const QString& path, int frame, const QRect& src, const QSize& size);

// Decodes frame 0 of a file on a background thread into the cache, unless
// it is held or being decoded already: a picture that a window will show
// soon (a spinner's strip, many frames wide) is ready when it is first
// drawn. A CachedImage of it meanwhile waits for that decode instead of
// making a second one.
void PrefetchImage(const QString& path);
// While held, prefetches asked for are only noted (a drawing meanwhile
// reads its picture itself); the release starts them in the order asked.
// At start-up no decode of a picture not yet shown competes for the
// processor with building and painting the first window.
void HoldPrefetches();
// The program's end: the decodes under way finish and the thread that made
// them is joined (a later prefetch starts one anew).
void EndPrefetches();
void ReleasePrefetches();

// The size of an image file (invalid when unreadable), read once while the
// file stays unchanged: controls measure their pictures each time one is
// built, a tree row several.
QSize CachedImageSize(const QString& path);

// The bound in bytes (default 64 MiB); a smaller bound evicts at once.
void SetImageCacheLimit(std::size_t bytes);
std::size_t ImageCacheLimit();
// Bytes of pixels held now.
std::size_t ImageCacheBytes();
void FlushImageCache();
// Whether a frame of a file is held now (for tests and benchmarks).
bool ImageCacheHolds(const QString& path, int frame);
// How many times a file was decoded or tried since the start (the same).
std::size_t ImageCacheReads();

}  // namespace uiqt
