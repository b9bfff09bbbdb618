/*
 * Wraps OpenSSL's EVP interface to give the simulator MD5 as lowercase hex, Base64 without line
 * breaks, and DES-ECB with padding. Every DES call first makes sure the default and legacy
 * providers are loaded, once per process, because DES-ECB is fetched by name from the legacy
 * provider. If that provider is missing, the process aborts instead of running on without DES.
 */
#include "peers/SimCrypto.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace qmsim {

namespace {

// Runs only once per process through call_once. A missing legacy provider stops the process here
// with a message, instead of letting every later DES call quietly return false.
void loadProviders() {
    static std::once_flag once;
    std::call_once(once, [] {
        OSSL_PROVIDER_load(nullptr, "default");
        if (!OSSL_PROVIDER_load(nullptr, "legacy")) {
            std::fprintf(stderr, "simulator: OpenSSL legacy provider (DES) unavailable\n");
            std::abort();
        }
    });
}

// Shared body of desEncrypt and desDecrypt. A key shorter than 8 bytes is refused before any
// OpenSSL call, and DES-ECB reads only its first 8 bytes. Padding is left at the EVP default, so
// decrypting with the wrong key or a length that is not a multiple of 8 fails in the final step
// and returns false.
bool desRun(const std::string& in, const std::string& key, bool encrypt, std::string& out) {
    loadProviders();
    if (key.size() < 8) return false;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                       &EVP_CIPHER_CTX_free);
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    if (!ctx || !cipher) {
        EVP_CIPHER_free(cipher);
        return false;
    }
    bool ok = EVP_CipherInit_ex2(ctx.get(), cipher, reinterpret_cast<const unsigned char*>(key.data()),
                                 nullptr, encrypt ? 1 : 0, nullptr) == 1;
    EVP_CIPHER_free(cipher);
    if (!ok) return false;
    // Encryption adds at most one 8-byte padding block, so the input size plus 16 always fits. The
    // string is cut to the real length n1+n2 afterwards.
    out.assign(in.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&out[0]), &n1,
                         reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1)
        return false;
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(&out[n1]), &n2) != 1) return false;
    out.resize(static_cast<size_t>(n1 + n2));
    return true;
}

}  // namespace

// For MD5, EVP_Digest sets len to 16. Each byte becomes two lowercase hex digits, high nibble
// first, so the result has 32 characters.
std::string md5Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// EVP_EncodeBlock writes 4 characters for every started group of 3 bytes, padding with '=', and
// then a terminating NUL, which is what the +1 is for. For example, 5 bytes need 4*((5+2)/3)+1 =
// 9, and the string is resized to the 8 characters returned.
std::string base64Encode(const std::string& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// EVP_DecodeBlock counts pad characters as zero bytes, so its length is always a multiple of 3,
// and the trailing '=' signs are counted and taken off. For example, "QQ==" gives n = 3 and pad =
// 2, which leaves 1 byte. Input whose length is not a multiple of 4 is refused up front.
bool base64Decode(const std::string& text, std::string& out) {
    if (text.size() % 4 != 0) return false;
    out.assign(text.size() / 4 * 3 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return true;
}

bool desEncrypt(const std::string& plain, const std::string& key, std::string& out) {
    return desRun(plain, key, true, out);
}

bool desDecrypt(const std::string& cipher, const std::string& key, std::string& out) {
    return desRun(cipher, key, false, out);
}

}  // namespace qmsim
