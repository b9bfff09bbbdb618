/*
 * Checks a detached signature over a file with a publisher key read from a PEM file. The key path
 * is resolved with realpath, and the key is loaded only when the resolved file and its folder pass
 * an owner and mode check. The file and the signature are then read whole, and one
 * EVP_DigestVerify call decides; any failure gives false.
 */
#include "helper/ProcessHelper/InstallerSignature.h"

#include "quillmerecommon/Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {
bool readAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // End of file sets failbit but not badbit, so only a read error makes this fail.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Only its owner (this user or the system) may change what proves an
// installer genuine.
bool trustedMode(const struct stat& st, const char* what, const std::string& path) {
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        QM_LOG("publisher key refused: %s %s is writable by group or others", what, path.c_str());
        return false;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        QM_LOG("publisher key refused: %s %s belongs to another user", what, path.c_str());
        return false;
    }
    return true;
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The publisher's public key, read only when the file (a link is followed
// to it) and the folder that holds it are writable by their owner alone.
KeyPtr loadPublisherKey(const std::string& path) {
    KeyPtr none(nullptr, &EVP_PKEY_free);
    if (path.empty()) return none;
    char real[PATH_MAX];
    // realpath resolves links and yields an absolute path, so the checks apply to the final file
    // and a slash is always present.
    if (!::realpath(path.c_str(), real)) return none;
    const std::string file = real;
    // The folder is everything before the last slash: /etc/q/key.pem gives /etc/q, while /key.pem,
    // whose slash is at position 0, gives /.
    const std::string folder = file.substr(0, file.rfind('/') > 0 ? file.rfind('/') : 1);
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0 || !trustedMode(folderStat, "the key's folder", folder)) return none;
    // O_NOFOLLOW refuses a link swapped in after realpath, and fstat then checks the file actually
    // opened.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return none;
    struct stat fileStat {};
    if (::fstat(fd, &fileStat) != 0 || !S_ISREG(fileStat.st_mode) || !trustedMode(fileStat, "the key file", file)) {
        ::close(fd);
        return none;
    }
    // Once fdopen succeeds the stream owns fd and fclose closes it; fd is closed by hand only when
    // fdopen fails.
    std::FILE* kf = ::fdopen(fd, "rb");
    if (!kf) {
        ::close(fd);
        return none;
    }
    KeyPtr key(PEM_read_PUBKEY(kf, nullptr, nullptr, nullptr), &EVP_PKEY_free);
    std::fclose(kf);
    return key;
}
}  // namespace

bool VerifyDetachedSignature(const std::string& filePath, const std::string& signaturePath,
                             const std::string& publicKeyPemPath) {
    KeyPtr key = loadPublisherKey(publicKeyPemPath);
    if (!key) return false;

    std::string data, sig;
    if (!readAll(filePath, data) || !readAll(signaturePath, sig) || sig.empty()) return false;

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx) return false;
    const int type = EVP_PKEY_get_base_id(key.get());
    // Ed25519 and Ed448 keys need a null digest and verify the message itself; other key types
    // verify over SHA-256.
    const EVP_MD* md = (type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}
