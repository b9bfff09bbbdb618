#pragma once
// Time texts. Times are signed 64-bit Unix seconds shown in local time.
// A time the local-time conversion rejects gives "".

#include <cstdint>
#include <string>

std::wstring FormatDateTime(int64_t t);  // "%04d-%02d-%02d %02d:%02d:%02d"
std::wstring FormatDate(int64_t t);      // "%04d-%02d-%02d"
std::wstring FormatDuration(int32_t seconds);  // "%02d:%02d:%02d", hours not wrapped
// "%04d-%02d-%02d %02d:%02d:%02d.%d" with the millisecond part of the
// current clock (0..999, not padded).
std::wstring FormatLogTime(int64_t t);
std::wstring FormatLogTime(int64_t t, int milliseconds);

// Current Unix time in seconds.
int64_t CurrentUnixTime();
