#pragma once
// Text conversions and string helpers. Narrow text is UTF-8 (also the
// "ANSI" code page); wide text is std::wstring holding one code point per
// element. Each conversion stops at the first NUL character; invalid input
// becomes U+FFFD. Nothing here raises.

#include <map>
#include <string>

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::string WStringToUtf8(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);

// Number of UTF-16 code units the text takes (a code point above U+FFFF
// takes two).
size_t Utf16Length(const std::wstring& text);

// Percent-encoders for URL query values: UTF-8 bytes, letters and digits and
// the member's own characters kept, every other byte as "%XX" (upper-case).
// The result holds at most 4095 bytes; an escape that would pass that limit
// ends the text. Null or empty input gives "".
std::string UrlEncodeAnsi(const char* text);                 // keeps & - . / : = ? _ ~
std::string UrlEncodeAnsi(const std::string& text);
std::string UrlEncode(const wchar_t* text);                  // keeps & - . / : = ? _ ~
std::string UrlEncode(const std::wstring& text);
std::string UrlEncodeComponent(const wchar_t* text);         // keeps , - . / : _ ~
std::string UrlEncodeComponent(const std::wstring& text);

// Replaces every occurrence of `from` in `text` (changing it) and returns a
// copy; the search resumes after the inserted text. An empty or null `from`
// changes nothing.
std::wstring ReplaceAll(std::wstring& text, const wchar_t* from, const wchar_t* to);

// Turns each backslash-u escape (\uXXXX or \UXXXX) of a value 0x80 or more
// into that character; a pair of escaped UTF-16 surrogates becomes one
// character and a lone surrogate becomes U+FFFD. Escapes below 0x80 stay as
// they are; every other byte is widened one to one (0..255).
std::wstring UnescapeUnicode(const std::string& text);

// A text a device sent (a name): backslash-u escapes as `UnescapeUnicode`
// turns them, and everything else read as UTF-8, so a device that escapes
// non-ASCII characters and one that sends them as they are (or a mix of
// both) give the same text.
std::wstring DecodeDeviceText(const std::string& text);
// A path a PC-hosted device sent: `DecodeDeviceText`, then every run of four
// backslashes and then every pair reduced to one.
std::wstring DecodeDevicePath(const std::string& text);

// Header name -> value of a raw header block ("Name: value\r\n" lines; the
// last of equal names wins; a last line without "\r\n" is ignored).
std::map<std::string, std::string> ParseHttpHeaders(const std::string& raw);
