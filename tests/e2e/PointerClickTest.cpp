// Clicks as the roads send them: a click on the spot where the pointer
// already rests (a row's 开始 in the place of the 暂停 just pressed, a device
// clicked again) goes out without a synced move there. xdotool's synced move
// waits for a motion, none comes to the place the pointer is at, and the
// click reached the program only after xdotool's own limit of about 16 s.
#include "e2e/E2eSession.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

// The commands the world sent through xdotool, one a line, without their
// times.
std::vector<std::string> sentInputs(const World& world)
{
    std::vector<std::string> out;
    std::istringstream log(ReadText(world.root / "logs" / "input.log"));
    for (std::string line; std::getline(log, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) out.push_back(line.substr(space + 1));
    }
    return out;
}

TEST(PointerClickTest, ASecondClickOnOneSpotIsSentWithoutASyncedMove)
{
    World world(96);
    std::string error;
    ASSERT_TRUE(world.open(error)) << error;
    const Rect spot{300, 200, 40, 20};
    ASSERT_TRUE(world.click(spot));
    ASSERT_TRUE(world.click(spot));
    const std::vector<std::string> sent = sentInputs(world);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "mousemove --sync 320 210 click --repeat 1 --delay 80 1");
    EXPECT_EQ(sent[1], "click --repeat 1 --delay 80 1");
    EXPECT_EQ(world.pointer(), std::make_pair(320, 210));
}

}  // namespace
