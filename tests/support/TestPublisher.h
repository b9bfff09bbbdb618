#pragma once
// A publisher key of the tests' own: a fresh Ed25519 key whose public half
// is written as PEM (what the client's "publisher_public_key_file" names),
// and detached signatures made with it. The key file is the user's alone to
// change (mode 0644).

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

class TestPublisher {
public:
    explicit TestPublisher(const std::string& pemPath) : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
    {
        if (std::FILE* f = std::fopen(pemPath.c_str(), "wb")) {
            PEM_write_PUBKEY(f, key_);
            std::fclose(f);
        }
        // Whatever the umask: the client refuses a key others may change.
        ::chmod(pemPath.c_str(), 0644);
    }
    ~TestPublisher() { EVP_PKEY_free(key_); }
    TestPublisher(const TestPublisher&) = delete;
    TestPublisher& operator=(const TestPublisher&) = delete;

    std::string sign(const std::string& content) const
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        std::size_t len = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
        EVP_DigestSign(ctx, nullptr, &len, bytes, content.size());
        std::string sig(len, '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len, bytes, content.size());
        EVP_MD_CTX_free(ctx);
        sig.resize(len);
        return sig;
    }

private:
    EVP_PKEY* key_;
};
