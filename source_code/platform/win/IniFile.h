#pragma once
// Private-profile (INI) files: "[Section]" lines and "key=value" lines,
// UTF-8 on disk. Section and key names match without regard to ASCII case;
// blanks around names and values are ignored and one pair of matching quotes
// around a value is removed when read. Lines starting with ';' or '#' are
// comments. Every call reads or rewrites the whole file under one
// process-wide lock; a rewrite goes to a temporary file renamed into place,
// so a reader never sees half a file.

#include <filesystem>
#include <string>
#include <vector>

// The value of `key` in `section`, or `defaultValue` when the file, the
// section or the key is missing. At most `maxChars` - 1 characters are
// returned (the size of a caller's buffer with its terminator); 0 means no
// limit.
std::wstring GetPrivateProfileString(const std::wstring& section, const std::wstring& key,
                                     const std::wstring& defaultValue,
                                     const std::filesystem::path& file, size_t maxChars = 0);

// Stores key = value in the section, creating the file and the section when
// missing (the folder must exist). A null `key` removes the whole section; a
// null `value` removes the key. Names or values holding a line break, a key
// holding '=' or an empty section or key name are refused (false), as is a
// file that cannot be written.
bool WritePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const std::filesystem::path& file);

// The section names of the file in file order (empty when it is missing).
std::vector<std::wstring> GetPrivateProfileSectionNames(const std::filesystem::path& file);
