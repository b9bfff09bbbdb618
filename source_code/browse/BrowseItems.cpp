/*
 * Reads members of one item in a device listing without trusting their JSON types. Each reader
 * turns an unexpected type into an empty or false result instead of failing. Ids become decimal
 * wide text, truth follows the value's kind, and text is decoded according to the device kind. A
 * file name is classed as picture, music or movie by its extension.
 */
#include "browse/BrowseItems.h"

#include "engine/FileServiceRecords.h"
#include "engine/HttpResult.h"
#include "ui_routines/Paste.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/UiTextHelpers.h"

namespace {

// The filter has the form description|patterns|, and IsExtensionInList checks a name's extension
// against it.
const wchar_t kPictures[] = L"Image Files(*.jpg,*.png,etc)|*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.ico;*.heic;*.heif;*.psd;*.raw;|";

}  // namespace

std::wstring ItemIdText(const Json::Value& item, const char* key)
{
    const Json::Value& v = JsonMember(item, key);
    // Booleans are turned away before the integer checks, so true never becomes an id.
    if (v.isBool()) return L"";
    // A signed integer keeps its sign, for example 42 gives L"42" and -3 gives L"-3".
    if (v.isInt64()) return std::to_wstring(v.asInt64());
    // Unsigned values above the int64 range still come out in full.
    if (v.isUInt64()) return std::to_wstring(v.asUInt64());
    if (!v.isString()) return L"";
    const std::string text = v.asString();
    // Only 1 to 20 ASCII digits pass, which is enough for the largest uint64. "00123" is kept as
    // is, while "12a", "" or 21 digits give "".
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return L"";
    return Utf8ToWide(text);
}

bool ItemTruth(const Json::Value& item, const char* key)
{
    const Json::Value& v = JsonMember(item, key);
    switch (v.type()) {
    case Json::booleanValue: return v.asBool();
    case Json::intValue: return v.asInt64() != 0;
    case Json::uintValue: return v.asUInt64() != 0;
    // Both 0.0 and -0.0 compare equal to 0.0, so either one is false.
    case Json::realValue: return v.asDouble() != 0.0;
    case Json::stringValue: return !v.asString().empty();
    case Json::arrayValue:
    case Json::objectValue: return !v.empty();
    default: return false;
    }
}

std::wstring ItemText(const Json::Value& item, const char* key, bool pcHosted)
{
    const std::string text = JsonText(item, key);
    return pcHosted ? DecodeDevicePath(text) : Utf8ToWide(text);
}

int MediaKindOf(const std::wstring& name)
{
    // The first list that matches wins, so an extension found in two lists takes the earlier kind.
    if (IsExtensionInList(name.c_str(), kPictures)) return MEDIA_KIND_PICTURE;
    if (IsExtensionInList(name.c_str(), kMusicFileTypes)) return MEDIA_TYPE_MUSIC;
    if (IsExtensionInList(name.c_str(), kMovieFileTypes)) return MEDIA_TYPE_MOVIE;
    return MEDIA_KIND_NONE;
}
