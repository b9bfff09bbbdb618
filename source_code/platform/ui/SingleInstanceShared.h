#pragma once
// Library internal: what both sides of the single-instance socket share.

#include <filesystem>
#include <string>

namespace qm_single_instance {

inline constexpr const char* kLockFileName = "instance.lock";
inline constexpr const char* kSocketFileName = "instance.sock";
inline constexpr char kKindFolder = 'F';
inline constexpr char kKindActivate = 'A';
inline constexpr unsigned char kAnswerReceived = 1;
inline constexpr unsigned char kAnswerRefused = 0;

// `given`, or SingleInstanceFolder() when empty.
std::filesystem::path resolveFolder(const std::filesystem::path& given);

enum class FolderState { Private, Missing, Unsafe };
// Whether `folder` is a real folder (no link) of this user that nobody else
// can enter. With `repair`, a missing folder is created with mode 0700 and
// one of ours with looser permissions is narrowed to 0700.
FolderState checkFolder(const std::filesystem::path& folder, bool repair);

// True when a message body is acceptable: "A" alone, or "F" and a non-empty
// UTF-8 path without NUL bytes.
bool isValidBody(const char* data, std::size_t size);

// Length prefix (4 bytes, big-endian) and body.
std::string frame(char kind, const std::string& payload);

// A socket path must fit sockaddr_un.
bool fitsSocketAddress(const std::filesystem::path& path);

}  // namespace qm_single_instance
