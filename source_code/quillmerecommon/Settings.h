#pragma once
// Registry values, the settings files "Settings.ini" and "task.ini" (section
// "Settings", in the application data folder) and the version.

#include <cstdint>
#include <string>

#include "platform/win/Registry.h"

// Text a missing settings file or key reads as.
inline constexpr const wchar_t* kSettingDefault = L"DefaultName";

// Stores `byteCount` bytes of `data` (wide characters counted two bytes
// each, as the callers count them) as a string value. Logs
// "WRITE REG FAIL: %s, WINDOWS_CODE(%d)" and returns false on failure.
bool RegWrite(HKEY root, const wchar_t* subKey, const wchar_t* valueName, const wchar_t* data,
              uint32_t byteCount);
// Deletes a key of HKEY_CLASSES_ROOT that has no sub-keys. Logs
// "DELETE REG FAIL: %s, WINDOWS_CODE(%d)" and returns false on failure.
bool RegDelete(const wchar_t* subKey);

// The installed version text; false when none is registered.
bool ReadAppPathVersion(std::wstring& version);
std::string GetVersionName();  // "" when none
int32_t GetVersionCode();      // digits of the version without dots; 0 when none
// The version number of a version text (dots dropped, leading digits read).
int32_t VersionCodeOf(const std::string& versionName);

std::wstring ReadSetting(const std::wstring& key);
bool WriteSetting(const std::wstring& key, const std::wstring& value);
std::wstring ReadDoTask();
bool WriteDoTask(const std::wstring& value);

// Adds or removes the autostart entry of the running program and on success
// stores "Startup" = "on"/"off" in "Settings.ini".
bool SetStartWithWindows(bool on);
