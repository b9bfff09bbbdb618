// Reading the items of a device listing: ids, truth values, names and the
// media kind of a file name. Every reader takes whatever the device sent
// and never throws.
#pragma once

#include <json/value.h>

#include <string>

// An id member (label_id, file_id) as decimal text: integral numbers of
// either sign width, or a string of 1 to 20 digits; "" for anything else.
std::wstring ItemIdText(const Json::Value& item, const char* key);
// Truth of a member: a non-zero number, true, a non-empty string, array or
// object. Missing or null: false.
bool ItemTruth(const Json::Value& item, const char* key);
// A text member of a PC-hosted item (escapes decoded, backslash runs
// reduced), or of a hardware item (UTF-8).
std::wstring ItemText(const Json::Value& item, const char* key, bool pcHosted);

constexpr int MEDIA_KIND_NONE = 0;
constexpr int MEDIA_KIND_PICTURE = 1;
// Music and movies use MEDIA_TYPE_MUSIC (2) and MEDIA_TYPE_MOVIE (3).
// The kind of a file by its extension, the first match of picture, music,
// movie.
int MediaKindOf(const std::wstring& name);
