/*
 * Emulates the profile-file calls over a UTF-8 text file. Each call reads the whole file into
 * wide-text lines while holding one process-wide mutex, and matches section and key names ignoring
 * ASCII case. Writes edit that line list in place, so comments and unrelated lines stay as they
 * were. They then replace the file by writing a temporary file beside it and renaming it over the
 * original.
 */
#include "platform/win/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/win/TextUtf8.h"

namespace fs = std::filesystem;
using qm_platform::utf8ToWide;
using qm_platform::wideToUtf8;

namespace {

std::mutex& iniLock() {
    // A function-local static exists before the first call. It serializes callers within this
    // process only.
    static std::mutex m;
    return m;
}

std::wstring trimIni(const std::wstring& s) {
    const wchar_t* blanks = L" \t\r\n";
    size_t a = s.find_first_not_of(blanks);
    if (a == std::wstring::npos) return std::wstring();
    size_t b = s.find_last_not_of(blanks);
    return s.substr(a, b - a + 1);
}

// Folds only A–Z, so non-ASCII letters must match exactly.
bool sameName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x = x - L'A' + L'a';
        if (y >= L'A' && y <= L'Z') y = y - L'A' + L'a';
        if (x != y) return false;
    }
    return true;
}

// Appends to lines and returns false only when the file cannot be opened. It strips a CR before
// each LF, so CRLF files read the same, and strips a UTF-8 byte-order mark on the first line.
bool readLines(const fs::path& file, std::vector<std::wstring>& lines) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        first = false;
        lines.push_back(utf8ToWide(line));
    }
    return true;
}

// Section header name of a line, or false when the line is not one.
bool sectionOf(const std::wstring& line, std::wstring& name) {
    std::wstring t = trimIni(line);
    if (t.size() < 2 || t.front() != L'[') return false;
    size_t close = t.find(L']');
    if (close == std::wstring::npos) return false;
    // Text after ']' is ignored: "[ Main ] x" names "Main", and "[]" names "".
    name = trimIni(t.substr(1, close - 1));
    return true;
}

bool isComment(const std::wstring& line) {
    std::wstring t = trimIni(line);
    return t.empty() || t[0] == L';' || t[0] == L'#';
}

// Key and raw value of a "key=value" line.
bool entryOf(const std::wstring& line, std::wstring& key, std::wstring& value) {
    if (isComment(line)) return false;
    size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) return false;
    key = trimIni(line.substr(0, eq));
    value = trimIni(line.substr(eq + 1));
    return true;
}

// Every line ends in "\n", so a CRLF file is written back with LF.
bool writeLines(const fs::path& file, const std::vector<std::wstring>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += wideToUtf8(l);
        text += "\n";
    }
    fs::path tmp = file;
    // The process id in the name keeps two processes from sharing one temporary file.
    tmp += ".tmp" + std::to_string(::getpid());
    // The new file is created with mode 0600, and after the rename the file takes that mode.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    // Loops because write may take fewer bytes than given; a return of 0 or less aborts and
    // removes the temporary file.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // fsync before rename makes the contents reach the disk before the new name replaces the old
    // one, so a crash leaves either the old file or the complete new one.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool hasLineBreak(const wchar_t* s) {
    if (s == nullptr) return false;
    for (; *s; ++s)
        if (*s == L'\n' || *s == L'\r') return true;
    return false;
}

}  // namespace

// Returns defaultValue when the file cannot be read or the key is absent. Otherwise it returns the
// first matching key in file order, looking through every section with that name. One matching
// pair of surrounding single or double quotes is stripped, so 'x' gives x.
std::wstring GetPrivateProfileString(const std::wstring& section, const std::wstring& key,
                                     const std::wstring& defaultValue, const fs::path& file,
                                     size_t maxChars) {
    std::wstring result = defaultValue;
    {
        std::lock_guard<std::mutex> lk(iniLock());
        std::vector<std::wstring> lines;
        if (readLines(file, lines)) {
            bool inSection = false;
            for (const auto& line : lines) {
                std::wstring name;
                if (sectionOf(line, name)) {
                    inSection = sameName(name, trimIni(section));
                    continue;
                }
                std::wstring k, v;
                if (inSection && entryOf(line, k, v) && sameName(k, trimIni(key))) {
                    if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') &&
                        v.back() == v.front())
                        v = v.substr(1, v.size() - 2);
                    result = v;
                    break;
                }
            }
        }
    }
    // Keeps room for a terminator, as a character buffer would need: maxChars 4 turns "hello" into
    // "hel". maxChars 0 means no limit.
    if (maxChars > 0 && result.size() > maxChars - 1) result.resize(maxChars - 1);
    return result;
}

// A null key removes the whole section and a null value removes the key. A line break in any
// argument is refused, since it would split the entry into other lines. Keys containing '=', or
// starting with '[', ';' or '#', are refused because they would read back as something else.
bool WritePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const fs::path& file) {
    if (section == nullptr || trimIni(section).empty()) return false;
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) return false;
    std::wstring sec = trimIni(section);
    if (sec.find(L']') != std::wstring::npos) return false;
    std::wstring k;
    if (key != nullptr) {
        k = trimIni(key);
        if (k.empty() || k.find(L'=') != std::wstring::npos || k[0] == L'[' || k[0] == L';' ||
            k[0] == L'#')
            return false;
    }

    std::lock_guard<std::mutex> lk(iniLock());
    std::vector<std::wstring> lines;
    if (!readLines(file, lines)) {
        // Start a new file only where none exists: never replace a file
        // that is there but cannot be read.
        struct stat st {};
        // lstat succeeding means the file exists but could not be read, and an error other than
        // ENOENT leaves that unknown; both refuse to write.
        if (::lstat(file.c_str(), &st) == 0 || errno != ENOENT) return false;
    }

    // Find the section's header and its end (the next header or the end).
    size_t head = lines.size(), end = lines.size();
    // head is the first header with the section's name, and end is the next header of any name. A
    // later section with the same name is left alone.
    for (size_t i = 0; i < lines.size(); ++i) {
        std::wstring name;
        if (!sectionOf(lines[i], name)) continue;
        if (head == lines.size()) {
            if (sameName(name, sec)) head = i;
        } else {
            end = i;
            break;
        }
    }

    if (key == nullptr) {  // remove the whole section
        // Removing a section that is not there succeeds without writing.
        if (head == lines.size()) return true;
        lines.erase(lines.begin() + static_cast<long>(head), lines.begin() + static_cast<long>(end));
        return writeLines(file, lines);
    }

    size_t found = lines.size();
    if (head != lines.size()) {
        for (size_t i = head + 1; i < end; ++i) {
            std::wstring ek, ev;
            if (entryOf(lines[i], ek, ev) && sameName(ek, k)) {
                found = i;
                break;
            }
        }
    }

    if (value == nullptr) {  // remove the key
        // Likewise, removing a key that is not there succeeds without writing.
        if (found == lines.size()) return true;
        lines.erase(lines.begin() + static_cast<long>(found));
        return writeLines(file, lines);
    }

    // Written as "key=value" with no blanks or quotes; a later read trims any blanks at the
    // value's ends.
    std::wstring entry = k + L"=" + value;
    if (found != lines.size()) {
        lines[found] = entry;
    } else if (head != lines.size()) {
        // After the section's last non-blank line.
        size_t at = end;
        while (at > head + 1 && trimIni(lines[at - 1]).empty()) --at;
        // Inserting before the section's trailing blank lines keeps those lines as the separator
        // before the next header.
        lines.insert(lines.begin() + static_cast<long>(at), entry);
    } else {
        // A missing section is appended at the end of the file, with its header.
        lines.push_back(L"[" + sec + L"]");
        lines.push_back(entry);
    }
    return writeLines(file, lines);
}

// Names are returned trimmed, in file order, with duplicates kept; a file that cannot be read
// gives an empty list.
std::vector<std::wstring> GetPrivateProfileSectionNames(const fs::path& file) {
    std::lock_guard<std::mutex> lk(iniLock());
    std::vector<std::wstring> lines, names;
    readLines(file, lines);
    for (const auto& line : lines) {
        std::wstring name;
        if (sectionOf(line, name)) names.push_back(name);
    }
    return names;
}
