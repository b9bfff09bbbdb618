#pragma once
// File, folder and path helpers.
//
// Device paths and local paths are kept apart: the path-piece functions take
// the separator, backslash by default (paths of PC-hosted devices); pass
// kLocalPathSep ('/') for local paths. Local paths on this system use '/'.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr wchar_t kDevicePathSep = L'\\';
inline constexpr wchar_t kLocalPathSep = L'/';

// Local existence tests.
bool FileExists(const std::wstring& path);    // exists and is not a folder
bool FolderExists(const std::wstring& path);  // exists and is a folder

// Pieces of a path.
std::wstring GetFileName(const std::wstring& path, wchar_t sep = kDevicePathSep);       // after the last sep, else whole
std::wstring GetFileExtension(const std::wstring& name);                               // after the last '.', else ""
// The extension of an item's name as a rename keeps it: as GetFileExtension,
// but a name whose only dot is its first character (".bashrc") has none.
std::wstring GetNameExtension(const std::wstring& name);
std::wstring GetParentPath(const std::wstring& path, wchar_t sep = kDevicePathSep);     // before the last sep, else ""
std::wstring GetFirstPathPart(const std::wstring& path, wchar_t sep = kDevicePathSep);  // before the first sep, else whole

// Creates every missing level of a local folder path. True when it already
// existed or every missing level was made; false at the first level that
// cannot be made (levels made before stay). A path that names an existing
// file gives true, as before.
bool CreateFolderPath(const std::wstring& path);

// One level of a local folder: appends folder + "/" + name of each file to
// `files` and of each sub-folder to `folders` (lists not cleared first).
// "." and ".." are skipped, hidden entries listed; a folder that cannot be
// read adds nothing. Symbolic links count by what they point to.
void ListFolder(const std::wstring& folder, std::vector<std::wstring>& files,
                std::vector<std::wstring>& folders);

// True when the extension of the path's last component (both '/' and '\'
// end a component), dot included, in ASCII lower case and followed by ';',
// occurs in `list`. Null arguments or no extension give false.
bool IsExtensionInList(const wchar_t* path, const wchar_t* list);

// File times as signed Unix seconds (files before 1970 or after 2038 keep
// their true time). 0 when the file cannot be opened for reading; then the
// error number (errno; 2 = missing) is kept as the last file error.
int64_t GetFileAccessTime(const std::wstring& path);
int64_t GetFileCreateTime(const std::wstring& path);   // birth time, else last change of contents
int64_t GetFileModifyTime(const std::wstring& path);

// The three times above and the size together, from one status read: what
// the three getters give one by one (all 0 when the file cannot be opened
// for reading, with the last file error kept), and the size of a regular
// file (0 for anything else, or when its status cannot be read). False when
// it cannot be opened. Whether it can is told by the owner's read bit for a
// file of this user, and asked of the system for any other.
struct FileTimes {
    int64_t access = 0;
    int64_t create = 0;
    int64_t modify = 0;
    int64_t size = 0;
    bool folder = false;  // the path names a folder
};
bool GetFileTimes(const std::wstring& path, FileTimes& out);

// The last file error stored by the file-time functions on this thread (0
// until its first failure); each thread has its own.
int32_t GetLastFileError();
void SetLastFileError(int32_t code);
// The text of the last file error ("" when 0).
std::wstring GetLastFileErrorText();
