// Qt's own dialogs in the interface language and Qt's messages in the day
// log: the folder dialog's button, column titles, types and dates speak
// Chinese with any system locale; one press of 选择 after a typed path
// accepts it (a completion pop-up would eat the press); "libpng error"
// lines reach the day log and not the terminal.
#include "UiTestSupport.h"

#include "platform/ui/QtLanguage.h"
#include "platform/ui/QtMessageLog.h"
#include "platform/ui/UIClipboard.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"
#include "support/ScreenshotDir.h"
#include "support/Slurp.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace {

QFileDialog* openFolderDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Runs `inside` once the folder dialog is up, from within its own loop.
std::wstring browseWith(const std::wstring& start, const std::function<void(QFileDialog*)>& inside)
{
    bool ran = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFileDialog* d = openFolderDialog();
        if (!d || ran) return;
        ran = true;
        poll.stop();
        inside(d);
        if (d->isVisible()) d->reject();
    });
    poll.start();
    const std::wstring chosen = BrowseForFolder(nullptr, L"选择要备份的文件夹", start);
    EXPECT_TRUE(ran);
    return chosen;
}

TEST(QtLanguage, TheFolderDialogSpeaksChineseAndOnePressAcceptsATypedPath)
{
    uitest::App();
    ASSERT_TRUE(LoadQtTranslations(*QCoreApplication::instance()));
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "照片");
    std::filesystem::create_directories(dir.path() / "photos" / "2026");
    std::filesystem::create_directories(dir.path() / "docs");
    const std::string start = dir.path().string();

    // The texts: button, column titles, type and date of a folder.
    browseWith(Utf8ToWide(start), [&](QFileDialog* d) {
        auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->button(QDialogButtonBox::Open)->text(), QStringLiteral("选择(&C)"));
        QAbstractItemModel* model = d->proxyModel();
        ASSERT_NE(model, nullptr);
        auto* files = d->findChild<QFileSystemModel*>();
        ASSERT_NE(files, nullptr);
        const QModelIndex folder = d->proxyModel()->mapFromSource(files->index(QString::fromStdString(start + "/docs")));
        ASSERT_TRUE(uitest::WaitFor([&] { return folder.isValid(); }));
        QFileDialog* shown = d;
        shown->setViewMode(QFileDialog::Detail);
        // The picture once the folder's row has its date and the view drew it.
        ASSERT_TRUE(uitest::WaitFor([&] { return !folder.siblingAtColumn(3).data().toString().isEmpty(); }));
        ASSERT_TRUE(qmtest::drainEvents());
        EXPECT_TRUE(shown->grab().save(QString::fromStdString(ScreenshotDir("platform_ui") + "/folder_dialog.png")));
        EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("类型"));
        EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("修改日期"));
        EXPECT_EQ(folder.siblingAtColumn(2).data().toString(), QStringLiteral("文件夹"));
        const QString date = folder.siblingAtColumn(3).data().toString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}$")).match(date).hasMatch())
            << date.toStdString();
    });

    // A path typed into the field (key by key, as a person types) and one
    // press of 选择 through the window, as the mouse does.
    const std::string typed = start + "/photos/2026";
    const std::wstring chosen = browseWith(Utf8ToWide(start), [&](QFileDialog* d) {
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        // The dialog is the active window with the field focused, as when a
        // person clicks into the field.
        d->activateWindow();
        QApplication::setActiveWindow(d);
        field->setFocus();
        ASSERT_TRUE(uitest::WaitFor([&] { return field->hasFocus(); }, 5000));
        QTest::keyClicks(field, QString::fromStdString(typed));
        // The completion has its match (the folder was read in the
        // background) and the events that would show a pop-up have run.
        QCompleter* c = field->completer();
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(uitest::WaitFor([&] { return c->completionCount() > 0; }, 10000));
        ASSERT_TRUE(qmtest::drainEvents());
        EXPECT_FALSE(c->popup() && c->popup()->isVisible());
        EXPECT_EQ(field->text().toStdString(), typed);
        QPushButton* choose = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
        QTest::mouseClick(d->windowHandle(), Qt::LeftButton, Qt::NoModifier, choose->mapTo(d, choose->rect().center()));
        EXPECT_TRUE(uitest::WaitFor([&] { return !d->isVisible(); }, 5000));
    });
    EXPECT_EQ(std::filesystem::path(WideToUtf8(chosen)), std::filesystem::path(typed));
}

TEST(QtMessageLog, QtsWarningsGoToTheDayLogNotTheTerminal)
{
    uitest::App();
    TempDir dir;
    const char* before = std::getenv("QUILLMERE_HOME");
    const std::string kept = before ? before : "";
    setenv("QUILLMERE_HOME", dir.path().c_str(), 1);
    CloseDayLogForTesting();
    const std::filesystem::path day = WideToUtf8(GetLogFilePath());
    InstallQtMessageLog();
    ::testing::internal::CaptureStderr();
    qWarning("libpng error: Read Error");
    const std::string err = ::testing::internal::GetCapturedStderr();
    qInstallMessageHandler(nullptr);
    CloseDayLogForTesting();
    if (before) setenv("QUILLMERE_HOME", kept.c_str(), 1);
    else unsetenv("QUILLMERE_HOME");
    EXPECT_EQ(err, "");
    EXPECT_EQ(day.parent_path(), dir.path());
    const std::string log = slurp(day);
    EXPECT_NE(log.find("warning: libpng error: Read Error"), std::string::npos) << log;
}

}  // namespace
