#include "helper/ProcessHelper/InstallerSignature.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {
bool readAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
}  // namespace

bool VerifyDetachedSignature(const std::string& filePath, const std::string& signaturePath,
                             const std::string& publicKeyPemPath) {
    if (publicKeyPemPath.empty()) return false;
    std::FILE* kf = std::fopen(publicKeyPemPath.c_str(), "rb");
    if (!kf) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_PUBKEY(kf, nullptr, nullptr, nullptr),
                                                            &EVP_PKEY_free);
    std::fclose(kf);
    if (!key) return false;

    std::string data, sig;
    if (!readAll(filePath, data) || !readAll(signaturePath, sig) || sig.empty()) return false;

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx) return false;
    const int type = EVP_PKEY_get_base_id(key.get());
    const EVP_MD* md = (type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}
