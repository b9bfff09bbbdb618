#pragma once
// Crash reports: on SIGSEGV, SIGABRT, SIGBUS, SIGFPE or SIGILL a text report
// (signal number and name, then the backtrace) is appended to the day's
// ".dmp" file in the application data folder; then the signal takes its
// default course. The handler only uses async-signal-safe calls: the path is
// computed beforehand.

#include <filesystem>

// Installs the handlers (on an alternate stack, so a stack overflow is
// reported too) and sets the report path to the dump file of today.
bool InstallCrashHandler();
// Sets the file the handler writes to (the logger calls it at a new day).
void SetCrashReportPath(const std::filesystem::path& path);
// The dump file of a day: <app data>/<YYYY-MM-DD>.dmp for the local date of `t`.
std::filesystem::path DumpFilePathFor(long long t);
