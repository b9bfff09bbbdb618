// Temporary file of a download with a running MD5 of its content.

#include "helper/ProcessHelper/DownloadTempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <openssl/evp.h>

#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// One write call takes at most this much: larger calls make the kernel put
// the file's new pages in large folios, which here costs the writing thread
// three to six times as much system time per byte.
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
    std::size_t done = 0;
    while (done < size) {
        const std::size_t piece = std::min(size - done, kWriteCall);
        const ssize_t n = ::write(self->fd_, buf + done, piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            self->writeErrno_ = n < 0 ? errno : ENOSPC;
            self->writeFailed_ = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Only bytes that reached the file enter the hash.
    self->end_ += static_cast<std::int64_t>(done);
    if (self->hashValid_ && done > 0) {
        self->hashed_ = self->end_;
        self->md5_->extend(self->end_);
    }
    return self->writeFailed_ ? 0 : static_cast<ssize_t>(done);
}

bool DownloadTempFile::flush() { return fd_ >= 0 && !writeFailed_; }

int DownloadTempFile::onClose(void*) { return 0; }  // the descriptor is closed by close()

std::int64_t DownloadTempFile::size() {
    if (fd_ < 0) return -1;
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool DownloadTempFile::truncate(std::int64_t length) {
    if (fd_ < 0) return false;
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
