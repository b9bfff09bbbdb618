// Local thumbnail and cache paths made from device text.

#include "engine/FileServiceLocal.h"

#include <filesystem>

#include "store/DBHelper.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

namespace fileservice {

namespace fs = std::filesystem;

std::wstring shortLocalName(const std::wstring& name) {
    const std::string utf8 = WideToUtf8(name);
    // A name whose UTF-8 form is kMaxLocalNameBytes or shorter is returned as it is.
    if (utf8.size() <= kMaxLocalNameBytes) return name;
    std::wstring ext = GetFileExtension(name);
    std::wstring out = Utf8ToWide(GetStringMd5Narrow(utf8));
    // For example, a 250-byte name ending ".mp4" becomes the MD5 hex of the name plus ".mp4". An
    // extension over 16 characters or holding a separator is dropped.
    if (!ext.empty() && ext.size() <= 16 && ext.find_first_of(L"/\\") == std::wstring::npos) out += L"." + ext;
    return out;
}

// Both paths are normalised as text, without touching the disk: folder "/c" and path "/c/a/../b"
// normalise to "/c/b" with parent "/c", so the result is true. "/c/sub/b" gives false.
bool isDirectlyInside(const std::wstring& folder, const std::wstring& path) {
    const fs::path f = fs::path(WideToUtf8(folder)).lexically_normal();
    const fs::path p = fs::path(WideToUtf8(path)).lexically_normal();
    const std::string name = p.filename().string();
    if (name.empty() || name == "." || name == "..") return false;
    if (WideToUtf8(path).find('\0') != std::string::npos) return false;
    fs::path parent = p.parent_path();
    fs::path folderNoSlash = f;
    // A folder given with a trailing separator has no filename; its parent_path drops that
    // separator, so "/c/" compares equal to "/c".
    if (!f.has_filename()) folderNoSlash = f.parent_path();
    return parent == folderNoSlash;
}

bool thumbnailPathFor(const std::string& deviceId, const std::wstring& fileKey, std::wstring& path) {
    std::wstring made;
    DBHelper::getInstance().getFileThumbnailPath(deviceId, fileKey, made);
    if (made.empty()) return false;
    // The database path is split at its last "/". Only the file name is shortened, then the result
    // is checked against that folder.
    const std::wstring folder = GetParentPath(made, L'/');
    const std::wstring name = GetFileName(made, L'/');
    path = folder + L"/" + shortLocalName(name);
    return isDirectlyInside(folder, path);
}

bool cachePathFor(const std::wstring& fileName, const std::string& md5, std::wstring& path, bool& cached) {
    // cached is cleared first, so every false return also reports "not cached".
    cached = false;
    if (fileName.empty()) return false;
    std::wstring folder;
    DBHelper::getInstance().getFileCachePath(std::wstring(), folder);  // the folder itself, with "/"
    while (!folder.empty() && folder.back() == L'/') folder.pop_back();
    cached = DBHelper::getInstance().isFileCached(shortLocalName(fileName), md5, path);
    // An empty MD5 can never confirm a cached copy, whatever isFileCached said.
    if (md5.empty()) cached = false;
    if (folder.empty() || !isDirectlyInside(folder, path)) {
        cached = false;
        return false;
    }
    return true;
}

}  // namespace fileservice
