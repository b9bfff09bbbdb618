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

constexpr std::size_t kWriteBlock = 1024 * 1024;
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
    // The stream passes every write straight on: the bytes gather here, in
    // a block that the hash can take over without a copy.
    std::setvbuf(f, nullptr, _IONBF, 0);
    fd_ = fd;
    stream_ = f;
    writeFailed_ = false;
    writeErrno_ = 0;
    hashValid_ = false;
    hashed_ = 0;
    pending_.clear();
    if (hashed && !md5_) md5_ = std::make_unique<DownloadHasher>();
    if (!hashed) md5_.reset();
    return true;
}

ssize_t DownloadTempFile::onWrite(void* cookie, const char* buf, std::size_t size) {
    auto* self = static_cast<DownloadTempFile*>(cookie);
    if (self->writeFailed_) return 0;
    std::size_t taken = 0;
    while (taken < size) {
        if (self->pending_.capacity() < kWriteBlock) self->pending_.reserve(kWriteBlock);
        const std::size_t n = std::min(size - taken, kWriteBlock - self->pending_.size());
        self->pending_.insert(self->pending_.end(), buf + taken, buf + taken + n);
        taken += n;
        // A full block goes to the file at once.
        if (self->pending_.size() >= kWriteBlock && !self->writePending()) {
            // What reached the file counts; the rest of this block is lost.
            return 0;
        }
    }
    return static_cast<ssize_t>(taken);
}

bool DownloadTempFile::writePending() {
    if (pending_.empty()) return !writeFailed_;
    std::size_t done = 0;
    while (!writeFailed_ && done < pending_.size()) {
        const std::size_t piece = std::min(pending_.size() - done, kWriteCall);
        ssize_t n = ::write(fd_, pending_.data() + done, piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeErrno_ = n < 0 ? errno : ENOSPC;
            writeFailed_ = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Only bytes that reached the file enter the hash; a whole block goes
    // over as it is.
    if (hashValid_ && done > 0) {
        hashed_ += static_cast<std::int64_t>(done);
        if (done == pending_.size()) {
            pending_ = md5_->hand(std::move(pending_));
        } else {
            md5_->feed(pending_.data(), done);
        }
    }
    pending_.clear();
    return !writeFailed_;
}

bool DownloadTempFile::flush() { return fd_ >= 0 && writePending(); }

int DownloadTempFile::onClose(void*) { return 0; }  // the descriptor is closed by close()

std::int64_t DownloadTempFile::size() {
    if (fd_ < 0) return -1;
    writePending();
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool DownloadTempFile::truncate(std::int64_t length) {
    if (fd_ < 0) return false;
    writePending();
    hashValid_ = false;
    return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool DownloadTempFile::restartHash(std::int64_t length) {
    hashValid_ = false;
    hashed_ = 0;
    if (!md5_) return true;
    if (fd_ < 0 || !md5_->reset()) return false;
    writePending();
    std::vector<char> block(length > 0 ? kReadBlock : 0);
    std::int64_t pos = 0;
    while (pos < length) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(length - pos, static_cast<std::int64_t>(kReadBlock)));
        const ssize_t n = readFully(fd_, block.data(), want, pos);
        if (n != static_cast<ssize_t>(want)) return false;
        md5_->feed(block.data(), want);
        pos += static_cast<std::int64_t>(want);
    }
    hashed_ = length;
    hashValid_ = true;
    return true;
}

std::string DownloadTempFile::readAt(std::int64_t from, std::size_t limit) {
    if (fd_ < 0) return std::string();
    writePending();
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
    if (fd_ >= 0) writePending();
    pending_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    ok = ok && !writeFailed_;
    writeFailed_ = false;
    hashValid_ = false;
    return ok;
}
