#pragma once
// MD5, DES-ECB (PKCS #5 fill) and Base64 over OpenSSL libcrypto.
// The OpenSSL "default" and "legacy" providers are loaded once, on the first
// call of InitCrypto or of any DES function; when DES-ECB is not available
// an error goes to stderr and the DES functions give empty results.

#include <cstddef>
#include <string>

// Loads the providers; false (and a message on stderr) when DES-ECB cannot
// be used. Safe to call many times from any thread.
bool InitCrypto();

// MD5 digest as 32 lower-case hex digits.
std::wstring GetStringMd5(const char* text);
std::wstring GetStringMd5(const std::string& bytes);
std::string GetStringMd5Narrow(const std::string& bytes);
// A digest as lower-case hex digits.
std::string HexDigest(const unsigned char* digest, size_t length);
// MD5 of a whole local file; "" when it cannot be opened.
std::string GetFileMd5(const std::string& path);

// DES-ECB with the first 8 bytes of `key` (a shorter key is filled with zero
// bytes). The result is allocated with malloc and owned by the caller; the
// return value is its length (0 and *out = nullptr on failure). A decryption
// whose fill bytes are invalid returns the bytes before the last block.
int DesEncrypt(const unsigned char* data, unsigned char** out, int length, const char* key);
int DesDecrypt(const unsigned char* data, unsigned char** out, int length, const char* key);
std::string DesEncryptBytes(const std::string& plain, const std::string& key);
std::string DesDecryptBytes(const std::string& cipher, const std::string& key);

// Base64 of the DES cipher text of `text`; any length.
std::string DesEncryptToBase64(const char* text, const char* key);
std::string DesEncryptToBase64(const std::string& text, const std::string& key);
// The plain bytes of Base64 DES cipher text ("" for invalid Base64).
std::string DesDecryptFromBase64(const char* text, const char* key);
std::string DesDecryptFromBase64(const std::string& text, const std::string& key);

// Standard Base64 with "=" fill and no line breaks.
std::string Base64Encode(const std::string& data);
// Decodes standard Base64; false for invalid text.
bool Base64Decode(const std::string& text, std::string& out);
