/*
 * Turns data into display text. Byte counts become size text by repeated division by 1024, and
 * file names map to a type text or icon through an extension table, with the player's music and
 * video filters as a fallback. New names pass an ordered set of checks, and a refusal goes to a
 * replaceable toast function or to the main window's toast. formatHundredths does the arithmetic
 * for both size functions, and showNameError is the only way isValidName reports.
 */
#include "ui/common/UiTextHelpers.h"

#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/UiToastBridge.h"

#include <atomic>
#include <cstdio>

namespace {

// Index i of this table is the unit after i divisions by 1024, so unitCount can never exceed its
// nine entries.
const char* const kUnits[] = {"Bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};

// The size text over the first unitCount units. The value is kept in
// hundredths of the current unit, each unit computed from the truncated
// whole of the one before. 128-bit arithmetic keeps the hundredths exact for
// every 64-bit input.
std::string formatHundredths(unsigned __int128 bytes, int unitCount)
{
    // Example: 1500 bytes gives v = 150000. Step 0 has n = 1500, which is not below 1024, so v
    // becomes 150000 / 1024 = 146. Step 1 has n = 1, so the text is "1.46KB".
    unsigned __int128 v = bytes * 100;
    for (int i = 0; i < unitCount; ++i) {
        unsigned __int128 n = v / 100;
        // The first unit whose whole part is below 1024 ends the loop. Zero bytes ends at once
        // with "0.00Bytes".
        if (n / 1024 == 0) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%llu.%02llu%s", static_cast<unsigned long long>(n),
                          static_cast<unsigned long long>(v % 100), kUnits[i]);
            return buf;
        }
        // The hundredths are truncated at each step, so the fraction can only round down.
        v = n * 100 / 1024;
    }
    // Reached only when the value still has 1024 or more of the last allowed unit. Callers treat
    // the empty text as "too large".
    return std::string();
}

struct ExtensionRow {
    const char* ext;
    const char* smallIcon;
    const char* largeIcon;
};

// Keys are lower case with their dot. Lookup is a linear scan, and the first equal row wins.
const ExtensionRow kTypes[] = {
    {".xlsx", "file_icon_3.png", "file_icon_2.png"},   {".xls", "file_icon_3.png", "file_icon_2.png"},
    {".gif", "file_icon_15.png", "file_icon_14.png"},  {".pdf", "file_icon_19.png", "file_icon_18.png"},
    {".html", "file_icon_11.png", "file_icon_10.png"}, {".jpg", "file_icon_15.png", "file_icon_14.png"},
    {".jpeg", "file_icon_15.png", "file_icon_14.png"}, {".png", "file_icon_15.png", "file_icon_14.png"},
    {".heic", "file_icon_15.png", "file_icon_14.png"}, {".heif", "file_icon_15.png", "file_icon_14.png"},
    {".ppt", "file_icon_23.png", "file_icon_22.png"},  {".pptx", "file_icon_23.png", "file_icon_22.png"},
    {".txt", "file_icon_27.png", "file_icon_26.png"},  {".mp4", "file_icon_31.png", "file_icon_30.png"},
    {".3gp", "file_icon_31.png", "file_icon_30.png"},  {".mov", "file_icon_31.png", "file_icon_30.png"},
    {".mp3", "file_icon_49.png", "file_icon_48.png"},  {".aac", "file_icon_49.png", "file_icon_48.png"},
    {".doc", "file_icon_35.png", "file_icon_34.png"},  {".docx", "file_icon_35.png", "file_icon_34.png"},
    {".zip", "file_icon_45.png", "file_icon_44.png"},  {".rar", "file_icon_45.png", "file_icon_44.png"},
    {".7z", "file_icon_45.png", "file_icon_44.png"},   {".tar", "file_icon_45.png", "file_icon_44.png"},
    {".mkv", "file_icon_31.png", "file_icon_30.png"},  {".m4a", "file_icon_49.png", "file_icon_48.png"},
    {".flac", "file_icon_49.png", "file_icon_48.png"},
};

// The icons of the table's own music and video rows.
const ExtensionRow kMusicIcons = {"", "file_icon_49.png", "file_icon_48.png"};
const ExtensionRow kMovieIcons = {"", "file_icon_31.png", "file_icon_30.png"};

// Atomic so that setNameCheckToast and a concurrent name check never see a torn pointer.
std::atomic<NameCheckToastFn> g_nameToast{nullptr};

void showNameError(const std::wstring& text)
{
    NameCheckToastFn fn = g_nameToast.load();
    if (fn)
        fn(text);
    else
        showMainErrorToast(text);
}

}  // namespace

std::wstring formatByteSize(int64_t bytes)
{
    if (bytes < 0) {
        // The negation runs in 128 bits, so INT64_MIN is negated without overflow.
        std::string text = formatHundredths(static_cast<unsigned __int128>(-(static_cast<__int128>(bytes))), 6);
        // An empty result stays empty rather than becoming a lone "-".
        return text.empty() ? std::wstring() : L"-" + AnsiToWide(text);
    }
    // Six units end at PB, so 1024 PB and above yields an empty string.
    return AnsiToWide(formatHundredths(static_cast<unsigned __int128>(bytes), 6));
}

std::wstring formatByteSizeWide(uint64_t bytes)
{
    // Nine units reach YB, which covers every uint64_t value, so this text is never empty.
    return AnsiToWide(formatHundredths(static_cast<unsigned __int128>(bytes), 9));
}

const wchar_t kMusicFileTypes[] =
    L"Music Files(*.mp3,*.wma,etc)|*.mp3;*.wma;*.wav;*.mid;*.rmi;*.aac;*.ac3;*.aiff;*.amr;*.m4a;*.mka;*.mp2;*.ogg;*.ra;"
    L"*.au;*.flac;|";
const wchar_t kMovieFileTypes[] =
    L"Movie Files(*.rmvb,*.mpeg,etc)|*.rm;*.rmvb;*.flv;*.f4v;*.avi;*.3gp;*.mp4;*.wmv;*.mpeg;*.mpga;*.asf;*.dat;*.mov;"
    L"*.dv;*.mkv;*.mpg;*.trp;*.ts;*.vob;*.m4v;*.dpg;|";

std::wstring getFileTypeInfo(const std::wstring& name, int mode)
{
    const std::wstring defaultIcon = L"png/file_icon_37.png";
    // Text mode falls back to a generic type text. Every other mode, including unknown modes,
    // falls back to the default icon.
    const std::wstring fallback = mode == FILE_TYPE_TEXT ? std::wstring(L"普通文件") : defaultIcon;

    // A name without an extension gives the key ".", which matches no row.
    std::string key = "." + WideToAnsi(GetFileExtension(name));
    // Only ASCII letters are lowered, so "Photo.JPG" matches ".jpg".
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');

    const ExtensionRow* found = nullptr;
    for (const ExtensionRow& row : kTypes)
        if (key == row.ext) {
            found = &row;
            break;
        }
    // The filter lists are tried only after the table misses. Music goes first, so an extension in
    // both lists gets the music icons.
    if (!found && IsExtensionInList(name.c_str(), kMusicFileTypes)) found = &kMusicIcons;
    if (!found && IsExtensionInList(name.c_str(), kMovieFileTypes)) found = &kMovieIcons;
    if (found) {
        const ExtensionRow& row = *found;
        switch (mode) {
        case FILE_TYPE_TEXT:
            // The text uses the name's own lowered extension, not the row's. A ".WAV" file found
            // through the music list reads "wav文件".
            return AnsiToWide(key.substr(1)) + L"文件";
        case FILE_TYPE_SMALL_ICON:
            return L"png/" + AnsiToWide(row.smallIcon);
        case FILE_TYPE_LARGE_ICON:
            return L"png/" + AnsiToWide(row.largeIcon);
        // A known type asked for in an unknown mode still gets the default icon, not its own.
        default:
            return defaultIcon;
        }
    }
    return fallback;
}

bool isValidName(const std::wstring& name)
{
    // The checks run in this order and only the first failure is reported, so a name that is too
    // long and also has forbidden characters reports only the length.
    if (name.empty()) {
        showNameError(L"名称不能为空");
        return false;
    }
    // The limit counts UTF-16 units as Utf16Length measures them, not characters.
    if (Utf16Length(name) > 512) {
        showNameError(L"名称过长");
        return false;
    }
    static const wchar_t kForbidden[] = L"\\/:*?\"<>|";
    // Any single character from the set refuses the name.
    if (name.find_first_of(kForbidden) != std::wstring::npos) {
        showNameError(L"名称不能包含: \\ / : * ? \" < > |");
        return false;
    }
    // "." and ".." would name the folder itself or its parent on a device
    // that resolves paths.
    if (name == L"." || name == L"..") {
        showNameError(L"名称不能为 . 或 ..");
        return false;
    }
    return true;
}

void setNameCheckToast(NameCheckToastFn fn)
{
    // Passing null restores the main window's toast for later checks.
    g_nameToast.store(fn);
}
