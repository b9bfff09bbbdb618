// The library's string type: a wide string with the few extra operations
// callers use. Wide text is UTF-32 here; use the conversions of
// quillmerecommon when UTF-16 units must be counted.
#pragma once

#include <string>

class CDuiString : public std::wstring {
public:
    CDuiString() = default;
    CDuiString(const wchar_t* s) : std::wstring(s ? s : L"") {}
    CDuiString(const std::wstring& s) : std::wstring(s) {}
    CDuiString(std::wstring&& s) : std::wstring(std::move(s)) {}

    const wchar_t* GetData() const { return c_str(); }
    int GetLength() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
    void Empty() { clear(); }
    int Compare(const wchar_t* s) const { return std::wstring::compare(s ? s : L""); }
};
