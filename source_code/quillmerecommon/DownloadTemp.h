#pragma once
// The temporary file a download is written to before it gets its name.

#include <string>

// "<path>.tmp". When that name would be longer than a file name may be (255
// bytes), the name is shortened (at a character boundary) and given a digest
// of the whole name, so it is the same at every run and unlike that of
// another long name in the folder. Paths in UTF-8.
std::string DownloadTempPath(const std::string& path);
std::wstring DownloadTempPath(const std::wstring& path);
