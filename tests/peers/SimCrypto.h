// The simulator's own MD5, DES-ECB (PKCS #5 fill) and Base64, on OpenSSL.
#pragma once

#include <string>

namespace qmsim {

std::string md5Hex(const std::string& data);
std::string base64Encode(const std::string& data);
// False for text that is not Base64.
bool base64Decode(const std::string& text, std::string& out);
// DES-ECB with the first 8 bytes of key; false on failure (bad fill).
bool desEncrypt(const std::string& plain, const std::string& key, std::string& out);
bool desDecrypt(const std::string& cipher, const std::string& key, std::string& out);

}  // namespace qmsim
