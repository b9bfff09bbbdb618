// The transfer list as a person reaches it in the real client: the main
// window's tasks button shows the all-devices window, the device's group is
// expanded from its toggle, each of its lists is picked from the left side
// (an empty list shows its empty panel, the finished list the transfers
// made before, and each the toolbar of that list), and
// the window's close button hides it again.
#pragma once

#include "e2e/E2eSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

inline const QString kTaskListTitle = QStringLiteral("任务列表");

// `shot` saves a picture of a window under a name. `finished` names the
// files the road has already moved through the device (its finished list
// shows them instead of its empty panel). Fails the test (and returns) at
// the first step that does not happen.
inline void VisitTransferList(World& world, const QString& mainTitle, const char* deviceId,
                              const std::function<void(const std::string&, const QString&)>& shot,
                              const std::vector<const char*>& finished = {})
{
    const QString id = QString::fromUtf8(deviceId);
    auto named = [](const QString& name) {
        return [name](const Screen& s) { return s.named(kTaskListTitle, name); };
    };
    auto texted = [](const char* text) {
        return [text](const Screen& s) { return s.texted(kTaskListTitle, QString::fromUtf8(text)); };
    };

    std::optional<Rect> tasks =
        world.waitFor([&](const Screen& s) { return s.texted(mainTitle, QStringLiteral(" 任务列表 ")); });
    ASSERT_TRUE(tasks) << "no tasks button on the main bar";
    ASSERT_TRUE(world.click(*tasks));
    std::optional<Rect> toggle = world.waitFor(named(QStringLiteral("expand:") + id));
    ASSERT_TRUE(toggle) << "the transfer list does not list " << deviceId;
    // A group starts collapsed in the all-devices window: none of its lists
    // is offered before the toggle.
    EXPECT_FALSE(world.screen().named(kTaskListTitle, QStringLiteral("kind1:") + id));
    ASSERT_TRUE(world.click(*toggle));

    struct Visit {
        int kind;
        const char* empty;    // the list's empty panel
        const char* shown;    // a toolbar button of that list
        const char* hidden;   // one that list does not offer
    };
    const Visit visits[] = {
        {1, "无上传任务", "全部暂停", "清空全部记录"},
        {2, "无下载任务", "全部开始", "清空全部记录"},
        {3, "无已完成的任务", "清空全部记录", "全部暂停"},
    };
    for (const Visit& v : visits) {
        std::optional<Rect> row = world.waitFor(named(QStringLiteral("kind%1:").arg(v.kind) + id));
        ASSERT_TRUE(row) << "no row of list kind " << v.kind;
        ASSERT_TRUE(world.click(*row));
        if (v.kind == 3 && !finished.empty()) {
            for (const char* name : finished)
                EXPECT_TRUE(world.waitFor(texted(name), 60000)) << "the finished list does not show " << name;
            EXPECT_FALSE(texted(v.empty)(world.screen())) << "the finished list shows its empty panel";
        } else {
            EXPECT_TRUE(world.waitFor(texted(v.empty), 60000)) << "list kind " << v.kind << " did not show its empty panel";
        }
        EXPECT_TRUE(world.waitFor(texted(v.shown), 60000)) << "list kind " << v.kind << " has no " << v.shown;
        EXPECT_FALSE(texted(v.hidden)(world.screen())) << "list kind " << v.kind << " offers " << v.hidden;
    }
    shot("tasks", kTaskListTitle);

    // Presses on a toolbar button, the close button and a list row, pulled
    // off them, never drag the window (the toolbar is its caption).
    using Find = std::function<std::optional<QJsonObject>(const Screen&)>;
    for (const Find& find : {Find(texted("清空全部记录")), Find(named(QStringLiteral("close"))),
                             Find(named(QStringLiteral("kind2:") + id))}) {
        std::optional<Rect> before = world.windowRect(kTaskListTitle);
        std::optional<Rect> control = world.waitFor(find, 20000);
        ASSERT_TRUE(before && control);
        ASSERT_TRUE(world.pressAndPull(*control));
        WaitUntil([&] { return world.windowRect(kTaskListTitle) != before; }, 1500);
        EXPECT_EQ(world.windowRect(kTaskListTitle), before) << "a press at " << *control << " moved the transfer list";
    }

    // Close hides the all-devices window; the main window stays.
    std::optional<Rect> close = world.waitFor(named(QStringLiteral("close")));
    ASSERT_TRUE(close);
    ASSERT_TRUE(world.click(*close));
    EXPECT_TRUE(WaitUntil([&] { return !world.screen().window(kTaskListTitle); }, 30000))
        << "the transfer list did not close";
    EXPECT_TRUE(world.screen().window(mainTitle));
}

}  // namespace e2e
