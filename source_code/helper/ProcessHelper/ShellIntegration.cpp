// The file-manager integration: context-menu entry, folder hand-over and
// restart.

#include "helper/ProcessHelper/ShellIntegration.h"

#include <filesystem>
#include <system_error>

#include "helper/dbhelper/DBHelper.h"
#include "platform/win/AppData.h"
#include "platform/win/ProgramStart.h"
#include "platform/win/Registry.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"

namespace fs = std::filesystem;

namespace {

bool writeValue(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    return RegWrite(HKEY_CLASSES_ROOT, key, name, value.c_str(), static_cast<uint32_t>(value.size() * 2));
}

// An absolute path without "." or ".." components and without NUL.
bool isPlainAbsolute(const std::string& path) {
    // Whole components are compared, so "/a/../b" and "/a/./b" fail while "/a/b..c" passes.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
    for (const fs::path& part : fs::path(path))
        if (part == ".." || part == ".") return false;
    return true;
}

std::string stripTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

void registerBackupContextMenu(const std::wstring& exePath) {
    // An empty exePath falls back to the running executable's path, converted from UTF-8.
    const std::wstring exe = exePath.empty() ? Utf8ToWide(GetExecutablePath().string()) : exePath;
    // Existing keys are deleted first, the command subkey before its parent, so no values from an
    // earlier registration remain.
    RegDelete(L"Directory\\shell\\quillmere_backup\\command\\");
    RegDelete(L"Directory\\shell\\quillmere_backup\\");
    writeValue(L"Directory\\shell\\quillmere_backup\\", L"", L"自动备份到Orvanta");
    writeValue(L"Directory\\shell\\quillmere_backup\\", L"Icon", exe + L", 0");
    // The executable is quoted so that a path with spaces stays one argument, and %1 carries the
    // chosen folder.
    writeValue(L"Directory\\shell\\quillmere_backup\\command\\", L"", L"\"" + exe + L"\" %1");
    // The entry for all files is removed, which leaves the menu entry on folders alone.
    RegDelete(L"*\\shell\\quillmere_backup\\command\\");
    RegDelete(L"*\\shell\\quillmere_backup\\");
}

bool restartApplication() {
    const fs::path exe = GetExecutablePath();
    if (exe.empty()) return false;
    int error = 0;
    if (!StartProgram(exe.string(), {}, &error)) {
        QM_LOG("RESTART FAIL: %s, ERROR(%d)", exe.string().c_str(), error);
        return false;
    }
    return true;
}

std::wstring HandOffFolderFromArgs(const std::vector<std::string>& args) {
    if (args.empty()) return std::wstring();
    std::string joined;
    // Arguments are joined with single spaces, so a folder path split at its spaces comes back
    // whole: {"/home/a", "My", "Docs"} gives "/home/a My Docs".
    for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + a;
    if (joined.empty() || joined.find('\0') != std::string::npos) return std::wstring();
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(joined), ec);
    if (ec || !fs::is_directory(absolute, ec)) return std::wstring();
    // lexically_normal drops "." and ".." components before the trailing slash is stripped.
    return Utf8ToWide(stripTrailingSlash(absolute.lexically_normal().string()));
}

bool AcceptHandedOverFolder(const std::string& folderUtf8, void (*notify)(const std::wstring& folder)) {
    const std::string folder = stripTrailingSlash(folderUtf8);
    std::error_code ec;
    if (!isPlainAbsolute(folder) || !fs::is_directory(fs::path(folder), ec)) {
        QM_LOG("BACKUP HAND-OVER REFUSED: %s", folder.c_str());
        return false;
    }
    // notify runs only after the backup task was created, and a null notify is skipped.
    if (!DBHelper::getInstance().createBackupTask(folder)) return false;
    if (notify) notify(Utf8ToWide(folder));
    return true;
}

bool GetCurrentExplorerPath(std::wstring& out) {
    out.clear();
    return false;
}
