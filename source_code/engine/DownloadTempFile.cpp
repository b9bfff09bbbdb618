// Temporary file of a download with a running MD5 of its content.

#include "engine/DownloadTempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <openssl/evp.h>

#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// One write call takes at most this much, and write calls begin and end on
// its multiples of the file's offsets: the kernel then gives the file
// folios of this size. Larger calls make it put the new pages in larger
// folios, which here costs the writing thread three to six times as much
// system time per byte; calls across the boundaries leave single pages,
// which cost both the writes and the hash's reads back about twice as much.
constexpr std::size_t kWriteCall = 64 * 1024;
constexpr std::size_t kReadBlock = 1024 * 1024;

// Reads exactly `want` bytes at `pos` unless the file ends first; -1 on error.
ssize_t readFully(int fd, char* buf, std::size_t want, std::int64_t pos) {
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(fd, buf + got, want - got, static_cast<off_t>(pos) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Writes `an` bytes of `a`, then `bn` of `b`, whole; the bytes written,
// fewer only when a write failed (its errno in `err`).
std::size_t writeParts(int fd, const char* a, std::size_t an, const char* b, std::size_t bn, int& err) {
    const std::size_t total = an + bn;
    std::size_t done = 0;
    while (done < total) {
        iovec parts[2];
        int count = 0;
        if (done < an) parts[count++] = iovec{const_cast<char*>(a + done), an - done};
        const std::size_t inB = done > an ? done - an : 0;
        if (bn > inB) parts[count++] = iovec{const_cast<char*>(b + inB), bn - inB};
        const ssize_t n = ::writev(fd, parts, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

DownloadTempFile::~DownloadTempFile() { close(); }

bool DownloadTempFile::open(const std::wstring& path, bool hashed) {
    close();
    // A downloaded file is the user's document: the user's umask decides.
    int fd = ::open(WideToUtf8(path).c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    cookie_io_functions_t io{};
    io.write = &DownloadTempFile::onWrite;
    io.close = &DownloadTempFile::onClose;
    std::FILE* f = ::fopencookie(this, "a", io);
    if (!f) {
        ::close(fd);
        return false;
    }
    // The stream passes every write straight on, as it came.
    std::setvbuf(f, nullptr, _IONBF, 0);
    fd_ = fd;
    stream_ = f;
    if (!held_) held_ = std::make_unique<char[]>(kWriteCall);
    heldBytes_ = 0;
    writeFailed_ = false;
    writeErrno_ = 0;
    hashValid_ = false;
    hashed_ = 0;
    end_ = static_cast<std::int64_t>(st.st_size);
    if (hashed) md5_ = std::make_unique<DownloadHasher>(fd_);
    return true;
}

ssize_t DownloadTempFile::onWrite(void* cookie, const char* buf, std::size_t size) {
    auto* self = static_cast<DownloadTempFile*>(cookie);
    if (self->writeFailed_ || self->fd_ < 0) return 0;
    // The held bytes begin at the file's end and stop short of the next
    // boundary; this buffer's first bytes complete them.
    const std::size_t room = kWriteCall - static_cast<std::size_t>(self->end_ % static_cast<std::int64_t>(kWriteCall));
    if (self->heldBytes_ + size < room) {
        std::memcpy(self->held_.get() + self->heldBytes_, buf, size);
        self->heldBytes_ += size;
        return static_cast<ssize_t>(size);
    }
    std::size_t at = room - self->heldBytes_;
    self->append(buf, at);
    while (!self->writeFailed_ && size - at >= kWriteCall) {
        self->append(buf + at, kWriteCall);
        at += kWriteCall;
    }
    if (self->writeFailed_) return 0;
    std::memcpy(self->held_.get(), buf + at, size - at);
    self->heldBytes_ = size - at;
    return static_cast<ssize_t>(size);
}

void DownloadTempFile::append(const char* buf, std::size_t size) {
    int err = 0;
    const std::size_t want = heldBytes_ + size;
    const std::size_t done = writeParts(fd_, held_.get(), heldBytes_, buf, size, err);
    heldBytes_ = 0;
    if (done < want) {
        writeErrno_ = err;
        writeFailed_ = true;
    }
    // Only bytes that reached the file enter the hash.
    end_ += static_cast<std::int64_t>(done);
    if (hashValid_ && done > 0) {
        hashed_ = end_;
        md5_->extend(end_);
    }
}

void DownloadTempFile::writeHeld() {
    if (heldBytes_ > 0 && fd_ >= 0 && !writeFailed_) append(nullptr, 0);
    heldBytes_ = 0;
}

bool DownloadTempFile::flush() {
    writeHeld();
    return fd_ >= 0 && !writeFailed_;
}

int DownloadTempFile::onClose(void*) { return 0; }  // the descriptor is closed by close()

std::int64_t DownloadTempFile::size() {
    if (fd_ < 0) return -1;
    writeHeld();
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool DownloadTempFile::truncate(std::int64_t length) {
    if (fd_ < 0) return false;
    writeHeld();
    // The hash stops reading before the bytes it was told of go.
    if (md5_) md5_->stop();
    hashValid_ = false;
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return false;
    end_ = length;
    return true;
}

bool DownloadTempFile::restartHash(std::int64_t length) {
    hashValid_ = false;
    hashed_ = 0;
    if (!md5_) return true;
    if (fd_ < 0) return false;
    // The hash covers the file's first bytes, read back on the hashing
    // thread while the download goes on; the file must hold them.
    const std::int64_t have = size();
    if (have < length || length < 0) return false;
    end_ = have;
    if (!md5_->reset(have)) return false;
    hashed_ = have;
    hashValid_ = true;
    return true;
}

std::string DownloadTempFile::readAt(std::int64_t from, std::size_t limit) {
    if (fd_ < 0) return std::string();
    writeHeld();
    std::string out(limit, '\0');
    const ssize_t n = readFully(fd_, out.data(), limit, from);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string DownloadTempFile::md5Hex() {
    const std::int64_t have = size();
    if (have < 0) return std::string();
    if (md5_ && hashValid_ && hashed_ == have) {
        std::string running = md5_->hexDigest();
        if (!running.empty()) return running;
    }
    // The running hash does not describe the file (cut back, written
    // elsewhere, not kept, or failed): read it whole.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    std::vector<char> block(kReadBlock);
    for (std::int64_t pos = 0; ok;) {
        const ssize_t n = readFully(fd_, block.data(), block.size(), pos);
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = EVP_DigestUpdate(ctx, block.data(), static_cast<std::size_t>(n)) == 1;
        pos += n;
    }
    ok = ok && EVP_DigestFinal_ex(ctx, d, &len) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? HexDigest(d, len) : std::string();
}

bool DownloadTempFile::diskFull() const { return writeErrno_ == ENOSPC || writeErrno_ == EDQUOT; }

bool DownloadTempFile::close() {
    bool ok = true;
    writeHeld();
    if (stream_) {
        ok = std::fclose(stream_) == 0;
        stream_ = nullptr;
    }
    // The hashing thread reads the file: it ends before the descriptor does.
    md5_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    ok = ok && !writeFailed_;
    writeFailed_ = false;
    hashValid_ = false;
    return ok;
}
