// What a start without a window system says of Qt's notes: sentences a
// user can read, not Qt's lines run together ("display ; ... even though it
// was found..").
#include "platform/ui/StartFailure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each case feeds Qt's notes, in the order Qt printed them, to NoWindowSystemReason, then checks
// the fixed opening, the expected end and that none of Qt's raw fragments survive.
TEST(StartFailure, QtsNotesOnTheDisplayAreToldAsASentence)
{
    // what names the case in failure output through SCOPED_TRACE; notes are Qt's messages as
    // received; says holds only the tail, since the opening is checked separately.
    struct Case {
        const char* what;
        std::vector<std::string> notes;
        const char* says;  // the reason's end
    };
    // An empty name after "display " becomes "an X display", while a named one is quoted as "the X
    // display ":917""; two plug-ins give two sentences, the second starting with "It"; with no
    // notes the reason ends on the WAYLAND_DISPLAY hint.
    const Case cases[] = {
        {"no display named",
         {"could not connect to display ",
          "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found."},
         ". Qt says it could not connect to an X display, so its platform plug-in \"xcb\", which is installed, "
         "could not start"},
        {"a display nobody serves",
         {"could not connect to display :917",
          "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found."},
         ". Qt says it could not connect to the X display \":917\", so its platform plug-in \"xcb\", which is "
         "installed, could not start"},
        {"the plug-in's note alone",
         {"Could not load the Qt platform plugin \"wayland\" in \"\" even though it was found."},
         ". Qt says its platform plug-in \"wayland\", which is installed, could not start"},
        {"another note, its full stops trimmed", {"  Failed to create wl_display (No such file or directory). "},
         ". Qt says Failed to create wl_display (No such file or directory)"},
        {"two plug-ins tried, a sentence each",
         {"Could not load the Qt platform plugin \"wayland\" in \"\" even though it was found.",
          "could not connect to display :1",
          "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found."},
         ". Qt says its platform plug-in \"wayland\", which is installed, could not start. It could not connect to "
         "the X display \":1\", so its platform plug-in \"xcb\", which is installed, could not start"},
        {"no note", {}, "WAYLAND_DISPLAY for Wayland"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = NoWindowSystemReason(c.notes);
        // rfind from position 0 can only match at 0, so this is a starts-with check.
        EXPECT_EQ(why.rfind("no window system can be reached (", 0), 0u) << why;
        const std::string end = c.says;
        // ASSERT ends the whole test, not just this case, so the substr below never gets a start
        // past the end.
        ASSERT_GE(why.size(), end.size());
        EXPECT_EQ(why.substr(why.size() - end.size()), end) << why;
        for (const char* never : {"..", " ;", "even though it was found"})
            EXPECT_EQ(why.find(never), std::string::npos) << never << " in " << why;
    }
}

}  // namespace
