// The client's folder picker (the download and backup folders) as a person
// uses it: the folder it opened in is read from its path field, a folder's
// path is typed into that field and confirmed with Return, and 确定 with
// nothing selected takes the folder shown.
#pragma once

#include "e2e/E2eSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace e2e {

// The picker titled `title` is up: when `opensIn` is given it must show that
// folder first; `shot` (when set) takes its picture; then `folder` is chosen.
// Fails the test at the first step that does not happen.
inline void ChooseFolderInPicker(World& world, const QString& title, const fs::path& folder,
                                 const fs::path& opensIn = {},
                                 const std::function<void(const QString&)>& shot = nullptr)
{
    auto named = [&title](const char* name) {
        return [&title, name](const Screen& s) { return s.named(title, QString::fromUtf8(name)); };
    };
    auto pathShown = [&](const fs::path& p) {
        return [&, p](const Screen& s) -> std::optional<QJsonObject> {
            std::optional<QJsonObject> field = s.named(title, QStringLiteral("path"));
            if (field && (*field)["text"].toString() == QString::fromStdString(p.string())) return field;
            return std::nullopt;
        };
    };
    std::optional<Rect> path = world.waitFor(named("path"), 30000);
    ASSERT_TRUE(path) << "no folder picker " << title.toStdString();
    if (!opensIn.empty()) {
        EXPECT_TRUE(world.waitFor(pathShown(opensIn), 10000))
            << "the picker did not open in " << opensIn << ": "
            << world.screen().named(title, QStringLiteral("path")).value_or(QJsonObject())["text"].toString().toStdString();
    }
    // Pictured once it holds the keyboard: shown and drawn by then.
    ASSERT_TRUE(world.waitActive(title)) << "the picker does not hold the keyboard";
    if (shot) shot(title);
    ASSERT_TRUE(world.click(*path));
    ASSERT_TRUE(world.waitActive(title)) << "the picker does not hold the keyboard";
    ASSERT_TRUE(world.xdo({"key", "--clearmodifiers", "ctrl+a"}));
    ASSERT_TRUE(world.type(folder.string()));
    ASSERT_TRUE(world.xdo({"key", "Return"}));
    ASSERT_TRUE(world.waitFor(pathShown(folder), 20000)) << "the picker did not move to " << folder;
    std::optional<Rect> ok = world.waitFor(named("pickButton"), 20000);
    ASSERT_TRUE(ok) << "the picker has no 确定";
    ASSERT_TRUE(world.click(*ok));
    EXPECT_TRUE(WaitUntil([&] { return !world.screen().window(title); }, 30000)) << "确定 left the picker open";
}

}  // namespace e2e
