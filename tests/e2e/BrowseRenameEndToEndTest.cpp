// Renaming a file in place in the real client on a real X server: the file
// is selected with a click, F2 opens the name for editing, the new name is
// typed and Enter sends it; the device's own state must then hold the new
// name and the view show it. A rename given up with Esc sends nothing.
#include "e2e/E2eSession.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

// The simulator's private space (label 1) holds this sample file.
const char* const kSampleFile = "说明.txt";

class BrowseRenameEndToEndTest : public ::testing::Test {
protected:
    BrowseRenameEndToEndTest() : world(96) {}
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(world.open(error)) << error;
    }
    void TearDown() override { world.close(HasFailure()); }

    std::optional<Rect> waitText(const QString& text, int limitMs = 60000)
    {
        return world.waitFor([&](const Screen& s) { return s.texted(kMainTitle, text); }, limitMs);
    }
    bool shown(const QString& text) { return world.screen().texted(kMainTitle, text).has_value(); }
    bool key(const char* name) { return world.xdo({"key", "--delay", "60", name}); }


    // Selects the listed file of that name with a click and presses F2; the
    // name's edit shows `editText`, selected (the name before the
    // extension), so typing replaces it.
    void startRename(const QString& name, const QString& editText)
    {
        std::optional<Rect> file = waitText(name);
        ASSERT_TRUE(file) << name.toStdString() << " is not listed";
        ASSERT_TRUE(world.click(*file));
        ASSERT_TRUE(key("F2"));
        ASSERT_TRUE(waitText(editText, 20000)) << "F2 opened no edit on " << name.toStdString();
    }

    // The line of the device's state for a file of the private space.
    static bool holds(const std::string& state, const std::string& name)
    {
        std::istringstream lines(state);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string kind, label, id;
            words >> kind >> label >> id;
            std::string rest;
            std::getline(words, rest);
            if (kind == "file" && label == "1" && rest == " " + name) return true;
        }
        return false;
    }
    static int renames(const std::string& state)
    {
        return state.rfind("renames ", 0) == 0 ? std::atoi(state.c_str() + 8) : -1;
    }

    World world;
};

TEST_F(BrowseRenameEndToEndTest, F2TypeEnterRenamesOnTheDeviceAndEscSendsNothing)
{
    StartAndSignIn(world);
    if (HasFatalFailure()) return;
    OpenPrivateSpace(world, QString::fromUtf8(kSampleFile));
    if (HasFatalFailure()) return;
    ASSERT_EQ(renames(world.simState()), 0);

    // The edit holds the name without its extension; Enter sends what was
    // typed with the extension.
    startRename(QString::fromUtf8(kSampleFile), QStringLiteral("说明"));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(world.type("notes"));
    ASSERT_TRUE(key("Return"));
    std::string state;
    EXPECT_TRUE(WaitUntil(
        [&] {
            state = world.simState();
            return holds(state, "notes.txt");
        },
        60000))
        << "the device did not take the new name:\n"
        << state;
    EXPECT_FALSE(holds(state, kSampleFile));
    EXPECT_EQ(renames(state), 1);
    // The page the view lists again after the answer shows the device's name.
    EXPECT_TRUE(WaitUntil([&] { return shown(QStringLiteral("notes.txt")) && !shown(QString::fromUtf8(kSampleFile)); },
                          60000))
        << "the view does not show the new name";
    const std::string png = ScreenshotDir("e2e") + "/renamed_dpi1.png";
    EXPECT_TRUE(world.shot(png, kMainTitle));

    // Esc gives the edit up: the name is back and nothing reaches the device,
    // also once the focus has moved on. A rename sent afterwards is the
    // device's second, and the given-up name never arrives.
    startRename(QStringLiteral("notes.txt"), QStringLiteral("notes"));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(world.type("given-up"));
    ASSERT_TRUE(waitText(QStringLiteral("given-up"), 20000));
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(WaitUntil([&] { return shown(QStringLiteral("notes.txt")) && !shown(QStringLiteral("given-up")); },
                          20000))
        << "Esc left the edit open";
    std::optional<Rect> folder = waitText(QStringLiteral("照片"));
    ASSERT_TRUE(folder);
    ASSERT_TRUE(world.click(*folder));
    startRename(QStringLiteral("notes.txt"), QStringLiteral("notes"));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(world.type("final"));
    ASSERT_TRUE(key("Return"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            state = world.simState();
            return holds(state, "final.txt");
        },
        60000))
        << state;
    EXPECT_EQ(renames(state), 2) << state;
    EXPECT_TRUE(waitText(QStringLiteral("final.txt")));
}

}  // namespace
