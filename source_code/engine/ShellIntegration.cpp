// The file-manager integration: context-menu entry, folder hand-over and
// restart.

#include "engine/ShellIntegration.h"

#include <filesystem>
#include <system_error>

#include "store/DBHelper.h"
#include "platform/win/AppData.h"
#include "platform/win/FileManagerActions.h"
#include "platform/win/HandOffFolder.h"
#include "platform/win/ProgramStart.h"
#include "platform/win/Registry.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/ProductName.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"

namespace fs = std::filesystem;

namespace {

// Writes under HKEY_CLASSES_ROOT with the size given as characters times two (two bytes per
// wchar_t), the terminating NUL not counted.
bool writeValue(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    return RegWrite(HKEY_CLASSES_ROOT, key, name, value.c_str(), static_cast<uint32_t>(value.size() * 2));
}

}  // namespace

// The command subkeys are deleted before their parent keys, for folders and for all files ("*"),
// so the folder entry is written from nothing and the files entry stays removed.
void registerBackupContextMenu(const std::wstring& exePath) {
    const std::wstring exe = exePath.empty() ? Utf8ToWide(GetExecutablePath().string()) : exePath;
    RegDelete(L"Directory\\shell\\quillmere_backup\\command\\");
    RegDelete(L"Directory\\shell\\quillmere_backup\\");
    writeValue(L"Directory\\shell\\quillmere_backup\\", L"", L"自动备份到" QM_PRODUCT_NAME);
    writeValue(L"Directory\\shell\\quillmere_backup\\", L"Icon", exe + L", 0");
    // The executable is quoted so that a path with blanks stays one argument; %1 stays unquoted,
    // which is why the handed-over folder is rebuilt by joining all the arguments.
    writeValue(L"Directory\\shell\\quillmere_backup\\command\\", L"", L"\"" + exe + L"\" %1");
    RegDelete(L"*\\shell\\quillmere_backup\\command\\");
    RegDelete(L"*\\shell\\quillmere_backup\\");

    // What the file managers show: a menu action on folders (never a
    // program that opens folders), with the program's icon.
    FolderAction action;
    action.id = "quillmere_backup";
    action.name = WideToUtf8(L"自动备份到" QM_PRODUCT_NAME);
    action.program = WideToUtf8(exe);
    action.icon = ProgramIconFor(fs::path(action.program));
    // A failed publication is only logged; the registry entry written above stays in place.
    if (!PublishFolderAction(action)) QM_LOG("FOLDER ACTION NOT WRITTEN: %s", action.program.c_str());
}

bool restartApplication() {
    const fs::path exe = GetExecutablePath();
    // With no executable path, nothing is started and the result is false.
    if (exe.empty()) return false;
    int error = 0;
    if (!StartProgram(exe.string(), {}, &error)) {
        QM_LOG("RESTART FAIL: %s, ERROR(%d)", exe.string().c_str(), error);
        return false;
    }
    return true;
}

std::wstring HandOffFolderFromArgs(const std::vector<std::string>& args) {
    return Utf8ToWide(InstanceFolderFromArgs(args));
}

bool AcceptHandedOverFolder(const std::string& folderUtf8, void (*notify)(const std::wstring& folder)) {
    // The trailing slash is stripped before both the check and the store, so "/a/b/" and "/a/b"
    // become the same task.
    const std::string folder = WithoutTrailingSlash(folderUtf8);
    if (!IsAcceptableHandedFolder(folder)) {
        QM_LOG("BACKUP HAND-OVER REFUSED: %s", folder.c_str());
        return false;
    }
    // notify runs only after the task was stored; a null notify is skipped and the result is still
    // true.
    if (!DBHelper::getInstance().createBackupTask(folder)) return false;
    if (notify) notify(Utf8ToWide(folder));
    return true;
}

// Always clears `out` and returns false.
bool GetCurrentExplorerPath(std::wstring& out) {
    out.clear();
    return false;
}
