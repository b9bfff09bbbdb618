// Texts and pictures the UI derives from data: byte sizes, file types and
// their icons, and the check of a new name before a rename is sent.
#pragma once

#include <cstdint>
#include <string>

// Modes of getFileTypeInfo.
constexpr int FILE_TYPE_TEXT = 0;
constexpr int FILE_TYPE_SMALL_ICON = 1;
constexpr int FILE_TYPE_LARGE_ICON = 4;

// "1.42MB": hundredths truncated per unit, units Bytes..PB; empty from
// 1024 PB on. A negative count keeps its sign in front of the text.
std::wstring formatByteSize(int64_t bytes);
// The same text for sizes below 1024 PB, continuing with EB, ZB and YB.
std::wstring formatByteSizeWide(uint64_t bytes);

// The music and video files the player opens, as file-type filter texts
// (each extension with its dot, lower case, followed by ";"; for
// IsExtensionInList). Music is tested first.
extern const wchar_t kMusicFileTypes[];
extern const wchar_t kMovieFileTypes[];

// Type text ("pdf文件", default "普通文件") or icon image name
// ("png/file_icon_19.png", default "png/file_icon_37.png") of a file name.
// A music or video file the player opens whose extension has no row of its
// own in the type table is shown as the table shows its music and video
// rows: "wav文件" with the music icons, "avi文件" with the video icons.
std::wstring getFileTypeInfo(const std::wstring& name, int mode);

// True when the name may be sent to a device as a new name; otherwise the
// reason is shown as an error toast on the main window and false returned.
bool isValidName(const std::wstring& name);

// Where isValidName shows its refusal. Null (the default) uses the main
// window's toast bar; tests install a recorder.
typedef void (*NameCheckToastFn)(const std::wstring& text);
void setNameCheckToast(NameCheckToastFn fn);
