// Opening a device file once it is in the local cache.
#include "ui_routines/CachedFileOpen.h"
#include "ui_routines/Paste.h"
#include "ui_routines/UiRoutineResults.h"

#include "engine/FileServiceRecords.h"
#include "dispatch/ProcessUIHelper.h"
#include "store/DBHelper.h"
#include "platform/win/ProgramStart.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/WeakHintUI.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool endsWithNoCase(std::string text, const std::string& tail)
{
    // Only the copy of text is lowered, so tail must already be lower case.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool refuse(std::string* why, const char* reason)
{
    // The reason is optional. Callers that pass null get only the false result.
    if (why) *why = reason;
    return false;
}

}  // namespace

bool IsSafeToOpenCachedFile(const std::string& path, std::string* why)
{
    struct stat st {};
    // lstat looks at a symbolic link itself. A link is therefore not a regular file and is refused
    // by the next check.
    if (::lstat(path.c_str(), &st) != 0) return refuse(why, "missing");
    if (!S_ISREG(st.st_mode)) return refuse(why, "not a regular file");
    // Any execute bit, for owner, group or others, refuses the file.
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return refuse(why, "executable");
    if (endsWithNoCase(path, ".desktop")) return refuse(why, "desktop entry");
    // A desktop entry under another name is still started by some handlers.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return refuse(why, "unreadable");
    char head[64] = {};
    // At most 63 bytes are read, which is enough for each header tested below.
    const ssize_t n = ::read(fd, head, sizeof head - 1);
    ::close(fd);
    // An empty file, or a failed read, skips the content checks and passes.
    if (n > 0) {
        std::string start(head, static_cast<std::size_t>(n));
        const std::size_t first = start.find_first_not_of(" \t\r\n");
        // A "[Desktop Entry]" header is found even after leading spaces or blank lines.
        if (first != std::string::npos && start.compare(first, 15, "[Desktop Entry]") == 0)
            return refuse(why, "desktop entry");
        // The "#!" script marker counts only at the very first byte.
        if (start.compare(0, 2, "#!") == 0) return refuse(why, "script");
        // The four-byte ELF header marks a native program.
        if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return refuse(why, "program");
    }
    return true;
}

void RoutineResultHandlers::openCachedFile(OpenFileJob& job)
{
    std::wstring path;
    // The local copy's path is looked up in the store by the job's file name.
    context_.store.getFileCachePath(job.file_name, path);
    const std::string local = WideToUtf8(path);
    std::string why;
    // A refused file is logged with its reason and reported by a toast; the open is skipped.
    if (!IsSafeToOpenCachedFile(local, &why)) {
        QM_LOG("OPEN CACHED FILE REFUSED: %s", why.c_str());
        WeakHintUI::getMainInstance()->show(L"该文件不能直接打开", true);
        return;
    }
    OpenWithDefaultApplication(local);
}

void RoutineResultHandlers::finishPasteCheck(PasteCheckJob& check) { FinishPasteCheck(check); }

void RoutineResultHandlers::routeResults(ResultRoutes& routes)
{
    // Each result kind is routed to one handler on this object: cached-file-ready opens the file,
    // and paste-checked finishes the paste.
    routes.route<&RoutineResultHandlers::openCachedFile>(kCachedFileReady, *this);
    routes.route<&RoutineResultHandlers::finishPasteCheck>(kPasteChecked, *this);
}
