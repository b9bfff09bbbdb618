// The pick-files-and-folders dialog, driven through its real view.
#include "ui/common/PickFilesDialog.h"

#include "platform/ui/UIWin32.h"
#include "support/InkBounds.h"
#include "support/QtTestApp.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QCheckBox>
#include <QMessageBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <functional>
#include <optional>
#include <ostream>

// Paths in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

std::optional<std::vector<std::wstring>> g_picked;
bool g_pickedWithHidden = false;
int g_pickCalls = 0;
void recordPicked(const std::vector<std::wstring>& paths, bool withHidden)
{
    ++g_pickCalls;
    g_picked = paths;
    g_pickedWithHidden = withHidden;
}

struct PickFilesFixture : ::testing::Test {
    QTemporaryDir dir;

    void SetUp() override
    {
        qmtest::app();
        ASSERT_TRUE(dir.isValid());
        for (const char* f : {"a.txt", "b.txt", "c.txt"}) {
            QFile file(dir.filePath(QString::fromLatin1(f)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        g_picked.reset();
        g_pickCalls = 0;
        PickFilesDialog::getInstance().onPicked = &recordPicked;
        PickFilesDialog::getInstance().startFolder = dir.path().toStdWString();
    }

    // Shows the dialog; once its view lists the folder, act(dialog) runs.
    // A dialog still open after act is closed so the test cannot hang.
    void runDialog(const std::function<void(QDialog*)>& act)
    {
        bool acted = false;
        QTimer::singleShot(0, [&]() {
            QDialog* box = PickFilesDialog::getInstance().dialog;
            ASSERT_NE(box, nullptr);
            auto* view = box->findChild<QAbstractItemView*>();
            ASSERT_NE(view, nullptr);
            bool listed = qmtest::waitFor([&]() { return view->model()->rowCount(view->rootIndex()) == 4; });
            EXPECT_TRUE(listed);
            acted = true;
            if (listed)
                act(box);
            if (PickFilesDialog::getInstance().dialog)
                PickFilesDialog::getInstance().dialog->reject();
        });
        PickFilesDialog::getInstance().show(L"上传", L"选择要上传的文件或目录", nullptr);
        EXPECT_TRUE(acted);
        EXPECT_EQ(PickFilesDialog::getInstance().dialog, nullptr);
    }

    static void selectNames(QDialog* box, std::initializer_list<const char*> names)
    {
        auto* view = box->findChild<QAbstractItemView*>();
        QAbstractItemModel* model = view->model();
        for (const char* name : names) {
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                QModelIndex index = model->index(r, 0, view->rootIndex());
                if (index.data().toString() == QString::fromLatin1(name))
                    view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }

    // As a click in the list selects: the entry's own cell, by the view's
    // selection rules (not a whole model row).
    static void clickNames(QDialog* box, std::initializer_list<const char*> names)
    {
        auto* view = box->findChild<QAbstractItemView*>();
        QAbstractItemModel* model = view->model();
        bool first = true;
        for (const char* name : names) {
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                QModelIndex index = model->index(r, 0, view->rootIndex());
                if (index.data().toString() != QString::fromLatin1(name)) continue;
                const QPoint at = view->visualRect(index).center();
                const Qt::KeyboardModifiers mods = first ? Qt::NoModifier : Qt::ControlModifier;
                QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                                  Qt::LeftButton, mods);
                QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, mods);
                QCoreApplication::sendEvent(view->viewport(), &press);
                QCoreApplication::sendEvent(view->viewport(), &release);
                first = false;
            }
        }
    }

    static void pressPick(QDialog* box)
    {
        auto* button = box->findChild<QPushButton*>(QStringLiteral("pickButton"));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    std::wstring path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdWString(); }
};

}  // namespace

TEST_F(PickFilesFixture, FilesAndFolderTogetherInSelectionOrder)
{
    runDialog([&](QDialog* box) {
        // The caller's button and 取消.
        const auto buttons = box->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0]->text(), QStringLiteral("上传"));
        EXPECT_EQ(buttons[0]->property("controlId").toInt(), FILE_PICKER_BUTTON_ID);
        EXPECT_EQ(buttons[1]->text(), QStringLiteral("取消"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("选择要上传的文件或目录"));
        selectNames(box, {"sub", "c.txt", "a.txt"});
        pressPick(box);
    });
    ASSERT_EQ(g_pickCalls, 1);
    EXPECT_EQ(*g_picked, (std::vector<std::wstring>{path("sub"), path("c.txt"), path("a.txt")}));
}

// Entries clicked in the list are what is picked, not the folder shown.
TEST_F(PickFilesFixture, ClickedEntriesArePicked)
{
    runDialog([&](QDialog* box) {
        box->resize(720, 480);
        box->show();
        QCoreApplication::processEvents();
        clickNames(box, {"c.txt", "sub"});
        pressPick(box);
    });
    ASSERT_EQ(g_pickCalls, 1);
    EXPECT_EQ(*g_picked, (std::vector<std::wstring>{path("c.txt"), path("sub")}));
}

TEST_F(PickFilesFixture, APickInsideASubfolderGivesItsEntries)
{
    QFile inner(dir.filePath(QStringLiteral("sub/d.txt")));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    runDialog([&](QDialog* box) {
        // The path field moves the view; a path that is no folder is refused.
        auto* field = box->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setText(dir.filePath(QStringLiteral("a.txt")));
        QMetaObject::invokeMethod(field, "returnPressed");
        EXPECT_EQ(field->text(), QDir::cleanPath(dir.path()));
        field->setText(dir.filePath(QStringLiteral("sub")));
        QMetaObject::invokeMethod(field, "returnPressed");
        auto* view = box->findChild<QAbstractItemView*>();
        ASSERT_TRUE(qmtest::waitFor([&]() { return view->model()->rowCount(view->rootIndex()) == 1; }));
        selectNames(box, {"d.txt"});
        pressPick(box);
    });
    ASSERT_EQ(g_pickCalls, 1);
    EXPECT_EQ(*g_picked, (std::vector<std::wstring>{path("sub/d.txt")}));
}

TEST(QtTexts, QtsOwnTextsAreChinese)
{
    qmtest::app();
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Name"), QStringLiteral("名称"));
    EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Copy"));
}

TEST_F(PickFilesFixture, FoldersAndFilesCarryTheirOwnPictures)
{
    runDialog([&](QDialog* box) {
        auto* view = box->findChild<QAbstractItemView*>();
        auto iconOf = [&](const char* name) {
            QAbstractItemModel* model = view->model();
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                QModelIndex index = model->index(r, 0, view->rootIndex());
                if (index.data().toString() == QString::fromLatin1(name))
                    return index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
            }
            return QImage();
        };
        EXPECT_FALSE(iconOf("sub").isNull());
        EXPECT_FALSE(iconOf("a.txt").isNull());
        EXPECT_NE(iconOf("sub"), iconOf("a.txt")) << "a folder looks like a file";
    });
}

namespace {

// Once the confirmation over `picker` is up: its text and where it stands,
// then `answer` pressed. Runs from the event loop of the box itself.
struct Confirmation {
    QString text;
    QRect box;
    bool seen = false;
};

void answerConfirmation(QDialog* picker, QMessageBox::StandardButton answer, Confirmation& out)
{
    QTimer::singleShot(0, [picker, answer, &out]() {
        QMessageBox* box = nullptr;
        const bool up = qmtest::waitFor([&]() {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible();
        });
        EXPECT_TRUE(up) << "no confirmation";
        if (!up) return;
        out.seen = true;
        out.text = box->text();
        out.box = box->frameGeometry();
        EXPECT_EQ(box->parentWidget(), picker);
        box->button(answer)->click();
    });
}

}  // namespace

// With nothing selected the shown folder goes only after a confirmation that
// names it and the number of files it would send (dot-entries not counted
// while hidden); refusing it keeps the dialog open with nothing sent.
TEST_F(PickFilesFixture, NothingSelectedAsksBeforeSendingTheShownFolder)
{
    touch(dir.filePath(QStringLiteral("sub/d.txt")));
    touch(dir.filePath(QStringLiteral(".bashrc")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".cache")));
    touch(dir.filePath(QStringLiteral(".cache/blob")));
    const QString folder = QDir::cleanPath(dir.path());
    runDialog([&](QDialog* box) {
        box->resize(720, 480);
        box->show();
        QCoreApplication::processEvents();
        Confirmation refused;
        answerConfirmation(box, QMessageBox::Cancel, refused);
        pressPick(box);
        ASSERT_TRUE(refused.seen);
        EXPECT_TRUE(refused.text.contains(folder)) << refused.text.toStdString();
        EXPECT_TRUE(refused.text.contains(QStringLiteral("共 4 个文件"))) << refused.text.toStdString();
        // Centred over the picker.
        EXPECT_LE((refused.box.center() - box->frameGeometry().center()).manhattanLength(), 4);
        EXPECT_EQ(g_pickCalls, 0);
        EXPECT_EQ(PickFilesDialog::getInstance().dialog, box) << "refusing closed the picker";

        // With dot-entries shown they count, and go with the folder.
        auto* hidden = box->findChild<QCheckBox*>(QStringLiteral("showHidden"));
        ASSERT_NE(hidden, nullptr);
        hidden->setChecked(true);
        Confirmation agreed;
        answerConfirmation(box, QMessageBox::Ok, agreed);
        pressPick(box);
        ASSERT_TRUE(agreed.seen);
        EXPECT_TRUE(agreed.text.contains(QStringLiteral("共 6 个文件"))) << agreed.text.toStdString();
    });
    ASSERT_EQ(g_pickCalls, 1);
    EXPECT_EQ(*g_picked, (std::vector<std::wstring>{folder.toStdWString()}));
    EXPECT_TRUE(g_pickedWithHidden);
}

// The question before the shown folder goes is drawn at the client's scale:
// its icon grows with the DPI index as the texts do (the style has one size
// for it whatever the resolution). Pictures: ui/upload_question_dpiN.png.
TEST_F(PickFilesFixture, TheQuestionsIconGrowsWithTheDpiIndex)
{
    // The size the style draws the icon at on a screen of 96 dpi.
    const int metric = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    const int styleSide =
        QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(QSize(metric, metric)).width();
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        SetScreenDpiOverride(dpi, dpi);
        const int index = dpi == 96 ? 1 : 4;
        runDialog([&](QDialog* box) {
            box->show();
            bool seen = false;
            QTimer::singleShot(0, [&]() {
                QMessageBox* question = nullptr;
                ASSERT_TRUE(qmtest::waitFor([&]() {
                    question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    return question && question->isVisible();
                }));
                seen = true;
                ASSERT_TRUE(qmtest::drainEvents());
                const QImage shot = question->grab().toImage();
                EXPECT_TRUE(shot.save(QString::fromStdString(ScreenshotDir("ui") + "/upload_question_dpi" +
                                                             std::to_string(index) + ".png")));
                auto* icon = question->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
                ASSERT_NE(icon, nullptr);
                EXPECT_EQ(icon->pixmap().width(), styleSide * dpi / 96);
                EXPECT_GE(icon->width(), styleSide * dpi / 96);
                question->button(QMessageBox::Cancel)->click();
            });
            pressPick(box);
            EXPECT_TRUE(seen);
        });
    }
    SetScreenDpiOverride(0, 0);
    EXPECT_EQ(g_pickCalls, 0);
}

// Dot-entries are listed only while 显示隐藏文件 is ticked, and a pick says
// whether they were shown.
TEST_F(PickFilesFixture, DotEntriesAreListedOnlyWhenAsked)
{
    touch(dir.filePath(QStringLiteral(".gitconfig")));
    runDialog([&](QDialog* box) {
        auto* view = box->findChild<QAbstractItemView*>();
        auto listed = [&](const QString& name) {
            for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                if (view->model()->index(r, 0, view->rootIndex()).data().toString() == name) return true;
            return false;
        };
        EXPECT_FALSE(listed(QStringLiteral(".gitconfig")));
        box->findChild<QCheckBox*>(QStringLiteral("showHidden"))->setChecked(true);
        ASSERT_TRUE(qmtest::waitFor([&]() { return listed(QStringLiteral(".gitconfig")); }));
        selectNames(box, {".gitconfig"});
        pressPick(box);
    });
    ASSERT_EQ(g_pickCalls, 1);
    EXPECT_EQ(*g_picked, (std::vector<std::wstring>{path(".gitconfig")}));
    EXPECT_TRUE(g_pickedWithHidden);
}

// 取消 and Esc close the dialog and deliver nothing.
TEST_F(PickFilesFixture, CancelAndEscDeliverNothing)
{
    for (const bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc" : "取消");
        runDialog([&](QDialog* box) {
            selectNames(box, {"a.txt"});
            if (esc) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(box->findChild<QAbstractItemView*>(), &key);
            } else {
                box->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            }
            EXPECT_FALSE(box->isVisible()) << "still open";
        });
        EXPECT_EQ(g_pickCalls, 0);
    }
}

// The next dialog opens in the folder of the last pick, the home folder
// when nothing was picked yet.
TEST_F(PickFilesFixture, OpensWhereTheLastPickWasMade)
{
    PickFilesDialog::getInstance().startFolder.clear();
    auto shownPath = [](QDialog* box) { return box->findChild<QLineEdit*>(QStringLiteral("path"))->text(); };
    QString first;
    QTimer::singleShot(0, [&]() {
        QDialog* box = PickFilesDialog::getInstance().dialog;
        ASSERT_NE(box, nullptr);
        first = shownPath(box);
        box->reject();
    });
    PickFilesDialog::getInstance().show(L"上传", L"选择要上传的文件或目录", nullptr);
    EXPECT_EQ(first, QDir::cleanPath(QDir::homePath()));

    PickFilesDialog::getInstance().startFolder = dir.path().toStdWString();
    touch(dir.filePath(QStringLiteral("sub/d.txt")));
    runDialog([&](QDialog* box) {
        auto* field = box->findChild<QLineEdit*>(QStringLiteral("path"));
        field->setText(dir.filePath(QStringLiteral("sub")));
        QMetaObject::invokeMethod(field, "returnPressed");
        auto* view = box->findChild<QAbstractItemView*>();
        ASSERT_TRUE(qmtest::waitFor([&]() { return view->model()->rowCount(view->rootIndex()) == 1; }));
        selectNames(box, {"d.txt"});
        pressPick(box);
    });
    ASSERT_EQ(g_pickCalls, 1);
    QString again;
    QTimer::singleShot(0, [&]() {
        again = shownPath(PickFilesDialog::getInstance().dialog);
        PickFilesDialog::getInstance().dialog->reject();
    });
    PickFilesDialog::getInstance().show(L"上传", L"选择要上传的文件或目录", nullptr);
    EXPECT_EQ(again, QDir::cleanPath(dir.filePath(QStringLiteral("sub"))));
}

TEST_F(PickFilesFixture, EnterAndCloseDeliverNothing)
{
    runDialog([&](QDialog* box) {
        selectNames(box, {"a.txt"});
        auto* view = box->findChild<QAbstractItemView*>();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &enter);
        QMetaObject::invokeMethod(box, "accept");
        EXPECT_EQ(PickFilesDialog::getInstance().dialog, box);
        box->reject();  // the title-bar close
    });
    EXPECT_EQ(g_pickCalls, 0);
}

// ----- the folder picker -----

namespace {

struct FolderPickFixture : ::testing::Test {
    QTemporaryDir dir;
    QByteArray savedHome;
    QByteArray savedConfig;

    void SetUp() override
    {
        qmtest::app();
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"home", "home/Downloads", "home/Pictures", "home/Pictures/2026", "home/.config"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
        touch(dir.filePath(QStringLiteral("home/notes.txt")));
        savedHome = qgetenv("HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("home/.config")).toUtf8());
        LastPickedFolder(FolderPurpose::Download).clear();
        LastPickedFolder(FolderPurpose::Backup).clear();
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        if (savedConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", savedConfig);
        LastPickedFolder(FolderPurpose::Download).clear();
        LastPickedFolder(FolderPurpose::Backup).clear();
    }

    QString home(const char* sub = "") const
    {
        return QDir::cleanPath(dir.filePath(QStringLiteral("home/") + QString::fromUtf8(sub)));
    }

    // Shows the picker; once it is up, act(dialog) runs. Returns what it gave.
    std::wstring pick(FolderPurpose purpose, const std::function<void(QDialog*)>& act)
    {
        bool acted = false;
        QTimer::singleShot(0, [&]() {
            QDialog* box = PickFilesDialog::getInstance().dialog;
            ASSERT_NE(box, nullptr);
            acted = true;
            act(box);
            if (PickFilesDialog::getInstance().dialog) PickFilesDialog::getInstance().dialog->reject();
        });
        const std::wstring chosen = PickFolder(purpose, L"选取下载的目的路径", nullptr);
        EXPECT_TRUE(acted);
        EXPECT_EQ(PickFilesDialog::getInstance().dialog, nullptr);
        return chosen;
    }

    static QString shown(QDialog* box) { return box->findChild<QLineEdit*>(QStringLiteral("path"))->text(); }
    static QStringList listed(QDialog* box)
    {
        auto* view = box->findChild<QAbstractItemView*>();
        QStringList names;
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            names << view->model()->index(r, 0, view->rootIndex()).data().toString();
        names.sort();
        return names;
    }
    static bool waitListed(QDialog* box, const QStringList& names)
    {
        return qmtest::waitFor([&] { return listed(box) == names; });
    }
};

}  // namespace

// Folders alone are listed; 确定 gives the selected folder, or the folder
// shown when none is selected; the next pick for the same purpose opens in
// the folder chosen, the other purpose where it was.
TEST_F(FolderPickFixture, GivesTheSelectedOrShownFolderAndOpensThereNextTime)
{
    // XDG names the user's Downloads folder (not the English default).
    ASSERT_TRUE(QDir(home()).mkpath(QStringLiteral("下载")));
    {
        QFile dirs(home(".config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    }
    std::wstring chosen = pick(FolderPurpose::Download, [&](QDialog* box) {
        EXPECT_EQ(shown(box), home("下载"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("选取下载的目的路径"));
        const auto buttons = box->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0]->text(), QStringLiteral("确定"));
        EXPECT_EQ(buttons[1]->text(), QStringLiteral("取消"));
        // Up to the home folder: its folders, no file, no dot-folder.
        box->findChild<QToolButton*>(QStringLiteral("up"))->click();
        ASSERT_TRUE(waitListed(box, {QStringLiteral("Downloads"), QStringLiteral("Pictures"), QStringLiteral("下载")}))
            << listed(box).join(QLatin1Char(',')).toStdString();
        auto* view = box->findChild<QAbstractItemView*>();
        EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
            const QModelIndex index = view->model()->index(r, 0, view->rootIndex());
            if (index.data().toString() == QStringLiteral("Pictures"))
                view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        box->findChild<QPushButton*>(QStringLiteral("pickButton"))->click();
    });
    EXPECT_EQ(QString::fromStdWString(chosen), home("Pictures"));

    // Opens in the folder chosen; 确定 with nothing selected takes it. The
    // list holds the keyboard with no row current, so no row looks chosen.
    chosen = pick(FolderPurpose::Download, [&](QDialog* box) {
        EXPECT_EQ(shown(box), home("Pictures"));
        ASSERT_TRUE(waitListed(box, {QStringLiteral("2026")}));
        // The list takes the keyboard once its rows are there (the window
        // manager activates the picker a moment after it is shown; here
        // from the path field with Tab).
        box->findChild<QLineEdit*>(QStringLiteral("path"))->setFocus(Qt::OtherFocusReason);
        auto* view = box->findChild<QAbstractItemView*>();
        view->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(qmtest::drainEvents());
        EXPECT_TRUE(view->hasFocus());
        EXPECT_FALSE(view->currentIndex().isValid()) << "row " << view->currentIndex().row() << " is current";
        EXPECT_FALSE(view->selectionModel()->hasSelection());
        box->findChild<QPushButton*>(QStringLiteral("pickButton"))->click();
    });
    EXPECT_EQ(QString::fromStdWString(chosen), home("Pictures"));

    // A backup folder is picked apart from downloads: the home folder first.
    chosen = pick(FolderPurpose::Backup, [&](QDialog* box) {
        EXPECT_EQ(shown(box), home());
        box->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    });
    EXPECT_TRUE(chosen.empty());
}

// 取消, Esc and the title row's × give nothing and leave the next pick where it
// was; a last folder that went away opens the first-time folder (the home
// folder when XDG names no Downloads folder that exists).
TEST_F(FolderPickFixture, CancelEscAndCloseGiveNothing)
{
    LastPickedFolder(FolderPurpose::Download) = home("Pictures").toStdWString();
    for (const char* how : {"取消", "Esc", "close"}) {
        SCOPED_TRACE(how);
        const std::wstring chosen = pick(FolderPurpose::Download, [&](QDialog* box) {
            EXPECT_EQ(shown(box), home("Pictures"));
            if (std::string(how) == "Esc") {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(box->findChild<QAbstractItemView*>(), &key);
            } else if (std::string(how) == "取消") {
                box->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            } else {
                // The picker's own title row: the window manager draws none.
                EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
                auto* bar = box->findChild<QWidget*>(QStringLiteral("titleBar"));
                ASSERT_NE(bar, nullptr);
                EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("选取下载的目的路径"));
                bar->findChild<QToolButton*>(QStringLiteral("closeButton"))->click();
            }
            EXPECT_FALSE(box->isVisible());
        });
        EXPECT_TRUE(chosen.empty());
    }
    ASSERT_TRUE(QDir(home("Pictures")).removeRecursively());
    pick(FolderPurpose::Download, [&](QDialog* box) { EXPECT_EQ(shown(box), home("Downloads")); });
    ASSERT_TRUE(QDir(home("Downloads")).removeRecursively());
    pick(FolderPurpose::Download, [&](QDialog* box) { EXPECT_EQ(shown(box), home()); });
}

// At DPI index 1 and 4 the picker is drawn at the client's size: its window,
// its texts (the skin's text font: 14 px and 22 px), its title row and its
// rows grow with the index, every text fits its control, and with the list
// holding the keyboard no row looks chosen. Pictures: ui/folder_picker_dpiN.png.
TEST_F(FolderPickFixture, DrawnAtTheClientsDpi)
{
    struct Case {
        int dpi, index, fontPx;
        double scale;
    };
    for (const Case c : {Case{96, 1, 14, 1.0}, Case{192, 4, 22, 2.0}}) {
        SCOPED_TRACE(c.index);
        SetScreenDpiOverride(c.dpi, c.dpi);
        pick(FolderPurpose::Backup, [&](QDialog* box) {
            EXPECT_EQ(box->size(), QSize(qRound(720 * c.scale), qRound(480 * c.scale)));
            EXPECT_EQ(box->font().pixelSize(), c.fontPx);
            box->show();
            ASSERT_TRUE(waitListed(box, {QStringLiteral("Downloads"), QStringLiteral("Pictures")}));
            box->findChild<QLineEdit*>(QStringLiteral("path"))->setFocus(Qt::OtherFocusReason);
            box->findChild<QAbstractItemView*>()->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(qmtest::drainEvents());
            const QImage shot = box->grab().toImage();
            const std::string png = ScreenshotDir("ui") + "/folder_picker_dpi" + std::to_string(c.index) + ".png";
            EXPECT_TRUE(shot.save(QString::fromStdString(png)));
            // Each button's and the check box's text is drawn at the font's
            // height and fits its control.
            for (QWidget* w : std::initializer_list<QWidget*>{box->findChild<QPushButton*>(QStringLiteral("pickButton")),
                                                               box->findChild<QPushButton*>(QStringLiteral("cancelButton")),
                                                               box->findChild<QCheckBox*>(QStringLiteral("showHidden"))}) {
                ASSERT_NE(w, nullptr);
                const QString text = w->property("text").toString();
                const QRect r(w->mapTo(box, QPoint(0, 0)), w->size());
                EXPECT_GE(w->width(), w->fontMetrics().horizontalAdvance(text)) << text.toStdString() << " is clipped";
                const QRgb ground = shot.pixel(r.left() + 1, r.top() + 1);
                const InkBounds ink = inkBounds(shot, r.left() + 2, r.top() + 2, r.right() - 2, r.bottom() - 2, ground);
                EXPECT_GE(ink.bottom - ink.top + 1, c.fontPx * 6 / 10) << text.toStdString() << " drawn too small";
            }
            // The check box's box grows with its text.
            auto* hidden = box->findChild<QCheckBox*>(QStringLiteral("showHidden"));
            QStyleOptionButton option;
            option.initFrom(hidden);
            EXPECT_GE(hidden->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, hidden).height(),
                      c.fontPx * 6 / 10);
            // A row of the list is as tall as its text and shows it.
            auto* view = box->findChild<QAbstractItemView*>();
            const QRect row = view->visualRect(view->model()->index(0, 0, view->rootIndex()));
            EXPECT_GE(row.height(), c.fontPx);
            const QRect inBox(view->viewport()->mapTo(box, row.topLeft()), row.size());
            const InkBounds ink = inkBounds(shot, inBox.left(), inBox.top(), inBox.right(), inBox.bottom(),
                                            shot.pixel(inBox.right() - 1, inBox.top()));
            EXPECT_GE(ink.bottom - ink.top + 1, c.fontPx * 6 / 10) << "the first row is drawn too small";
            // Nothing is chosen, and no row looks chosen: the first row's
            // ground is the list's own.
            EXPECT_EQ(QColor(shot.pixel(inBox.right() - 1, inBox.top() + 1)).name().toStdString(),
                      view->palette().color(QPalette::Base).name().toStdString());
            // The title row, the title in the client's font.
            auto* title = box->findChild<QLabel*>(QStringLiteral("title"));
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->font().pixelSize(), c.fontPx);
            EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
            auto* close = box->findChild<QToolButton*>(QStringLiteral("closeButton"));
            ASSERT_NE(close, nullptr);
            EXPECT_GE(close->iconSize().height(), c.fontPx);
        });
    }
    SetScreenDpiOverride(0, 0);
}
