// The test probe's view of a plain Qt dialog: its widgets by object name,
// the entries of its item view in sight with their selection, and never the
// text of a password edit.
#include "platform/ui/UIProbe.h"

#include "UiTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Returns the first window whose "title" equals the given text, or nullopt; a window without a
// title reads as an empty string.
std::optional<QJsonObject> windowTitled(const QJsonArray& windows, const QString& title)
{
    for (const QJsonValue& w : windows)
        if (w.toObject()["title"].toString() == title) return w.toObject();
    return std::nullopt;
}

// Searches the window's flat "controls" array, which holds widgets and list entries alike, for the
// first object whose string field matches; the key is taken as Latin-1.
std::optional<QJsonObject> controlWhere(const QJsonObject& window, const char* key, const QString& value)
{
    for (const QJsonValue& c : window["controls"].toArray())
        if (c.toObject()[QLatin1String(key)].toString() == value) return c.toObject();
    return std::nullopt;
}

// Builds a dialog with a named field, a password field, a two-entry list with the second selected,
// a visible and a hidden button, plus an untitled top-level widget, then checks the probe
// snapshot.
TEST(UiProbe, APlainDialogShowsItsWidgetsAndEntriesButNoPassword)
{
    uitest::App();
    QDialog box;
    box.setWindowTitle(QStringLiteral("选择要上传的文件或目录"));
    auto* column = new QVBoxLayout(&box);
    auto* path = new QLineEdit(QStringLiteral("/home/someone"), &box);
    path->setObjectName(QStringLiteral("path"));
    auto* secret = new QLineEdit(QStringLiteral("hunter2-secret"), &box);
    secret->setEchoMode(QLineEdit::Password);
    auto* list = new QListWidget(&box);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->addItems({QStringLiteral("a.txt"), QStringLiteral("照片")});
    list->item(1)->setSelected(true);
    auto* pick = new QPushButton(QStringLiteral("上传"), &box);
    pick->setObjectName(QStringLiteral("pickButton"));
    auto* hidden = new QPushButton(QStringLiteral("hidden"), &box);
    hidden->setObjectName(QStringLiteral("hiddenButton"));
    for (QWidget* w : {static_cast<QWidget*>(path), static_cast<QWidget*>(secret), static_cast<QWidget*>(list),
                       static_cast<QWidget*>(pick), static_cast<QWidget*>(hidden)})
        column->addWidget(w);
    hidden->hide();
    // A window without a title (a helper window of Qt's own) is left out.
    QWidget untitled;
    untitled.resize(50, 50);
    untitled.show();
    box.resize(400, 300);
    box.show();
    // Entries only have geometry once the list's viewport is shown, so the snapshot waits for it.
    ASSERT_TRUE(uitest::WaitFor([&] { return box.isVisible() && list->viewport()->isVisible(); }));

    const QByteArray snapshot = UiProbeSnapshot();
    // Checked on the raw bytes before parsing, so the secret may appear in no field at all.
    EXPECT_FALSE(snapshot.contains("hunter2-secret"));
    const QJsonArray windows = QJsonDocument::fromJson(snapshot).object()["windows"].toArray();
    for (const QJsonValue& w : windows)
        EXPECT_NE(w.toObject()["class"].toString(), QStringLiteral("QWidget")) << "an untitled window is listed";
    std::optional<QJsonObject> window = windowTitled(windows, box.windowTitle());
    ASSERT_TRUE(window) << snapshot.toStdString();

    std::optional<QJsonObject> field = controlWhere(*window, "name", QStringLiteral("path"));
    ASSERT_TRUE(field);
    EXPECT_EQ((*field)["text"].toString(), QStringLiteral("/home/someone"));
    std::optional<QJsonObject> button = controlWhere(*window, "name", QStringLiteral("pickButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ((*button)["text"].toString(), QStringLiteral("上传"));
    const QJsonArray r = (*button)["rect"].toArray();
    const QPoint at = pick->mapToGlobal(QPoint(0, 0));
    // A rect is x, y, width, height, with x and y in screen coordinates from mapToGlobal of the
    // top-left corner.
    EXPECT_EQ(r, (QJsonArray{at.x(), at.y(), pick->width(), pick->height()}));
    // The button was hidden after it joined the layout, and hidden widgets must be absent.
    EXPECT_FALSE(controlWhere(*window, "name", QStringLiteral("hiddenButton")));

    // Each entry inside the list's own rectangle, its selection told.
    std::optional<QJsonObject> view = controlWhere(*window, "class", QStringLiteral("QListWidget"));
    ASSERT_TRUE(view);
    const QJsonArray v = (*view)["rect"].toArray();
    for (const auto& [text, selected] : {std::pair{"a.txt", false}, std::pair{"照片", true}}) {
        std::optional<QJsonObject> entry = controlWhere(*window, "text", QString::fromUtf8(text));
        ASSERT_TRUE(entry) << text;
        EXPECT_EQ((*entry)["class"].toString(), QStringLiteral("entry"));
        EXPECT_EQ((*entry)["selected"].toBool(), selected) << text;
        const QJsonArray e = (*entry)["rect"].toArray();
        // An entry's left and top may not precede the view's, and its bottom may not pass the
        // view's bottom.
        EXPECT_GE(e[0].toInt(), v[0].toInt());
        EXPECT_GE(e[1].toInt(), v[1].toInt());
        EXPECT_LE(e[1].toInt() + e[3].toInt(), v[1].toInt() + v[3].toInt()) << text;
    }
}

// The probe looks while anything happens and rests once nothing has for a
// while, so an idle program is not woken by it; the next change wakes it
// and reaches the file.
TEST(UiProbe, RestsWhileNothingHappensAndWakesOnTheNextChange)
{
    uitest::App();
    TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "probe.json").string());
    // The file is reopened on each call, so the latest write is seen; it is false while no file
    // exists yet.
    auto fileHolds = [&](const char* text) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    };
    QWidget window;
    window.setWindowTitle(QStringLiteral("probe-first"));
    window.resize(120, 80);
    window.show();
    UiProbe probe(path, 5);
    // The first snapshot must reach the file before resting is awaited.
    ASSERT_TRUE(uitest::WaitFor([&] { return fileHolds("probe-first"); }));
    ASSERT_TRUE(uitest::WaitFor([&] { return probe.resting(); }));
    window.setWindowTitle(QStringLiteral("probe-second"));
    // Checked at once, without waiting, so the title change itself must end the rest.
    EXPECT_FALSE(probe.resting());
    EXPECT_TRUE(uitest::WaitFor([&] { return fileHolds("probe-second"); }));
}

}  // namespace
