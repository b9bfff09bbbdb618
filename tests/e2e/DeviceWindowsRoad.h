// The windows of a device as a person opens them in the real client: a right
// click on the device's card on the home page and a row of its menu. 设备详细信息
// shows the device with what the device itself reports (manufacturer, MAC
// address); 自动备份设置 shows the device's backup tasks (none yet); 远程桌面
// on a PC shows how the PC is reached. Each window goes with its close button.
#pragma once

#include "e2e/E2eSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

inline const QString kDeviceDetailsTitle = QStringLiteral("设备详细信息");
inline const QString kBackupTasksTitle = QStringLiteral("自动备份");
inline const QString kRemoteDesktopTitle = QStringLiteral("远程桌面");

// Right click on the online card of `deviceId` in window `mainTitle`, then
// the menu row `row`; the window titled `title` must show every text of
// `texts`; a screenshot `what`, then its close button. Fails the test at the
// first step that does not happen.
inline void OpenAndCloseDeviceWindow(World& world, const QString& mainTitle, const char* deviceId, const char* row,
                                     const QString& title, const std::vector<const char*>& texts, const std::string& what,
                                     const std::function<void(const std::string&, const QString&)>& shot)
{
    std::optional<Rect> card = world.waitFor([&](const Screen& s) { return OnlineCard(s, mainTitle, deviceId); });
    ASSERT_TRUE(card) << deviceId << " has no online card";
    ASSERT_TRUE(world.rightClickIn(mainTitle, *card));
    ASSERT_TRUE(world.clickMenuRow(row)) << "no " << row << " on the menu of " << deviceId << ", or it did not take the click";
    for (const char* text : texts)
        EXPECT_TRUE(world.waitFor([&](const Screen& s) { return s.texted(title, QString::fromUtf8(text)); }, 30000))
            << title.toStdString() << " does not show " << text;
    shot(what, title);
    std::optional<Rect> close = world.waitFor([&](const Screen& s) { return s.named(title, QStringLiteral("close")); });
    ASSERT_TRUE(close) << "no close button on " << title.toStdString();
    ASSERT_TRUE(world.click(*close));
    EXPECT_TRUE(WaitUntil([&] { return !world.screen().window(title); }, 30000)) << title.toStdString() << " stayed";
}

}  // namespace e2e
