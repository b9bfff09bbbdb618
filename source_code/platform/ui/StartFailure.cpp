#include "platform/ui/StartFailure.h"

#include "platform/win/AppData.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/ProductName.h"
#include "quillmerecommon/TextConvert.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value) return std::string(name) + " unset";
    return std::string(name) + "=\"" + value + "\"";
}

}  // namespace

void ReportFailedStart(const std::string& why)
{
    EnsureAppDataRoot();
    WriteLog("START FAILED: %s", "StartFailure", "ReportFailedStart", why.c_str());
    const std::string product = WideToUtf8(kProductName);
    const std::string log = WideToUtf8(GetLogFilePath());
    std::fprintf(stderr, "%s cannot start: %s.\nThe log: %s\n", product.c_str(), why.c_str(), log.c_str());
    std::fflush(stderr);
}

std::string NoWindowSystemReason(const std::string& qtNotes)
{
    std::string why = "no window system can be reached (" + variable("DISPLAY") + ", " + variable("WAYLAND_DISPLAY") +
                      ", " + variable("QT_QPA_PLATFORM") +
                      "); start it in a desktop session, or set DISPLAY for X11 or WAYLAND_DISPLAY for Wayland";
    if (!qtNotes.empty()) why += ". Qt said: " + qtNotes;
    return why;
}
