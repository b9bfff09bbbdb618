#pragma once
// The daily file logger: one file per local day, "quillmere_YYYY-MM-DD.log"
// in the application data folder, lines "[time/source file:function] message".
// The open day file is kept between lines and replaced at the first line of
// a new day. The folder is not created here: lines are dropped while it is
// missing. New files get mode 0600.

#include <cstdint>
#include <functional>
#include <string>

// Appends one line; the message (printf-style) is cut at 10239 bytes.
// `sourcePath` is cut after its last '/' or '\'.
void WriteLog(const char* format, const char* sourcePath, const char* function, ...)
    __attribute__((format(printf, 1, 4)));

#define QM_LOG(fmt, ...) WriteLog(fmt, __FILE__, __func__ __VA_OPT__(, ) __VA_ARGS__)

// The log file of the local day of `t` (wide path text).
std::wstring GetLogFilePathFor(int64_t t);
// The log file of today.
std::wstring GetLogFilePath();

// Tests: the clock the logger reads (seconds and milliseconds); null
// restores the system clock. CloseDayLogForTesting closes the day file.
void SetLogClockForTesting(std::function<int64_t()> unixMillis);
void CloseDayLogForTesting();
