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

namespace {

// The line on standard error, the day log named under it, and the line in
// the day log under `tag`.
void reportWithLog(const char* tag, const std::string& line)
{
    EnsureAppDataRoot();
    WriteLog("%s: %s", "StartFailure", "report", tag, line.c_str());
    const std::string log = WideToUtf8(GetLogFilePath());
    std::fprintf(stderr, "%s\nThe log: %s\n", line.c_str(), log.c_str());
    std::fflush(stderr);
}

// One of Qt's notes on the platform plug-in as a clause of a sentence: its
// spaces and full stops trimmed; its "could not connect to display X" said
// of the X display it names, and its "could not load the plugin ... even
// though it was found" (Qt's words for a plug-in that is installed but could
// not start) said as that.
std::string readableNote(std::string note)
{
    while (!note.empty() && (note.back() == ' ' || note.back() == '.' || note.back() == '\n')) note.pop_back();
    while (!note.empty() && note.front() == ' ') note.erase(0, 1);
    const std::string connect = "could not connect to display";
    if (note.rfind(connect, 0) == 0) {
        std::string display = note.substr(connect.size());
        while (!display.empty() && display.front() == ' ') display.erase(0, 1);
        return display.empty() ? "it could not connect to an X display"
                               : "it could not connect to the X display \"" + display + "\"";
    }
    const std::string load = "Could not load the Qt platform plugin \"";
    if (note.rfind(load, 0) == 0 && note.find("even though it was found") != std::string::npos) {
        const std::string name = note.substr(load.size(), note.find('"', load.size()) - load.size());
        return "so its platform plug-in \"" + name + "\", which is installed, could not start";
    }
    return note;
}

}  // namespace

void ReportFailedStart(const std::string& why)
{
    reportWithLog("START FAILED", WideToUtf8(kProductName) + " cannot start: " + why + ".");
}

void ReportFailedHandOver(const std::string& what) { reportWithLog("FOLDER NOT HANDED OVER", what); }

std::string NoWindowSystemReason(const std::vector<std::string>& qtNotes)
{
    std::string why = "no window system can be reached (" + variable("DISPLAY") + ", " + variable("WAYLAND_DISPLAY") +
                      ", " + variable("QT_QPA_PLATFORM") +
                      "); start it in a desktop session, or set DISPLAY for X11 or WAYLAND_DISPLAY for Wayland";
    // A note that follows from the one before joins its sentence; any other
    // starts a sentence of its own.
    std::string said;
    for (const std::string& note : qtNotes) {
        std::string clause = readableNote(note);
        if (clause.empty()) continue;
        const bool follows = clause.rfind("so ", 0) == 0;
        if (said.empty()) {
            if (follows) clause.erase(0, 3);
            said = ". Qt says " + clause;
        } else if (follows) {
            said += ", " + clause;
        } else {
            if (clause[0] >= 'a' && clause[0] <= 'z') clause[0] = static_cast<char>(clause[0] - 'a' + 'A');
            said += ". " + clause;
        }
    }
    return why + said;
}
