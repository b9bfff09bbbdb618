// A paste as a person makes it: a right click on a file of the place shown,
// 复制; a double click on a folder beside it; a right click on the free space
// below that folder's own file, 粘贴. The pasted file shows in the folder
// without 刷新; back returns to the place the file came from.
#pragma once

#include "e2e/E2eSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace e2e {

// In window `mainTitle`, `file` and `folder` are listed; `inFolder` is a file
// the folder holds already.
inline void CopyIntoFolderAndSeeIt(World& world, const QString& mainTitle, const char* file, const char* folder,
                                   const char* inFolder, const std::function<void(const std::string&, const QString&)>& shot)
{
    auto texted = [&](const char* text) {
        return [&mainTitle, text](const Screen& s) { return s.texted(mainTitle, QString::fromUtf8(text)); };
    };

    std::optional<Rect> source = world.waitFor(texted(file));
    ASSERT_TRUE(source) << file << " is not listed";
    ASSERT_TRUE(world.rightClickIn(mainTitle, *source));
    ASSERT_TRUE(world.clickMenuRow("复制")) << "no 复制 on the file's menu, or it did not take the click";

    std::optional<Rect> target = world.waitFor(texted(folder));
    ASSERT_TRUE(target) << folder << " is not listed";
    ASSERT_TRUE(world.click(*target, 2));
    std::optional<Rect> held = world.waitFor(texted(inFolder), 60000);
    ASSERT_TRUE(held) << "the folder did not open";
    ASSERT_FALSE(world.screen().texted(mainTitle, QString::fromUtf8(file))) << file << " is in the folder already";

    Rect freeSpace = *held;
    freeSpace.y += 3 * held->h + 120;
    ASSERT_TRUE(world.rightClickIn(mainTitle, freeSpace));
    ASSERT_TRUE(world.clickMenuRow("粘贴")) << "no 粘贴 on the menu of the free space, or it did not take the click";
    EXPECT_TRUE(world.waitFor(texted(file), 60000)) << "the pasted file is not shown without 刷新";
    shot("pasted", mainTitle);

    std::optional<Rect> back = world.waitFor([&](const Screen& s) { return s.named(mainTitle, QStringLiteral("back")); });
    ASSERT_TRUE(back);
    ASSERT_TRUE(world.click(*back));
    EXPECT_TRUE(world.waitFor(texted(folder), 60000)) << "back did not return to the place of the file";
    EXPECT_TRUE(WaitUntil([&] { return !world.screen().texted(mainTitle, QString::fromUtf8(inFolder)); }, 30000));
}

}  // namespace e2e
