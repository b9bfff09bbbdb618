#include "platform/ui/QtMessageLog.h"

#include "platform/ui/StartFailure.h"
#include "quillmerecommon/Logger.h"

#include <QtGlobal>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kindOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "message";
}

std::atomic<bool> g_started{false};
// The platform plug-in's notes while the application object is made (why
// the display could not be opened), for the line a failed start prints.
std::vector<std::string> g_startNotes;
std::size_t g_startNotesSize = 0;

void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QByteArray line = text.toUtf8();
    const char* category = context.category ? context.category : "default";
    WriteLog("%s: %s", "qt", category, kindOf(type), line.constData());
    if (!g_started.load()) {
        if (type != QtFatalMsg && std::strncmp(category, "qt.qpa", 6) == 0 && g_startNotesSize < 2000) {
            g_startNotes.push_back(line.toStdString());
            g_startNotesSize += line.size();
        }
        if (type == QtFatalMsg) {
            // Without a window system Qt ends the start with advice to
            // reinstall; the user is told the cause instead.
            ReportFailedStart(NoWindowSystemReason(g_startNotes));
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }
    static const bool toStderr = std::getenv("QUILLMERE_DEBUG_OUTPUT") != nullptr;
    if (toStderr || type == QtFatalMsg) std::fprintf(stderr, "%s\n", line.constData());
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

void InstallQtMessageLog() { qInstallMessageHandler(&logQtMessage); }

void QtApplicationStarted() { g_started.store(true); }
