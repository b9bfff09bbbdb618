/*
 * Reads and writes settings in INI files under the application data folder, and writes and deletes
 * registry values, logging each failure. It also turns the installed version's text into a number
 * and switches start with the system. Settings.ini and task.ini share the [Settings] section and
 * differ only in file name. The Startup setting is written only after the autostart registry
 * change succeeded.
 */
#include "quillmerecommon/Settings.h"

#include <cwchar>

#include "platform/win/AppData.h"
#include "platform/win/IniFile.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/ProductName.h"
#include "quillmerecommon/TextConvert.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kSettingChars = 260;  // value buffer with its terminator

std::wstring readFrom(const char* fileName, const std::wstring& key) {
    fs::path file = GetAppDataRoot() / fileName;
    std::error_code ec;
    // A missing file gives the default without creating the folder; a value read holds at most 259
    // characters plus its terminator.
    if (!fs::is_regular_file(file, ec)) return kSettingDefault;
    return GetPrivateProfileString(L"Settings", key, kSettingDefault, file, kSettingChars);
}

bool writeTo(const char* fileName, const std::wstring& key, const std::wstring& value) {
    // The folder is created first; false when it cannot be.
    if (!EnsureAppDataRoot()) return false;
    return WritePrivateProfileString(L"Settings", key.c_str(), value.c_str(), GetAppDataRoot() / fileName);
}

}  // namespace

bool RegWrite(HKEY root, const wchar_t* subKey, const wchar_t* valueName, const wchar_t* data,
              uint32_t byteCount) {
    const std::wstring key = subKey != nullptr ? subKey : L"";
    std::wstring value;
    if (data != nullptr) {
        // byteCount counts bytes of two-byte characters, and the text also stops at its first NUL,
        // so data must be NUL-terminated: L"abc" with byteCount 8 gives "abc", with byteCount 4
        // gives "ab".
        size_t chars = byteCount / 2;
        size_t len = std::wcslen(data);
        value.assign(data, chars < len ? chars : len);
    }
    long code = RegWriteValue(root, key, valueName != nullptr ? valueName : L"", value);
    if (code != QM_ERROR_SUCCESS) {
        WriteLog("WRITE REG FAIL: %s, WINDOWS_CODE(%d)", __FILE__, "RegWrite", WideToUtf8(key).c_str(),
                 static_cast<int>(code));
        return false;
    }
    return true;
}

bool RegDelete(const wchar_t* subKey) {
    const std::wstring key = subKey != nullptr ? subKey : L"";
    // Deletes only an empty key under HKEY_CLASSES_ROOT; a failure is logged with the key and the
    // returned code.
    long code = RegDeleteEmptyKey(HKEY_CLASSES_ROOT, key);
    if (code != QM_ERROR_SUCCESS) {
        WriteLog("DELETE REG FAIL: %s, WINDOWS_CODE(%d)", __FILE__, "RegDelete", WideToUtf8(key).c_str(),
                 static_cast<int>(code));
        return false;
    }
    return true;
}

bool ReadAppPathVersion(std::wstring& version) { return ReadInstalledVersion(version); }

std::string GetVersionName() {
    std::wstring v;
    if (!ReadAppPathVersion(v)) return std::string();
    if (v.size() > 255) v.resize(255);  // the 512-byte buffer of wide characters
    return WideToAnsi(v);
}

int32_t VersionCodeOf(const std::string& versionName) {
    int64_t value = 0;
    // Digits are joined with dots skipped, and reading stops at the first other byte: "1.2.30-rc"
    // gives 1230, and an empty name gives 0. Past INT32_MAX the result is INT32_MAX at once, so
    // the int64 sum never overflows.
    for (char c : versionName) {
        if (c == '.') continue;
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

int32_t GetVersionCode() { return VersionCodeOf(GetVersionName()); }

std::wstring ReadSetting(const std::wstring& key) { return readFrom("Settings.ini", key); }
bool WriteSetting(const std::wstring& key, const std::wstring& value) {
    return writeTo("Settings.ini", key, value);
}
std::wstring ReadDoTask() { return readFrom("task.ini", L"DoTask"); }
bool WriteDoTask(const std::wstring& value) { return writeTo("task.ini", L"DoTask", value); }

bool SetStartWithWindows(bool on) {
    long code;
    if (on) {
        std::wstring exe = Utf8ToWide(GetExecutablePath().string());
        // An executable path that comes back empty is reported as file-not-found, without touching
        // the registry.
        code = exe.empty() ? QM_ERROR_FILE_NOT_FOUND : WriteAutostartEntry(exe, kProductName);
        if (code != QM_ERROR_SUCCESS)
            WriteLog("WRITE REG FAIL: %s, WINDOWS_CODE(%d)", __FILE__, "RegWrite", "autostart",
                     static_cast<int>(code));
    } else {
        code = RemoveAutostartEntry();
    }
    // A failed removal is only returned, not logged; the Startup setting is written only on
    // success, and its own result is not checked.
    if (code != QM_ERROR_SUCCESS) return false;
    WriteSetting(L"Startup", on ? L"on" : L"off");
    return true;
}
