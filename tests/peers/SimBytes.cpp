/*
 * Implements SimBytes as a view (offset_, length_) onto a shared, immutable Blob, and SimSpool,
 * which builds such a Blob from appended pieces. A Blob holds its bytes in a string, or in an
 * unlinked temporary file that is read with pread, so readers never share a file position. A spool
 * keeps bytes in memory until they would pass kSpoolInMemory (4 MiB). After that it writes to the
 * file in batches of at least kReadPiece (1 MiB). It hashes every accepted piece as it goes, so
 * finish() can store the MD5 in the new Blob without reading the content again.
 */
#include "peers/SimBytes.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace qmsim {

namespace {

// Content above this size is kept on disk by a spool.
constexpr std::size_t kSpoolInMemory = 4u << 20;
// Size of the buffers used to hash and compare file content, and the smallest batch a spool on
// disk writes at once.
constexpr std::size_t kReadPiece = 1u << 20;

// Owns an OpenSSL digest context for MD5; it cannot be copied, because two copies would free the
// same context.
class Md5 {
public:
    Md5() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr); }
    ~Md5() { EVP_MD_CTX_free(ctx_); }
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void add(const char* data, std::size_t length) { EVP_DigestUpdate(ctx_, data, length); }
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx_, digest, &n);
        // Each digest byte becomes two lower-case hex characters, high nibble first; for example
        // 0xa3 gives "a3".
        static const char* const kHex = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < n; ++i) {
            out += kHex[digest[i] >> 4];
            out += kHex[digest[i] & 15];
        }
        // Restarts the context after finalising, so a later add() or hex() begins a fresh digest
        // instead of using a finished one.
        EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr);
        return out;
    }

private:
    EVP_MD_CTX* ctx_;
};

// A temporary file that has no name: gone when its descriptor closes.
int anonymousFile() {
    // mkstemp rewrites the XXXXXX in place, so the path is copied into a writable, NUL-terminated
    // buffer; unlinking right after creation leaves the file reachable only through the returned
    // descriptor.
    std::string path = (std::filesystem::temp_directory_path() / "qmsim_XXXXXX").string();
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd >= 0) unlink(name.data());
    return fd;
}

// Repeats pwrite at the advancing offset until every byte is written, retrying on EINTR; an error
// or a zero-byte write returns false, possibly after part of the data was written.
bool writeAll(int fd, std::size_t offset, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = pwrite(fd, data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        offset += static_cast<std::size_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Shared by every SimBytes copy and slice of one content; md5 is mutable so it can be filled in
// through the const pointer that SimBytes holds.
struct SimBytes::Blob {
    std::string bytes;  // in memory, when fd < 0
    int fd = -1;
    std::size_t fileSize = 0;
    mutable std::once_flag md5Once;
    mutable std::string md5;

    // The descriptor closes only when the last SimBytes that shares this Blob goes away, and the
    // unnamed file goes with it.
    ~Blob() {
        if (fd >= 0) close(fd);
    }
    std::size_t size() const { return fd >= 0 ? fileSize : bytes.size(); }
};

SimBytes::SimBytes() : SimBytes(std::string()) {}

SimBytes::SimBytes(std::string bytes) {
    auto blob = std::make_shared<Blob>();
    blob->bytes = std::move(bytes);
    length_ = blob->size();
    blob_ = std::move(blob);
}

SimBytes::SimBytes(const char* bytes) : SimBytes(std::string(bytes ? bytes : "")) {}

SimBytes::SimBytes(std::shared_ptr<const Blob> blob) : blob_(std::move(blob)), length_(blob_->size()) {}

// The MD5 cache in the Blob applies only to a view that covers the whole Blob.
bool SimBytes::whole() const { return offset_ == 0 && length_ == blob_->size(); }

std::size_t SimBytes::size() const { return length_; }

const char* SimBytes::memory() const { return blob_->fd >= 0 ? nullptr : blob_->bytes.data() + offset_; }

// Offsets are relative to this view and clamped to it; with length_ 10, slice(8, 5) keeps 2 bytes
// and slice(20, 5) keeps 0 bytes, at the end.
SimBytes SimBytes::slice(std::size_t offset, std::size_t length) const {
    SimBytes out = *this;
    out.offset_ = offset_ + std::min(offset, length_);
    out.length_ = std::min(length, length_ - std::min(offset, length_));
    return out;
}

// The offset is clamped against the view, then shifted by offset_ into the Blob; a file read stops
// early on error or end of file, so the count returned may be short.
std::size_t SimBytes::read(std::size_t offset, char* out, std::size_t length) const {
    if (offset >= length_) return 0;
    length = std::min(length, length_ - offset);
    offset += offset_;
    if (blob_->fd < 0) {
        std::memcpy(out, blob_->bytes.data() + offset, length);
        return length;
    }
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = pread(blob_->fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::string SimBytes::str() const {
    if (const char* m = memory()) return std::string(m, length_);
    // The string shrinks to what read() delivered, so a failed file read gives a shorter string
    // rather than zero-filled bytes.
    std::string out(length_, '\0');
    out.resize(read(0, out.data(), out.size()));
    return out;
}

std::string SimBytes::md5() const {
    auto digest = [this] {
        Md5 md5;
        if (const char* m = memory()) {
            md5.add(m, length_);
        } else {
            std::vector<char> piece(kReadPiece);
            for (std::size_t at = 0, n; (n = read(at, piece.data(), piece.size())) > 0; at += n) md5.add(piece.data(), n);
        }
        return md5.hex();
    };
    // A slice is hashed again on every call; a whole view computes its hash at most once, and the
    // result is shared through the Blob by all copies.
    if (!whole()) return digest();
    std::call_once(blob_->md5Once, [&] { blob_->md5 = digest(); });
    return blob_->md5;
}

bool operator==(const SimBytes& a, const SimBytes& b) {
    if (a.size() != b.size()) return false;
    // Sizes already match here, so the same Blob at the same offset means the same bytes.
    if (a.blob_ == b.blob_ && a.offset_ == b.offset_) return true;
    if (a.memory() && b.memory()) return std::memcmp(a.memory(), b.memory(), a.size()) == 0;
    std::vector<char> x(kReadPiece), y(kReadPiece);
    for (std::size_t at = 0; at < a.size();) {
        std::size_t n = a.read(at, x.data(), x.size());
        // A read of 0 bytes from a, or a short read from b, counts as unequal.
        if (n == 0 || b.read(at, y.data(), n) != n || std::memcmp(x.data(), y.data(), n) != 0) return false;
        at += n;
    }
    return true;
}

struct SimSpool::State {
    // All the content while in memory; once on disk, the bytes after
    // fileSize not written yet (written in pieces of kReadPiece or more).
    std::string memory;
    int fd = -1;
    std::size_t fileSize = 0;
    Md5 md5;

    ~State() {
        if (fd >= 0) close(fd);
    }
    std::size_t size() const { return fileSize + memory.size(); }
    // Writes the pending bytes at fileSize; on failure the file is cut back to fileSize, and
    // memory still holds the bytes.
    bool flush() {
        if (!writeAll(fd, fileSize, memory.data(), memory.size())) {
            // Whatever part was written is cut off again.
            if (ftruncate(fd, static_cast<off_t>(fileSize)) != 0) std::perror("simulator spool");
            return false;
        }
        fileSize += memory.size();
        memory.clear();
        return true;
    }
};

SimSpool::SimSpool() : state_(std::make_unique<State>()) {}
SimSpool::~SimSpool() = default;
SimSpool::SimSpool(SimSpool&&) noexcept = default;
SimSpool& SimSpool::operator=(SimSpool&&) noexcept = default;

bool SimSpool::append(const char* data, std::size_t length) {
    State& s = *state_;
    // Moves to disk on the append that would pass 4 MiB; holding 3 MiB and appending 2 MiB creates
    // the file, and the 5 MiB buffer is then flushed at once.
    if (s.fd < 0 && s.memory.size() + length > kSpoolInMemory) {
        s.fd = anonymousFile();
        if (s.fd < 0) return false;
    }
    s.memory.append(data, length);
    if (s.fd >= 0 && s.memory.size() >= kReadPiece && !s.flush()) {
        // Only this call's bytes are dropped; bytes that were pending before it stay buffered for
        // a later flush.
        s.memory.resize(s.memory.size() - length);
        return false;
    }
    // Hashed only after the bytes are kept, so the digest always matches the content the spool
    // holds.
    s.md5.add(data, length);
    return true;
}

bool SimSpool::append(const SimBytes& bytes) {
    if (bytes.memory()) return append(bytes.memory(), bytes.size());
    std::vector<char> piece(kReadPiece);
    // If a piece fails, the pieces appended before it stay in the spool.
    for (std::size_t at = 0, n; (n = bytes.read(at, piece.data(), piece.size())) > 0; at += n) {
        if (!append(piece.data(), n)) return false;
    }
    return true;
}

std::size_t SimSpool::size() const { return state_->size(); }

SimBytes SimSpool::finish() {
    State& s = *state_;
    auto blob = std::make_shared<SimBytes::Blob>();
    if (s.fd >= 0) {
        // On a failed flush the error is printed, and the Blob receives the file only as far as it
        // was written.
        if (!s.flush()) std::perror("simulator spool");
        blob->fd = s.fd;
        blob->fileSize = s.fileSize;
        // The descriptor now belongs to the Blob; clearing it stops State's destructor from
        // closing it.
        s.fd = -1;
    } else {
        blob->bytes = std::move(s.memory);
    }
    const std::string md5 = s.md5.hex();
    // Pre-filling the cache lets md5() on the whole result return without reading the content.
    std::call_once(blob->md5Once, [&] { blob->md5 = md5; });
    state_ = std::make_unique<State>();
    return SimBytes(std::shared_ptr<const SimBytes::Blob>(std::move(blob)));
}

}  // namespace qmsim
