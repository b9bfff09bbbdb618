/*
 * Wraps OpenSSL libcrypto. A process-wide state, set up once on first use, loads the providers and
 * fetches DES-ECB. Every DES entry point goes through desRun, whether it returns a std::string, a
 * malloc buffer or Base64 text. MD5 is taken in one call for strings and streamed for files.
 * Base64 feeds EVP_EncodeBlock and EVP_DecodeBlock in slices that keep whole groups together, so
 * any length fits their int counts.
 */
#include "quillmerecommon/CryptoHelpers.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// desOk is true only when both providers loaded and the fetch gave a cipher. Every DES path checks
// it before using des.
struct CryptoState {
    bool desOk = false;
    EVP_CIPHER* des = nullptr;  // fetched once, kept for the process
};

CryptoState& cryptoState() {
    static CryptoState state;
    static std::once_flag once;
    // call_once runs the loading exactly once, even when several threads make their first call
    // together. A failed load is never retried, so desOk stays false for the rest of the process.
    std::call_once(once, [] {
        // "legacy" holds DES in OpenSSL 3; "default" must be loaded
        // explicitly once another provider is.
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER* def = OSSL_PROVIDER_load(nullptr, "default");
        state.des = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
        state.desOk = legacy != nullptr && def != nullptr && state.des != nullptr;
        if (!state.desOk) {
            std::fprintf(stderr,
                         "QuillMere: DES-ECB is not available from OpenSSL (legacy provider %s); "
                         "requests to PC-hosted devices cannot be made\n",
                         legacy != nullptr ? "loaded" : "missing");
        }
    });
    return state;
}


// Turns each byte into one wide character. It is used only on hex digests, which are all ASCII.
std::wstring widenAscii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Runs DES-ECB over `data`; false when the cipher cannot be set up. A
// decryption whose fill is invalid keeps what the update steps produced.
bool desRun(const unsigned char* data, size_t length, const char* key, bool encrypt, std::string& out) {
    // The output is cleared first, so every failure leaves it empty.
    out.clear();
    CryptoState& st = cryptoState();
    if (!st.desOk || key == nullptr) return false;
    unsigned char k[8] = {};
    // strlen stops the key at its first zero byte. A std::string key passed through c_str() is
    // therefore cut there as well. A key "abcdefghij" uses "abcdefgh".
    size_t kl = std::strlen(key);
    std::memcpy(k, key, kl < 8 ? kl : 8);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    // ECB takes no IV, so none is passed. Padding stays at OpenSSL's default, which gives the PKCS
    // #5 fill.
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), st.des, k, nullptr, encrypt ? 1 : 0, nullptr) != 1)
        return false;
    // Leaves room for the input plus the fill block that encryption adds. A 10-byte input encrypts
    // to 16 bytes.
    out.resize(length + 16);
    size_t total = 0;
    // Feed in slices so any length fits the int counts of the interface.
    const size_t slice = 1 << 20;
    for (size_t off = 0; off < length; off += slice) {
        int n = 0;
        size_t chunk = std::min(slice, length - off);
        if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&out[total]), &n, data + off,
                             static_cast<int>(chunk)) != 1) {
            out.resize(total);
            return true;
        }
        total += static_cast<size_t>(n);
    }
    int n = 0;
    // When decrypting, the update steps hold back the last block until this call. If its fill is
    // invalid, the call fails and that block is dropped. For 16 bytes of cipher text with a bad
    // fill, the updates give 8 bytes and those 8 bytes are the result.
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(&out[total]), &n) == 1)
        total += static_cast<size_t>(n);
    out.resize(total);
    return true;
}

// Writes a zero byte after the data so a text result can be read as a C string; the returned
// length leaves that byte out.
int toMalloc(const std::string& bytes, unsigned char** out) {
    *out = static_cast<unsigned char*>(std::malloc(bytes.size() + 1));
    if (*out == nullptr) return 0;
    std::memcpy(*out, bytes.data(), bytes.size());
    (*out)[bytes.size()] = 0;
    return static_cast<int>(bytes.size());
}

// DesEncrypt and DesDecrypt: the result in a buffer of malloc's.
int desToMalloc(const unsigned char* data, unsigned char** out, int length, const char* key, bool encrypt) {
    // A null out returns 0 and touches nothing. Otherwise *out is set to null before any other
    // check, so every later failure leaves it null.
    if (out == nullptr) return 0;
    *out = nullptr;
    // Null data is accepted only with length 0. Encrypting that gives one 8-byte fill block.
    if (length < 0 || (data == nullptr && length > 0)) return 0;
    std::string bytes;
    if (!desRun(data, static_cast<size_t>(length), key, encrypt, bytes)) return 0;
    return toMalloc(bytes, out);
}

}  // namespace

// Writes the high nibble of each byte first, so the byte 0x3f gives "3f" and n bytes give 2n
// characters.
std::string HexDigest(const unsigned char* d, size_t n) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s.push_back(hex[d[i] >> 4]);
        s.push_back(hex[d[i] & 0x0F]);
    }
    return s;
}

// Only triggers the one-time load in cryptoState and reports its result.
bool InitCrypto() { return cryptoState().desOk; }

std::string GetStringMd5Narrow(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // EVP_Digest computes MD5 in one call; MD5 gives 16 bytes, so 32 hex digits. A failed call
    // gives "".
    if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_md5(), nullptr) != 1) return std::string();
    return HexDigest(md, len);
}

std::wstring GetStringMd5(const std::string& bytes) { return widenAscii(GetStringMd5Narrow(bytes)); }
// A null text is hashed as the empty string.
std::wstring GetStringMd5(const char* text) { return GetStringMd5(std::string(text != nullptr ? text : "")); }

// Reads the file in 64 KiB pieces, so a file of any size is digested without being held in memory.
std::string GetFileMd5(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::string();
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
        std::fclose(f);
        return std::string();
    }
    std::unique_ptr<unsigned char[]> buf(new unsigned char[64 * 1024]);
    size_t n;
    while ((n = std::fread(buf.get(), 1, 64 * 1024, f)) > 0) EVP_DigestUpdate(ctx.get(), buf.get(), n);
    // A read error and end of file both stop the loop with n == 0. ferror tells them apart.
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) return std::string();  // a digest of part of the file is no digest
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return std::string();
    return HexDigest(md, len);
}

// A successful encryption always yields at least 8 bytes, so "" here means DES could not be set
// up.
std::string DesEncryptBytes(const std::string& plain, const std::string& key) {
    std::string out;
    desRun(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), key.c_str(), true, out);
    return out;
}

std::string DesDecryptBytes(const std::string& cipher, const std::string& key) {
    std::string out;
    desRun(reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(), key.c_str(), false, out);
    return out;
}

int DesEncrypt(const unsigned char* data, unsigned char** out, int length, const char* key) {
    return desToMalloc(data, out, length, key, true);
}

int DesDecrypt(const unsigned char* data, unsigned char** out, int length, const char* key) {
    return desToMalloc(data, out, length, key, false);
}

// Each started group of 3 bytes becomes 4 characters, and one more byte holds the terminating zero
// EVP_EncodeBlock writes. For 5 bytes, 4 * ((5 + 2) / 3) + 1 = 9, of which 8 are kept.
std::string Base64Encode(const std::string& data) {
    if (data.empty()) return std::string();
    std::string out;
    out.resize(4 * ((data.size() + 2) / 3) + 1);
    // EVP_EncodeBlock writes no line breaks; feed whole groups of 3 bytes.
    size_t written = 0;
    // Because the slice size is a multiple of 3, only the last slice can end in a partial group,
    // so "=" fill appears only at the very end of the output.
    const size_t slice = 3 * (1 << 20);
    for (size_t off = 0; off < data.size(); off += slice) {
        size_t chunk = std::min(slice, data.size() - off);
        int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[written]),
                                reinterpret_cast<const unsigned char*>(data.data() + off),
                                static_cast<int>(chunk));
        if (n < 0) return std::string();
        written += static_cast<size_t>(n);
    }
    out.resize(written);
    return out;
}

// The checks come first: the length must be a multiple of 4, "=" may occur only in the last two
// places, and every other character must come from the standard alphabet.
bool Base64Decode(const std::string& text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    if (text.size() % 4 != 0) return false;
    size_t pad = 0;
    if (text.back() == '=') ++pad;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++pad;
    for (size_t i = 0; i < text.size() - pad; ++i) {
        char c = text[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '/';
        if (!ok) return false;
    }
    // EVP_DecodeBlock gives 3 bytes for every 4 characters, counting fill as zero bytes. The
    // trailing resize therefore subtracts pad: "QQ==" decodes to 3 bytes, then 1.
    out.resize(text.size() / 4 * 3);
    size_t written = 0;
    // Because the slice size is a multiple of 4, no group is split between slices.
    const size_t slice = 4 * (1 << 20);
    for (size_t off = 0; off < text.size(); off += slice) {
        size_t chunk = std::min(slice, text.size() - off);
        int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[written]),
                                reinterpret_cast<const unsigned char*>(text.data() + off),
                                static_cast<int>(chunk));
        if (n < 0) {
            out.clear();
            return false;
        }
        written += static_cast<size_t>(n);
    }
    out.resize(written - pad);
    return true;
}

// When DES is not available, the result is "" rather than the Base64 of nothing.
std::string DesEncryptToBase64(const std::string& text, const std::string& key) {
    std::string cipher;
    if (!desRun(reinterpret_cast<const unsigned char*>(text.data()), text.size(), key.c_str(), true, cipher))
        return std::string();
    return Base64Encode(cipher);
}

std::string DesEncryptToBase64(const char* text, const char* key) {
    // A null key gives "". A null text is encrypted as empty, which gives one fill block.
    if (key == nullptr) return std::string();
    return DesEncryptToBase64(std::string(text != nullptr ? text : ""), std::string(key));
}

std::string DesDecryptFromBase64(const std::string& text, const std::string& key) {
    std::string cipher;
    // Empty text, invalid Base64, or Base64 that decodes to no bytes all give "" without running
    // DES.
    if (text.empty() || !Base64Decode(text, cipher) || cipher.empty()) return std::string();
    std::string plain;
    desRun(reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(), key.c_str(), false, plain);
    return plain;
}

std::string DesDecryptFromBase64(const char* text, const char* key) {
    // Either argument null gives "".
    if (text == nullptr || key == nullptr) return std::string();
    return DesDecryptFromBase64(std::string(text), std::string(key));
}
