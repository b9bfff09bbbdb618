// The pick-files-and-folders dialog, driven through its real view.
#include "ui/common/PickFilesDialog.h"

#include "support/QtTestApp.h"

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
#include <QMouseEvent>
#include <QLineEdit>
#include <QCheckBox>
#include <QMessageBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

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
