/*
 * Writes each log line to the file of the local day it falls on, through one process-wide
 * DayLogger that keeps the open descriptor between lines. WriteLog formats the message and reads
 * the time from the logger's clock, which is the system clock unless a test set one. It then
 * derives the day's date and path and hands the line to DayLogger::write. Under its lock, write
 * reopens the file when the day changed or the file at the path is no longer the open one. The
 * clock has a lock of its own, apart from the file's.
 */
#include "quillmerecommon/Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/win/AppData.h"
#include "platform/win/CrashReport.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"

namespace {

constexpr size_t kMessageBuffer = 10240;  // the message keeps at most 10239 bytes

// The open day file of this process.
class DayLogger {
public:
    static DayLogger& instance() {
        // Allocated and never deleted, so the logger is never destroyed and can still be used from
        // other static objects' destructors at process exit.
        static DayLogger* logger = new DayLogger();  // lives to the end of the process
        return *logger;
    }

    void write(const std::string& line, const std::string& today, const std::string& path) {
        std::lock_guard<std::mutex> lk(lock_);
        openDayLogFile(today, path);
        if (fd_ < 0) return;
        size_t done = 0;
        // ::write may take fewer bytes than asked, so the loop writes the rest; it gives up on an
        // error or a zero return, leaving the line partly written.
        while (done < line.size()) {
            ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }

    void close() {
        std::lock_guard<std::mutex> lk(lock_);
        closeLocked();
    }

    void setClock(std::function<int64_t()> clock) {
        std::lock_guard<std::mutex> lk(clockLock_);
        clock_ = std::move(clock);
    }

    int64_t nowMillis() {
        {
            std::lock_guard<std::mutex> lk(clockLock_);
            // A test clock, when set, wins; otherwise the system clock's milliseconds since the
            // epoch.
            if (clock_) return clock_();
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

private:
    // Makes the open stream the file of today. The file is also reopened
    // when it was removed or replaced under us (its folder deleted, say), so
    // lines go to the file that exists at the path, or are dropped.
    void openDayLogFile(const std::string& today, const std::string& path) {
        // Same day, and the open descriptor is still the file at the path: nothing to do.
        if (fd_ >= 0 && today == date_ && stillAtPath(path)) return;
        // closeLocked clears date_, so the first open, and any open after a close or a failed
        // open, counts as a new day and moves the crash report path.
        bool newDay = today != date_;
        closeLocked();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return;
        fd_ = fd;
        date_ = today;
        path_ = path;
        if (newDay) SetCrashReportPath(DumpFilePathFor(nowMillis() / 1000));
    }

    bool stillAtPath(const std::string& path) const {
        if (path != path_) return false;
        struct stat a {}, b {};
        if (::fstat(fd_, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
        // The path still names the open file only with the same inode and device; a deleted or
        // replaced file differs, or one of the stat calls fails.
        return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
    }

    void closeLocked() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        date_.clear();
        path_.clear();
    }

    std::mutex lock_;
    int fd_ = -1;
    std::string date_;
    std::string path_;
    std::mutex clockLock_;
    std::function<int64_t()> clock_;
};

std::string sourceFileName(const char* sourcePath) {
    if (sourcePath == nullptr) return std::string();
    const char* cut = sourcePath;
    for (const char* p = sourcePath; *p; ++p)
        if (*p == '/' || *p == '\\') cut = p + 1;
    return std::string(cut);
}

std::string logPathFor(const std::wstring& date) {
    return (GetAppDataRoot() / ("quillmere_" + WideToUtf8(date) + ".log")).string();
}

}  // namespace

void WriteLog(const char* format, const char* sourcePath, const char* function, ...) {
    char message[kMessageBuffer];
    message[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, function);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
    }
    DayLogger& logger = DayLogger::instance();
    const int64_t ms = logger.nowMillis();
    // Floors toward minus infinity so millis stays in 0..999: ms = -1 gives secs = -1 and millis =
    // 999, where plain division would give 0 and -1.
    const int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const int millis = static_cast<int>(ms - secs * 1000);
    const std::wstring date = FormatDate(secs);

    std::string line = "[" + WideToAnsi(FormatLogTime(secs, millis)) + "/" + sourceFileName(sourcePath) + ":" +
                       (function != nullptr ? function : "") + "] " + message + "\n";
    logger.write(line, WideToUtf8(date), logPathFor(date));
}

std::wstring GetLogFilePathFor(int64_t t) { return Utf8ToWide(logPathFor(FormatDate(t))); }
std::wstring GetLogFilePath() { return GetLogFilePathFor(CurrentUnixTime()); }

void SetLogClockForTesting(std::function<int64_t()> unixMillis) {
    DayLogger::instance().setClock(std::move(unixMillis));
}

void CloseDayLogForTesting() { DayLogger::instance().close(); }
