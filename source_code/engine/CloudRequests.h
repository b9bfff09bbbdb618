#pragma once
// Free helpers of the signed cloud requests (the requests themselves are
// ProcessHelper::cloudGet and ProcessHelper::cloudPost).

#include <string>

// MD5 of the text's narrow form as 32 lower-case hexadecimal digits; an
// empty text gives an empty result.
std::wstring cryptMd5Hex(const std::wstring& text);
