/*
 * Checks a detached signature over a file against a publisher public key that is read only through
 * ReadTrustedFile. SignatureCheck is used in order: begin loads the key, keeps the signature and
 * sets up a SHA-256 verify context; update feeds the file's bytes; finish verifies. Ed25519 and
 * Ed448 keys cannot be fed in pieces, so for them update ignores its data, and finish maps the
 * whole file from the descriptor and verifies it in one call. VerifyDetachedSignature drives these
 * steps, with ReadSmallFile fetching the signature, and any failing step gives false.
 */
#include "engine/InstallerSignature.h"

#include "quillmerecommon/Logger.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// The most bytes a publisher key file may have.
constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;

// The publisher's public key, read only when nobody but this user or the
// system can have put the file there (TrustedFile.h); `read` says why not.
EVP_PKEY* loadPublisherKey(const std::string& path, TrustedRead& read) {
    read = ReadTrustedFile(path, kMaxKeyFileBytes);
    if (read.verdict != FileTrust::Trusted) {
        if (read.verdict != FileTrust::Unset) QM_LOG("publisher key refused: %s", DescribeTrust(read).c_str());
        return nullptr;
    }
    BIO* bio = BIO_new_mem_buf(read.bytes.data(), static_cast<int>(read.bytes.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    // The key file's bytes are dropped once parsed; the rest of the TrustedRead stays for
    // keyFile().
    read.bytes.clear();
    if (!key) QM_LOG("publisher key refused: %s holds no public key", read.where.c_str());
    return key;
}

// Ed25519 and Ed448 sign the whole message at once, with no separate digest.
bool oneShot(EVP_PKEY* key) {
    const int type = EVP_PKEY_get_base_id(key);
    return type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448;
}

}  // namespace

struct SignatureCheck::State {
    EVP_PKEY* key = nullptr;
    TrustedRead keyFile;
    EVP_MD_CTX* ctx = nullptr;
    std::string signature;
    bool ready = false;
};

SignatureCheck::SignatureCheck() : state_(new State) {}

SignatureCheck::~SignatureCheck() {
    EVP_MD_CTX_free(state_->ctx);
    EVP_PKEY_free(state_->key);
    delete state_;
}

bool SignatureCheck::begin(const std::string& publicKeyPemPath, const std::string& signature) {
    // A new begin first drops any earlier key and readiness, so after a failed begin the check
    // refuses update and finish.
    state_->ready = false;
    state_->keyFile = TrustedRead();
    EVP_PKEY_free(state_->key);
    // The key is loaded before the signature's size is checked, so keyFile() reports the key's
    // trust even when the signature is refused.
    state_->key = loadPublisherKey(publicKeyPemPath, state_->keyFile);
    if (signature.empty() || signature.size() > kMaxSignatureBytes) return false;
    if (!state_->key) return false;
    EVP_MD_CTX_free(state_->ctx);
    state_->ctx = EVP_MD_CTX_new();
    if (!state_->ctx) return false;
    // Only digest-based keys are set up here; one-shot keys are set up in finish.
    if (!oneShot(state_->key) &&
        EVP_DigestVerifyInit(state_->ctx, nullptr, EVP_sha256(), nullptr, state_->key) != 1)
        return false;
    state_->signature = signature;
    state_->ready = true;
    return true;
}

const TrustedRead& SignatureCheck::keyFile() const { return state_->keyFile; }

void SignatureCheck::update(const char* data, std::size_t size) {
    if (!state_->ready || oneShot(state_->key) || size == 0) return;
    // One failed update clears readiness, which makes finish return false.
    if (EVP_DigestVerifyUpdate(state_->ctx, data, size) != 1) state_->ready = false;
}

bool SignatureCheck::finish(int fd) {
    if (!state_->ready) return false;
    // Each begin allows one finish, because readiness is cleared before verifying.
    state_->ready = false;
    const auto* sig = reinterpret_cast<const unsigned char*>(state_->signature.data());
    const std::size_t sigSize = state_->signature.size();
    if (!oneShot(state_->key)) return EVP_DigestVerifyFinal(state_->ctx, sig, sigSize) == 1;
    struct stat st {};
    // The descriptor must be a regular file; it is mapped from offset 0, so its read position does
    // not matter.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void* map = nullptr;
    if (size > 0) {
        map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) return false;
    }
    // For an empty file a one-byte static gives a non-null pointer with length 0.
    static const unsigned char empty = 0;
    const auto* bytes = size > 0 ? static_cast<const unsigned char*>(map) : &empty;
    const bool ok = EVP_DigestVerifyInit(state_->ctx, nullptr, nullptr, nullptr, state_->key) == 1 &&
                    EVP_DigestVerify(state_->ctx, sig, sigSize, bytes, size) == 1;
    if (map) ::munmap(map, size);
    return ok;
}

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& out) {
    // O_NOFOLLOW fails the open when the last path component is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // More than `limit` bytes fails the read instead of truncating it; exactly `limit` bytes
        // are accepted.
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            ok = false;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool VerifyDetachedSignature(const std::string& filePath, const std::string& signaturePath,
                             const std::string& publicKeyPemPath) {
    std::string signature;
    if (!ReadSmallFile(signaturePath, SignatureCheck::kMaxSignatureBytes, signature)) return false;
    SignatureCheck check;
    if (!check.begin(publicKeyPemPath, signature)) return false;
    const int fd = ::open(filePath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        check.update(buffer.data(), static_cast<std::size_t>(n));
    }
    // finish needs the same descriptor only for one-shot keys; for the others it uses what update
    // fed it.
    ok = ok && check.finish(fd);
    ::close(fd);
    return ok;
}
