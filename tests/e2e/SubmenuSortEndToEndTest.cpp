// The file and folder menu's submenus and the file pane's time sort in the
// real client on a real X server. In the folder "影音" of the simulated
// device (music newer than the video, names in the other order), a right
// click on the file pane's free space opens the menu; the mouse on 查看
// opens its submenu and a click on 查看 leaves both open, the same for 排序;
// 递增 / 递减 then turn the time order (newest first for a new user), and
// 名称 / 修改时间 switch between name and time.
// Pictures of the menu with its submenu at DPI index 1 and 4.
#include "e2e/E2eSession.h"
#include "e2e/SignInRoad.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

const char* const kMusic = "旋律.wav";  // 2026-01-02
const char* const kVideo = "海浪.avi";  // 2026-01-01

// A row of any shown pop-up menu: menus and submenus are windows without a
// title, and more than one may be up.
std::optional<QJsonObject> anyMenuRow(const Screen& s, const char* text)
{
    for (const QJsonValue& w : s.windows) {
        const QJsonObject window = w.toObject();
        if (!window["title"].toString().isEmpty()) continue;
        for (const QJsonValue& c : window["controls"].toArray())
            if (c.toObject()["text"].toString() == QString::fromUtf8(text)) return c.toObject();
    }
    return std::nullopt;
}
auto MenuRowAnywhere(const char* text)
{
    return [text](const Screen& s) { return anyMenuRow(s, text); };
}

class SubmenuSortEndToEndTest : public ::testing::TestWithParam<int> {
protected:
    SubmenuSortEndToEndTest() : world(GetParam()) {}
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(world.open(error)) << error;
    }
    void TearDown() override { world.close(HasFailure()); }

    bool hover(const Rect& r)
    {
        return world.xdo({"mousemove", "--sync", std::to_string(r.cx()), std::to_string(r.cy())});
    }
    // Right click on the file pane's free space, below the listed music,
    // once the main window holds the keyboard again (a menu closed just
    // before hands it back through the window manager, and a menu opened
    // before that loses the focus to it and closes); the menu is used once
    // it holds the keyboard itself.
    void openMenuOnFreeSpace()
    {
        std::optional<Rect> file =
            world.waitFor([](const Screen& s) { return s.texted(kMainTitle, QString::fromUtf8(kMusic)); });
        ASSERT_TRUE(file) << kMusic << " is not listed";
        Rect below = *file;
        below.y += 3 * file->h + 120;
        ASSERT_TRUE(world.rightClickIn(kMainTitle, below)) << "the main window does not hold the keyboard";
        ASSERT_TRUE(world.waitMenuRow("刷新")) << "no menu holding the keyboard on the file pane's free space";
    }
    // Whether the music is listed before the video (reading order).
    std::optional<bool> musicFirst()
    {
        const Screen s = world.screen();
        std::optional<QJsonObject> music = s.texted(kMainTitle, QString::fromUtf8(kMusic));
        std::optional<QJsonObject> video = s.texted(kMainTitle, QString::fromUtf8(kVideo));
        if (!music || !video) return std::nullopt;
        const Rect m = RectOf((*music)["rect"]), v = RectOf((*video)["rect"]);
        if (std::abs(m.y - v.y) > 2) return m.y < v.y;
        return m.x < v.x;
    }
    // 排序 from the free space's menu, then `row` of the sort submenu; the
    // listing must then show the music first or not.
    void sortBy(const char* row, bool wantMusicFirst)
    {
        ASSERT_NO_FATAL_FAILURE(openMenuOnFreeSpace());
        std::optional<Rect> sort = world.waitFor(MenuRowAnywhere("排序"), 20000);
        ASSERT_TRUE(sort);
        ASSERT_TRUE(hover(*sort));
        std::optional<Rect> choice = world.waitFor(MenuRowAnywhere(row), 20000);
        ASSERT_TRUE(choice) << "no " << row << " in the sort submenu";
        ASSERT_TRUE(world.click(*choice));
        EXPECT_TRUE(WaitUntil([&] { return !anyMenuRow(world.screen(), "排序"); }, 20000)) << row << " left the menu open";
        EXPECT_TRUE(WaitUntil([&] { return musicFirst() == wantMusicFirst; }, 30000))
            << "after " << row << " the music is " << (wantMusicFirst ? "not " : "") << "first";
    }

    World world;
};

TEST_P(SubmenuSortEndToEndTest, ClicksOnSubmenuRowsKeepTheMenusAndTheTimeSortGoesBothWays)
{
    StartAndSignIn(world);
    if (HasFatalFailure()) return;
    OpenPrivateSpace(world, QStringLiteral("影音"));
    if (HasFatalFailure()) return;
    std::optional<Rect> media = world.waitFor([](const Screen& s) { return s.texted(kMainTitle, QStringLiteral("影音")); });
    ASSERT_TRUE(media);
    ASSERT_TRUE(world.click(*media, 2));
    ASSERT_TRUE(world.waitFor([](const Screen& s) { return s.texted(kMainTitle, QString::fromUtf8(kVideo)); }))
        << "the media folder's files are not listed";

    // 查看: the mouse opens the submenu, a click on the row keeps both.
    ASSERT_NO_FATAL_FAILURE(openMenuOnFreeSpace());
    std::optional<Rect> view = world.waitFor(MenuRowAnywhere("查看"), 20000);
    ASSERT_TRUE(view);
    ASSERT_TRUE(hover(*view));
    ASSERT_TRUE(world.waitFor(MenuRowAnywhere("大图显示"), 20000)) << "the mouse on 查看 did not open its submenu";
    ASSERT_TRUE(world.click(*view));
    // The click was handled once the menu answers the mouse again: 排序's
    // submenu opens in place of 查看's, beside the same menu.
    std::optional<Rect> sort = world.waitFor(MenuRowAnywhere("排序"), 5000);
    ASSERT_TRUE(sort) << "a click on 查看 closed the menu";
    EXPECT_TRUE(anyMenuRow(world.screen(), "大图显示")) << "a click on 查看 closed its submenu";
    const int index = GetParam() >= 192 ? 4 : 1;
    EXPECT_TRUE(world.shot(ScreenshotDir("e2e") + "/view_submenu_dpi" + std::to_string(index) + ".png", kMainTitle));
    ASSERT_TRUE(hover(*sort));
    ASSERT_TRUE(world.waitFor(MenuRowAnywhere("修改时间"), 20000)) << "the mouse on 排序 did not open its submenu";
    ASSERT_TRUE(world.click(*sort));
    ASSERT_TRUE(world.waitFor(MenuRowAnywhere("修改时间"), 5000)) << "a click on 排序 closed its submenu";
    EXPECT_TRUE(anyMenuRow(world.screen(), "查看")) << "a click on 排序 closed the menu";
    EXPECT_TRUE(world.shot(ScreenshotDir("e2e") + "/sort_submenu_dpi" + std::to_string(index) + ".png", kMainTitle));
    // Closed with Esc before the sort below.
    ASSERT_TRUE(world.xdo({"key", "Escape"}));
    ASSERT_TRUE(WaitUntil([&] { return !anyMenuRow(world.screen(), "修改时间"); }, 20000));
    if (anyMenuRow(world.screen(), "排序")) {
        ASSERT_TRUE(world.xdo({"key", "Escape"}));
        ASSERT_TRUE(WaitUntil([&] { return !anyMenuRow(world.screen(), "排序"); }, 20000));
    }

    // A new user's file pane is sorted by time, newest first: the music. 递增
    // puts the older video first, 递减 the music again; by name descending
    // "海" comes before "旋" in the device's byte order, and back to time the
    // music leads.
    EXPECT_TRUE(WaitUntil([&] { return musicFirst() == true; }, 30000)) << "not newest first at the start";
    ASSERT_NO_FATAL_FAILURE(sortBy("递增", false));
    EXPECT_TRUE(world.shot(ScreenshotDir("e2e") + "/time_sort_ascending_dpi" + std::to_string(index) + ".png", kMainTitle));
    ASSERT_NO_FATAL_FAILURE(sortBy("递减", true));
    ASSERT_NO_FATAL_FAILURE(sortBy("名称", false));
    ASSERT_NO_FATAL_FAILURE(sortBy("修改时间", true));
}

INSTANTIATE_TEST_SUITE_P(Dpi, SubmenuSortEndToEndTest, ::testing::Values(96, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return "index" + std::to_string(info.param == 96 ? 1 : 4); });

}  // namespace
