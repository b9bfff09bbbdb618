#pragma once
// The few registry values the program uses, on files of the user's own.
//
// Keys and values written with RegWriteValue live in "registry.ini" in the
// application data folder: one section per key (root name + "\" + sub-key
// path without trailing backslashes), one entry per value ("@" names the
// default value); they are records only: the file managers' folder command
// is published by FileManagerActions. The installed version is the build's
// version text. Start with the session is an XDG autostart desktop entry.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win/WinMutex.h"

typedef struct QmRegistryRoot* HKEY;
#define HKEY_CLASSES_ROOT ((HKEY)(std::uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(std::uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(std::uintptr_t)0x80000002u)

// Error codes with the Windows numbers the callers log.
constexpr long QM_ERROR_SUCCESS = 0;
constexpr long QM_ERROR_FILE_NOT_FOUND = 2;
constexpr long QM_ERROR_ACCESS_DENIED = 5;
constexpr long QM_ERROR_INVALID_PARAMETER = 87;

// Stores a string value, creating the key when missing. Returns
// QM_ERROR_SUCCESS or an error code.
long RegWriteValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                   const std::wstring& data);
// Reads a string value; nullopt when key or value is missing.
std::optional<std::wstring> RegReadValue(HKEY root, const std::wstring& subKey,
                                         const std::wstring& valueName);
// Deletes a key that has no sub-keys. QM_ERROR_FILE_NOT_FOUND when missing,
// QM_ERROR_ACCESS_DENIED when it still has sub-keys.
long RegDeleteEmptyKey(HKEY root, const std::wstring& subKey);

// The installed version text (the build's QM_VERSION_NAME unless a test
// replaced it). False when no version is registered.
bool ReadInstalledVersion(std::wstring& version);
// Tests: replace the installed version; nullopt = no version registered.
void SetInstalledVersionForTesting(std::optional<std::wstring> version);
void ResetInstalledVersionForTesting();

// Start with the session: writes (or removes) the autostart entry
// $XDG_CONFIG_HOME/autostart/QuillMere.desktop whose Exec line starts
// `exePath` (quoted), shown as `name` with the program's picture
// (ProgramIconFor). Remove of a missing entry fails with
// QM_ERROR_FILE_NOT_FOUND.
long WriteAutostartEntry(const std::wstring& exePath, const std::wstring& name);
long RemoveAutostartEntry();
bool AutostartEntryExists();

// Quotes one argument for the Exec key of a desktop entry.
std::string QuoteDesktopExecArg(const std::string& arg);

// Escapes a value of a desktop entry (the string type of the format): one
// line, backslashes escaped.
std::string EscapeDesktopValue(const std::string& s);
