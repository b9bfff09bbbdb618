#include "platform/ui/QtMessageLog.h"

#include "quillmerecommon/Logger.h"

#include <QtGlobal>
#include <QString>

#include <cstdio>
#include <cstdlib>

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

void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QByteArray line = text.toUtf8();
    const char* category = context.category ? context.category : "default";
    WriteLog("%s: %s", "qt", category, kindOf(type), line.constData());
    static const bool toStderr = std::getenv("QUILLMERE_DEBUG_OUTPUT") != nullptr;
    if (toStderr || type == QtFatalMsg) std::fprintf(stderr, "%s\n", line.constData());
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

void InstallQtMessageLog() { qInstallMessageHandler(&logQtMessage); }
