#pragma once
// The temporary file of one download ("<target>.tmp"): opened for appending
// without following a link at its name, written through a stdio stream, and
// followed by a running MD5 of everything the file holds (worked out on a
// hashing thread, which reads the new bytes back from the page cache while
// the next ones arrive), so the check before the rename needs no second
// read of the file once the download is in.
//
// Received buffers go to the file in write calls that begin and end on
// 64 KiB boundaries of the file's offsets: the part of a buffer short of
// the next boundary is held back (copied, less than 64 KiB) until the next
// buffer completes it, or until flush, size, a cut, a read or close. The
// kernel then keeps the file's pages in whole 64 KiB folios instead of
// single pages, which about halves the system time of both the writes and
// the hash's reads back. Bytes held back are not in the file yet: a run
// that ends before they are written fetches them again (a download resumes
// from what the file holds).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/types.h>

#include "engine/DownloadHasher.h"

class DownloadTempFile {
public:
    DownloadTempFile() = default;
    ~DownloadTempFile();
    DownloadTempFile(const DownloadTempFile&) = delete;
    DownloadTempFile& operator=(const DownloadTempFile&) = delete;

    // Opens (creating it with mode 0666 less the umask, as any document of
    // the user) the file at `path` for appending;
    // false when it cannot be opened or is not a regular file. With `hashed`
    // the running MD5 is kept.
    bool open(const std::wstring& path, bool hashed);
    // Writes the bytes held back; false once any write failed.
    bool flush();
    // Current size of the file, -1 on error.
    std::int64_t size();
    // Cuts the file back to `length` bytes. The running MD5 is not rewound:
    // call restartHash before relying on it again.
    bool truncate(std::int64_t length);
    // Starts the running MD5 over with the file's first bytes; false when it
    // holds fewer than `length`.
    bool restartHash(std::int64_t length);
    // Up to `limit` bytes from position `from`.
    std::string readAt(std::int64_t from, std::size_t limit);
    // The append stream handed to the ranged download (null before open).
    std::FILE* stream() const { return stream_; }
    // MD5 (32 lower-case hex digits) of the whole file: the running one when
    // it covers exactly what the file holds, otherwise read from the file.
    std::string md5Hex();
    // Flushes and closes; false when buffered bytes could not be written.
    bool close();
    // A write failed because the disk or the user's quota is full (stays
    // known after close, until the next open).
    bool diskFull() const;

private:
    static ssize_t onWrite(void* cookie, const char* buf, std::size_t size);
    static int onClose(void* cookie);
    // Appends `heldBytes_` held bytes, then `size` bytes of `buf`; the
    // file's end, the running MD5 and the write error follow what reached
    // the file.
    void append(const char* buf, std::size_t size);
    void writeHeld();

    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    std::unique_ptr<DownloadHasher> md5_;  // while open, when hashed
    std::unique_ptr<char[]> held_;  // bytes short of the next boundary (while open)
    std::size_t heldBytes_ = 0;
    std::int64_t end_ = 0;     // bytes the file holds, as far as its writes tell
    std::int64_t hashed_ = 0;  // bytes the running MD5 covers
    bool hashValid_ = false;
    bool writeFailed_ = false;
    int writeErrno_ = 0;  // errno of the first failed write
};
