#pragma once
// Checking a downloaded installer before it may be started: a detached
// signature over the installer's bytes, made with the publisher's private
// key, must verify with the publisher's public key (a PEM file named by the
// settings, read only when nobody but this user or the system can have put
// it there: TrustedFile.h). RSA
// and ECDSA signatures are checked over SHA-256, Ed25519 and Ed448
// signatures over the bytes themselves. Fails closed: no key, an unreadable
// file or signature, or any verification error gives false.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/TrustedFile.h"

// A signature checked over bytes that arrive in pieces (a download, a
// copy): nothing of the file is held in memory. RSA and ECDSA keys hash the
// pieces as they come; Ed25519 and Ed448 sign the message itself, which
// finish() reads through a read-only mapping of the file that holds it.
class SignatureCheck {
public:
    SignatureCheck();
    ~SignatureCheck();
    SignatureCheck(const SignatureCheck&) = delete;
    SignatureCheck& operator=(const SignatureCheck&) = delete;

    // Most bytes a detached signature may have.
    static constexpr std::size_t kMaxSignatureBytes = 16 * 1024;

    // False when the key is missing or refused, or the signature is empty
    // or too long.
    bool begin(const std::string& publicKeyPemPath, const std::string& signature);
    // What begin() found of the key file (its verdict and where; never its
    // bytes): a refusal for the file's place or mode is IsUnsafePlace.
    const TrustedRead& keyFile() const;
    // The next piece of the signed bytes.
    void update(const char* data, std::size_t size);
    // The verdict over the bytes fed, which `fd` holds from its start.
    bool finish(int fd);

private:
    struct State;
    State* state_;
};

bool VerifyDetachedSignature(const std::string& filePath, const std::string& signaturePath,
                             const std::string& publicKeyPemPath);

// The bytes of a small file (at most `limit`, never through a link); false
// when it cannot be read or is longer.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& out);
