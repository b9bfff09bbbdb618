#pragma once
// Local files named from device text: thumbnails and the file cache. A name
// from a device never leaves its folder: separators, "..", control bytes
// and NUL are neutralised, and a name too long for the file system is
// replaced by the MD5 of the name (keeping a short extension).

#include <string>

namespace fileservice {

// The longest local file name made from device text, in UTF-8 bytes.
constexpr std::size_t kMaxLocalNameBytes = 200;

// `name` when it fits kMaxLocalNameBytes, else the MD5 of its UTF-8 text
// followed by its extension (when that is at most 16 characters).
std::wstring shortLocalName(const std::wstring& name);
// True when `path` names an entry directly inside `folder` (neither the
// folder itself nor "." / "..").
bool isDirectlyInside(const std::wstring& folder, const std::wstring& path);

// The thumbnail file of a device file (id or path); false when no safe path
// can be made.
bool thumbnailPathFor(const std::string& deviceId, const std::wstring& fileKey, std::wstring& path);
// The cache file of a device file name; `cached` when it exists with the
// expected MD5. False when no safe path can be made (an empty name, say).
bool cachePathFor(const std::wstring& fileName, const std::string& md5, std::wstring& path, bool& cached);

}  // namespace fileservice
