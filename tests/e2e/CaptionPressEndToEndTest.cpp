// A press on a window's caption that the client handles only after the
// button went up (a busy client) starts no window-manager move: the window
// manager would otherwise hold the pointer, drag the window after it and
// take the next click for the move's end.
#include "e2e/E2eSession.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using namespace e2e;

class CaptionPressEndToEndTest : public ::testing::Test {
protected:
    CaptionPressEndToEndTest() : world(96) {}
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(world.open(error)) << error;
    }
    void TearDown() override
    {
        if (world.client.pid() > 0) ::kill(world.client.pid(), SIGCONT);
        world.close(HasFailure());
    }
    // The text of the mobile number's edit (the control over the field
    // named "mobile").
    std::string mobileText() const
    {
        const Screen s = world.screen();
        std::optional<QJsonObject> holder = s.named(kLoginTitle, QStringLiteral("mobile"));
        if (!holder) return std::string();
        std::optional<QJsonObject> edit = s.control(kLoginTitle, [&](const QJsonObject& o) {
            return o["class"].toString() == QStringLiteral("Edit") && o["rect"] == (*holder)["rect"];
        });
        return edit ? (*edit)["text"].toString().toStdString() : std::string();
    }
    World world;
};

TEST_F(CaptionPressEndToEndTest, APressHandledAfterItsReleaseStartsNoMove)
{
    ASSERT_TRUE(world.startClient());
    ASSERT_TRUE(world.waitActive(kLoginTitle));
    std::optional<Rect> field = world.waitFor([](const Screen& s) { return s.named(kLoginTitle, QStringLiteral("mobile")); });
    ASSERT_TRUE(field);
    ASSERT_TRUE(world.click(*field));
    ASSERT_TRUE(world.type("7"));
    ASSERT_TRUE(WaitUntil([&] { return mobileText() == "7"; }, 30000)) << mobileText();

    // The caption moves the window when dragged by hand.
    const std::optional<Rect> first = world.windowRect(kLoginTitle);
    ASSERT_TRUE(first);
    const int captionX = first->x + 40, captionY = first->y + 30;
    ASSERT_TRUE(world.xdo({"mousemove", "--sync", std::to_string(captionX), std::to_string(captionY), "mousedown", "1",
                           "sleep", "0.5", "mousemove", "--sync", std::to_string(captionX + 60), std::to_string(captionY + 40),
                           "sleep", "0.5", "mouseup", "1"}));
    ASSERT_TRUE(WaitUntil([&] { return world.windowRect(kLoginTitle) && world.windowRect(kLoginTitle)->x != first->x; }, 30000))
        << "a drag on the caption did not move the window";
    const std::optional<Rect> placed = world.windowRect(kLoginTitle);
    ASSERT_TRUE(placed);
    field = world.waitFor([&](const Screen& s) -> std::optional<QJsonObject> {
        auto f = s.named(kLoginTitle, QStringLiteral("mobile"));
        return f && RectOf((*f)["rect"]).x != field->x ? f : std::nullopt;
    });
    ASSERT_TRUE(field) << "the field did not move with its window";

    // Press and release on the caption while the client is busy: it
    // handles both when it goes on.
    ASSERT_EQ(::kill(world.client.pid(), SIGSTOP), 0);
    const bool sent = world.xdo({"mousemove", "--sync", std::to_string(placed->x + 40), std::to_string(placed->y + 30),
                                 "mousedown", "1", "mouseup", "1"});
    ASSERT_EQ(::kill(world.client.pid(), SIGCONT), 0);
    ASSERT_TRUE(sent);

    // The pointer goes to the field and clicks it: the window stays put and
    // the click and the key after it reach the field.
    ASSERT_TRUE(world.click(*field));
    ASSERT_TRUE(world.type("8"));
    EXPECT_TRUE(WaitUntil([&] { return mobileText() == "78"; }, 30000)) << "the click on the field was lost: " << mobileText();
    const std::optional<Rect> after = world.windowRect(kLoginTitle);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->x, placed->x) << "the window followed the pointer";
    EXPECT_EQ(after->y, placed->y) << "the window followed the pointer";
}

}  // namespace
