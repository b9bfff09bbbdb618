#pragma once
// Checking a downloaded installer before it may be started: a detached
// signature over the installer's bytes, made with the publisher's private
// key, must verify with the publisher's public key (a PEM file named by the
// settings). RSA and ECDSA signatures are checked over SHA-256, Ed25519
// signatures over the bytes themselves. Fails closed: no key, an unreadable
// file or signature, or any verification error gives false.

#include <string>

bool VerifyDetachedSignature(const std::string& filePath, const std::string& signaturePath,
                             const std::string& publicKeyPemPath);
