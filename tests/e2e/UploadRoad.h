// An upload as a person makes it in the real client: in an opened folder of
// the hardware device, a right click on the free space of the browse view,
// 上传 from its menu; in the pick dialog the local folder typed into the path
// field, the file clicked in the list and the dialog's 上传 button pressed.
// Before that the dialog is left with 取消, and 上传 with nothing selected
// asks first (naming the folder and its files, dot-files not counted) and is
// refused with Esc. The transfer list (from the main window's tasks button)
// then shows the file in the device's finished list, the simulated device
// holds the same bytes in that folder, and the browse view lists the file
// without 刷新.
#pragma once

#include "e2e/E2eSession.h"
#include "e2e/TransferListRoad.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace e2e {

inline const QString kPickTitle = QStringLiteral("选择要上传的文件或目录");
// The local file the road uploads.
inline const char* const kRoadUploadName = "road-upload.bin";

// The folder of label id `label` is shown in window `mainTitle`, with the
// item `listed` in its folder pane; the free space is taken below that item.
// Fails the test at the first step that does not happen.
inline void UploadThroughThePickDialog(World& world, const QString& mainTitle, const char* deviceId, const char* listed,
                                       const char* label, const std::function<void(const std::string&, const QString&)>& shot)
{
    // Bytes that a text path would change: every byte value, twice, and a tail.
    std::string bytes;
    for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>(i & 0xFF));
    bytes += "end of the road\r\n";
    const char* const name = kRoadUploadName;
    const fs::path folder = world.root / "uploads";
    fs::create_directories(folder);
    {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    {
        std::ofstream hidden(folder / ".road-hidden", std::ios::binary);
        hidden << "never sent unasked";
    }
    auto openPicker = [&]() {
        std::optional<Rect> item =
            world.waitFor([&](const Screen& s) { return s.texted(mainTitle, QString::fromUtf8(listed)); });
        ASSERT_TRUE(item) << listed << " is not listed";
        Rect freeSpace = *item;
        freeSpace.y += 3 * item->h + 120;
        ASSERT_TRUE(world.rightClickIn(mainTitle, freeSpace));
        ASSERT_TRUE(world.clickMenuRow("上传")) << "no 上传 on the menu of the free space, or it did not take the click";
    };
    auto picked = [](const char* control) {
        return [control](const Screen& s) { return s.named(kPickTitle, QString::fromUtf8(control)); };
    };
    auto typeFolder = [&]() {
        std::optional<Rect> path = world.waitFor(picked("path"), 30000);
        ASSERT_TRUE(path) << "no pick dialog";
        ASSERT_TRUE(world.click(*path));
        ASSERT_TRUE(world.waitActive(kPickTitle)) << "the pick dialog does not hold the keyboard";
        ASSERT_TRUE(world.xdo({"key", "--clearmodifiers", "ctrl+a"}));
        ASSERT_TRUE(world.type(folder.string()));
        ASSERT_TRUE(world.xdo({"key", "Return"}));
    };
    auto pickerGone = [&] { return WaitUntil([&] { return !world.screen().window(kPickTitle); }, 30000); };

    // 取消 closes the dialog and sends nothing.
    ASSERT_NO_FATAL_FAILURE(openPicker());
    std::optional<Rect> cancel = world.waitFor(picked("cancelButton"), 30000);
    ASSERT_TRUE(cancel) << "the pick dialog has no 取消";
    shot("pick_empty", kPickTitle);
    ASSERT_TRUE(world.click(*cancel));
    EXPECT_TRUE(pickerGone()) << "取消 left the pick dialog open";

    // 上传 with nothing selected asks first; Esc refuses, the dialog stays.
    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_NO_FATAL_FAILURE(typeFolder());
    std::optional<Rect> pickButton = world.waitFor(picked("pickButton"), 20000);
    ASSERT_TRUE(pickButton);
    ASSERT_TRUE(world.waitFor(
        [name](const Screen& s) {
            return s.control(kPickTitle, [name](const QJsonObject& c) {
                return c["class"].toString() == QStringLiteral("entry") && c["text"].toString() == QString::fromUtf8(name);
            });
        },
        30000));
    ASSERT_TRUE(world.click(*pickButton));
    const QString confirmTitle = QStringLiteral("上传");
    const QString confirmText = QStringLiteral("“%1”（共 1 个文件）").arg(QString::fromStdString(folder.string()));
    std::optional<Rect> question = world.waitFor(
        [&](const Screen& s) {
            return s.control(confirmTitle, [&](const QJsonObject& c) { return c["text"].toString().contains(confirmText); });
        },
        30000);
    EXPECT_TRUE(question) << "no confirmation naming the folder and its one file";
    // The probe lists the box as soon as the program shows it, which can be
    // before the window manager has put it in its place: its place counts
    // once it is centred, within a limit.
    std::optional<Rect> box, dialog;
    const bool centred = WaitUntil(
        [&] {
            box = world.windowRect(confirmTitle);
            dialog = world.windowRect(kPickTitle);
            return box && dialog && std::abs(box->cx() - dialog->cx()) + std::abs(box->cy() - dialog->cy()) <= 40;
        },
        20000);
    EXPECT_TRUE(centred) << "the confirmation is not centred over the pick dialog: box at "
                         << (box ? box->cx() : -1) << "," << (box ? box->cy() : -1) << ", dialog at "
                         << (dialog ? dialog->cx() : -1) << "," << (dialog ? dialog->cy() : -1);
    shot("pick_confirm", confirmTitle);
    ASSERT_TRUE(world.waitActive(confirmTitle));
    ASSERT_TRUE(world.xdo({"key", "Escape"}));
    EXPECT_TRUE(WaitUntil([&] { return !world.screen().window(confirmTitle); }, 30000)) << "Esc left the confirmation";
    ASSERT_TRUE(world.screen().window(kPickTitle)) << "refusing the confirmation closed the pick dialog";
    cancel = world.waitFor(picked("cancelButton"), 20000);
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(world.click(*cancel));
    EXPECT_TRUE(pickerGone());

    // The pick dialog: the folder typed into its path field, then the file
    // clicked in its list.
    ASSERT_NO_FATAL_FAILURE(openPicker());
    auto entry = [name](const Screen& s) {
        return s.control(kPickTitle, [name](const QJsonObject& c) {
            return c["class"].toString() == QStringLiteral("entry") && c["text"].toString() == QString::fromUtf8(name);
        });
    };
    ASSERT_NO_FATAL_FAILURE(typeFolder());
    std::optional<Rect> file = world.waitFor(entry, 30000);
    ASSERT_TRUE(file) << "the pick dialog does not list " << name;
    ASSERT_TRUE(world.click(*file));
    EXPECT_TRUE(world.waitFor(
        [&](const Screen& s) {
            std::optional<QJsonObject> e = entry(s);
            return e && (*e)["selected"].toBool() ? e : std::nullopt;
        },
        20000))
        << "a click on the entry did not select it";
    shot("pick", kPickTitle);
    std::optional<Rect> button = world.waitFor(picked("pickButton"), 20000);
    ASSERT_TRUE(button);
    ASSERT_TRUE(world.click(*button));
    EXPECT_TRUE(WaitUntil([&] { return !world.screen().window(kPickTitle); }, 30000)) << "the pick dialog stayed";

    // The transfer list: the device's group expanded, its finished list
    // picked; the file arrives there. The group is left as it was found and
    // the window closed.
    const QString id = QString::fromUtf8(deviceId);
    auto task = [](const QString& control) {
        return [control](const Screen& s) { return s.named(kTaskListTitle, control); };
    };
    std::optional<Rect> tasks = world.waitFor([&](const Screen& s) { return s.texted(mainTitle, QStringLiteral(" 任务列表 ")); });
    ASSERT_TRUE(tasks) << "no tasks button on the main bar";
    ASSERT_TRUE(world.click(*tasks));
    std::optional<Rect> toggle = world.waitFor(task(QStringLiteral("expand:") + id));
    ASSERT_TRUE(toggle) << "the transfer list does not list " << deviceId;
    // The window keeps its groups as they were left when it was last closed.
    const bool expandHere = !world.screen().named(kTaskListTitle, QStringLiteral("kind3:") + id);
    if (expandHere) {
        ASSERT_TRUE(world.click(*toggle));
    }
    std::optional<Rect> finished = world.waitFor(task(QStringLiteral("kind3:") + id));
    ASSERT_TRUE(finished) << "no finished list of " << deviceId;
    ASSERT_TRUE(world.click(*finished));
    EXPECT_TRUE(world.waitFor([name](const Screen& s) { return s.texted(kTaskListTitle, QString::fromUtf8(name)); }, 120000))
        << "the upload did not reach the finished list";
    EXPECT_FALSE(world.screen().texted(kTaskListTitle, QStringLiteral("无已完成的任务")));
    if (expandHere) {
        toggle = world.waitFor(task(QStringLiteral("expand:") + id));
        ASSERT_TRUE(toggle);
        ASSERT_TRUE(world.click(*toggle));
        EXPECT_TRUE(WaitUntil([&] { return !world.screen().named(kTaskListTitle, QStringLiteral("kind1:") + id); }, 20000))
            << "the group did not collapse";
    }
    std::optional<Rect> close = world.waitFor(task(QStringLiteral("close")));
    ASSERT_TRUE(close);
    ASSERT_TRUE(world.click(*close));
    EXPECT_TRUE(WaitUntil([&] { return !world.screen().window(kTaskListTitle); }, 30000)) << "the transfer list stayed";

    // The device holds the same bytes (size and MD5) in the folder.
    const QByteArray md5 = QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                                    QCryptographicHash::Md5).toHex();
    const std::string line = "held " + std::string(label) + "\t" + name + "\t" + std::to_string(bytes.size()) + "\t" + md5.toStdString();
    std::string held;
    EXPECT_TRUE(WaitUntil([&] { return (held = world.simState()).find(line + "\n") != std::string::npos; }, 30000))
        << "the device holds:\n" << held;
    EXPECT_EQ(held.find(".road-hidden"), std::string::npos) << "a dot-file nobody picked reached the device";
    // The place shown lists the uploaded file without 刷新.
    EXPECT_TRUE(world.waitFor([&](const Screen& s) { return s.texted(mainTitle, QString::fromUtf8(name)); }, 60000))
        << "the uploaded file is not shown without 刷新";
    shot("uploaded", mainTitle);
}

}  // namespace e2e
