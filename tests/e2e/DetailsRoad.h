// The details window as a person opens it in the real client: a right click
// on a file of the browse view, 详细信息 from its menu; the window names the
// file and its size, and its close button takes it away.
#pragma once

#include "e2e/E2eSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace e2e {

inline const QString kFileDetailsTitle = QStringLiteral("文件详情");

// `name` is a file shown in the browse view of window `mainTitle`;
// `sizeText` its size as the window writes it. Fails the test at the first
// step that does not happen.
inline void ShowAndCloseFileDetails(World& world, const QString& mainTitle, const char* name, const char* sizeText,
                                    const std::function<void(const std::string&, const QString&)>& shot)
{
    std::optional<Rect> file = world.waitFor([&](const Screen& s) { return s.texted(mainTitle, QString::fromUtf8(name)); });
    ASSERT_TRUE(file) << name << " is not listed";
    ASSERT_TRUE(world.rightClickIn(mainTitle, *file));
    ASSERT_TRUE(world.clickMenuRow("详细信息")) << "no 详细信息 on the file's menu, or it did not take the click";

    auto texted = [](const char* text) {
        return [text](const Screen& s) { return s.texted(kFileDetailsTitle, QString::fromUtf8(text)); };
    };
    EXPECT_TRUE(world.waitFor(texted(name), 30000)) << "the details window does not name " << name;
    EXPECT_TRUE(world.waitFor(texted(sizeText), 30000)) << "the details window does not show the size " << sizeText;
    // The size stands in the row of "大小 :".
    const Screen now = world.screen();
    std::optional<QJsonObject> caption = now.texted(kFileDetailsTitle, QStringLiteral("大小 :"));
    std::optional<QJsonObject> value = now.texted(kFileDetailsTitle, QString::fromUtf8(sizeText));
    ASSERT_TRUE(caption && value);
    const Rect c = RectOf((*caption)["rect"]), v = RectOf((*value)["rect"]);
    EXPECT_TRUE(v.cy() >= c.y && v.cy() <= c.y + c.h && v.x >= c.x + c.w) << "caption " << c << ", size " << v;
    shot("details", kFileDetailsTitle);

    std::optional<Rect> close = world.waitFor([](const Screen& s) { return s.named(kFileDetailsTitle, QStringLiteral("close")); });
    ASSERT_TRUE(close) << "no close button on the details window";
    ASSERT_TRUE(world.click(*close));
    EXPECT_TRUE(WaitUntil([&] { return !world.screen().window(kFileDetailsTitle); }, 30000))
        << "the details window did not close";
}

}  // namespace e2e
