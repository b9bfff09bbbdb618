/*
 * Stores registry-style string values as sections of one INI file under the application data
 * folder, and start-with-session as an autostart desktop entry. keyName turns a root and sub-key
 * into the section name. Every store access and the test version override run under one mutex, so
 * calls from different threads do not interleave. Desktop entry text is built from two escapes
 * applied in order and written to a temporary file that is renamed into place.
 */
#include "platform/win/Registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "platform/win/AppData.h"
#include "platform/win/FileManagerActions.h"
#include "platform/win/IniFile.h"
#include "platform/win/TextUtf8.h"

namespace fs = std::filesystem;
using qm_platform::utf8ToWide;
using qm_platform::wideToUtf8;

#ifndef QM_VERSION_NAME
#define QM_VERSION_NAME ""
#endif

namespace {

std::mutex& registryLock() {
    static std::mutex m;
    return m;
}

fs::path storeFile() { return GetAppDataRoot() / "registry.ini"; }

// Roots are told apart by their pointer values only; any other HKEY has no name, and the callers
// then return an invalid-parameter error or nullopt.
const wchar_t* rootName(HKEY root) {
    if (root == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
    if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
    return nullptr;
}

// Root + "\" + sub-key with separators collapsed and no trailing backslash.
bool keyName(HKEY root, const std::wstring& subKey, std::wstring& out) {
    const wchar_t* r = rootName(root);
    if (r == nullptr) return false;
    out = r;
    std::wstring piece;
    auto flush = [&] {
        if (!piece.empty()) out += L"\\" + piece;
        piece.clear();
    };
    // Example: HKEY_CURRENT_USER with "\Software\\Q\" gives "HKEY_CURRENT_USER\Software\Q",
    // because empty pieces between backslashes are dropped.
    for (wchar_t c : subKey) {
        if (c == L'\\') flush();
        else piece.push_back(c);
    }
    flush();
    return true;
}

bool startsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        wchar_t a = text[i], b = prefix[i];
        // Only ASCII letters are folded, matching the INI file's own name comparison.
        if (a >= L'A' && a <= L'Z') a += 32;
        if (b >= L'A' && b <= L'Z') b += 32;
        if (a != b) return false;
    }
    return true;
}

std::wstring storedValueName(const std::wstring& valueName) {
    // The empty value name, the key's default value, is stored under "@".
    return valueName.empty() ? std::wstring(L"@") : valueName;
}

bool writeFileAtomically(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path tmp = file;
    // The process id in the temporary name keeps two processes from writing the same temporary
    // file.
    tmp += ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A short write counts as a failure; the file is written in one call.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = (::close(fd) == 0) && ok;
    // rename replaces the old entry at once, so a reader sees either the old file or the new one,
    // never a partial one.
    if (ok) ok = std::rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

std::optional<std::optional<std::wstring>>& versionOverride() {
    // Outer empty: no test override; outer set but inner empty: no version registered; both set:
    // that version.
    static std::optional<std::optional<std::wstring>> v;
    return v;
}

fs::path autostartFile() { return GetXdgConfigHome() / "autostart" / "QuillMere.desktop"; }

}  // namespace

std::string EscapeDesktopValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out.push_back(c);
    }
    return out;
}

std::string QuoteDesktopExecArg(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        // Example: a$b%c becomes "a\$b%%c" in quotes; the percent sign is doubled so it is not
        // read as a field code.
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '%') {
            out += "%%";
        } else {
            out.push_back(c);
        }
    }
    out += "\"";
    return out;
}

long RegWriteValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                   const std::wstring& data) {
    std::wstring key;
    if (!keyName(root, subKey, key)) return QM_ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lk(registryLock());
    if (!EnsureAppDataRoot()) return QM_ERROR_ACCESS_DENIED;
    std::wstring name = storedValueName(valueName);
    if (!WritePrivateProfileString(key.c_str(), name.c_str(), data.c_str(), storeFile()))
        return QM_ERROR_INVALID_PARAMETER;
    return QM_ERROR_SUCCESS;
}

std::optional<std::wstring> RegReadValue(HKEY root, const std::wstring& subKey,
                                         const std::wstring& valueName) {
    std::wstring key;
    if (!keyName(root, subKey, key)) return std::nullopt;
    std::lock_guard<std::mutex> lk(registryLock());
    // A control character cannot be stored, so it marks "missing".
    const std::wstring missing(1, L'\x01');
    std::wstring v = GetPrivateProfileString(key, storedValueName(valueName), missing, storeFile());
    if (v == missing) return std::nullopt;
    return v;
}

long RegDeleteEmptyKey(HKEY root, const std::wstring& subKey) {
    std::wstring key;
    if (!keyName(root, subKey, key)) return QM_ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lk(registryLock());
    bool exists = false, children = false;
    for (const auto& section : GetPrivateProfileSectionNames(storeFile())) {
        // Example for key A\B: section a\b (in any ASCII case) means the key exists, A\B\C is a
        // sub-key, and A\BX matches neither because of the added backslash.
        if (section.size() == key.size() && startsWithNoCase(section, key)) exists = true;
        else if (startsWithNoCase(section, key + L"\\")) children = true;
    }
    // Sub-keys are checked before existence, so a key with children is refused even when it has no
    // section of its own.
    if (children) return QM_ERROR_ACCESS_DENIED;
    if (!exists) return QM_ERROR_FILE_NOT_FOUND;
    if (!WritePrivateProfileString(key.c_str(), nullptr, nullptr, storeFile()))
        return QM_ERROR_ACCESS_DENIED;
    return QM_ERROR_SUCCESS;
}

bool ReadInstalledVersion(std::wstring& version) {
    {
        std::lock_guard<std::mutex> lk(registryLock());
        if (versionOverride().has_value()) {
            if (!versionOverride()->has_value()) return false;
            version = **versionOverride();
            return true;
        }
    }
    // The build version is read outside the lock, as it needs no shared state.
    version = utf8ToWide(QM_VERSION_NAME);
    return !version.empty();
}

void SetInstalledVersionForTesting(std::optional<std::wstring> version) {
    std::lock_guard<std::mutex> lk(registryLock());
    versionOverride() = std::move(version);
}

void ResetInstalledVersionForTesting() {
    std::lock_guard<std::mutex> lk(registryLock());
    versionOverride().reset();
}

long WriteAutostartEntry(const std::wstring& exePath, const std::wstring& name) {
    if (exePath.empty() || name.empty()) return QM_ERROR_INVALID_PARAMETER;
    // Named as every window is, with the picture the file managers' action
    // shows (the installed theme icon, else the picture beside the program).
    std::string text = "[Desktop Entry]\nType=Application\nName=" + EscapeDesktopValue(wideToUtf8(name)) + "\n";
    // The argument is first quoted for Exec, then escaped as a string value, since a reader undoes
    // the string escape before the Exec quoting; a backslash in the path ends up as four.
    text += "Exec=" + EscapeDesktopValue(QuoteDesktopExecArg(wideToUtf8(exePath))) + "\n";
    const std::string icon = ProgramIconFor(std::filesystem::path(wideToUtf8(exePath)));
    if (!icon.empty()) text += "Icon=" + EscapeDesktopValue(icon) + "\n";
    text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return writeFileAtomically(autostartFile(), text) ? QM_ERROR_SUCCESS : QM_ERROR_ACCESS_DENIED;
}

long RemoveAutostartEntry() {
    if (::unlink(autostartFile().c_str()) == 0) return QM_ERROR_SUCCESS;
    // Any failure other than a missing file is reported as access denied.
    return errno == ENOENT ? QM_ERROR_FILE_NOT_FOUND : QM_ERROR_ACCESS_DENIED;
}

bool AutostartEntryExists() {
    std::error_code ec;
    return fs::is_regular_file(autostartFile(), ec);
}
