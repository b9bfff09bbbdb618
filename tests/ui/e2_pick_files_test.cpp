// The pick-files-and-folders dialog, driven through its real view.
#include "ui/common/PickFilesDialog.h"

#include "e2_qt_app.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

namespace {

// Stays empty until the callback runs, so a call with an empty list can be told apart from no call
// at all.
std::optional<std::vector<std::wstring>> g_picked;
int g_pickCalls = 0;
void recordPicked(const std::vector<std::wstring>& paths)
{
    ++g_pickCalls;
    g_picked = paths;
}

// Each test gets a fresh temporary folder with three files and one subfolder, the four entries
// runDialog waits to see listed.
struct PickFilesFixture : ::testing::Test {
    QTemporaryDir dir;

    void SetUp() override
    {
        e2EnsureApp();
        ASSERT_TRUE(dir.isValid());
        for (const char* f : {"a.txt", "b.txt", "c.txt"}) {
            QFile file(dir.filePath(QString::fromLatin1(f)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        g_picked.reset();
        g_pickCalls = 0;
        // The dialog is a singleton, so its callback and start folder are set again for every
        // test.
        PickFilesDialog::getInstance().onPicked = &recordPicked;
        PickFilesDialog::getInstance().startFolder = dir.path().toStdWString();
    }

    // Shows the dialog; once its view lists the folder, act(dialog) runs.
    // A dialog still open after act is closed so the test cannot hang.
    void runDialog(const std::function<void(QFileDialog*)>& act)
    {
        bool acted = false;
        // Queued before show; acted must already be set when show returns, so this runs inside
        // show's own event loop.
        QTimer::singleShot(0, [&]() {
            QFileDialog* box = PickFilesDialog::getInstance().dialog;
            ASSERT_NE(box, nullptr);
            auto* view = box->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            ASSERT_NE(view, nullptr);
            // Four rows: a.txt, b.txt, c.txt and sub.
            bool listed = e2WaitFor([&]() { return view->model()->rowCount(view->rootIndex()) == 4; });
            EXPECT_TRUE(listed);
            acted = true;
            if (listed)
                act(box);
            // A dialog left open is rejected, after which show must return with the dialog pointer
            // cleared.
            if (PickFilesDialog::getInstance().dialog)
                PickFilesDialog::getInstance().dialog->reject();
        });
        PickFilesDialog::getInstance().show(L"上传", L"选择要上传的文件或目录", nullptr);
        EXPECT_TRUE(acted);
        EXPECT_EQ(PickFilesDialog::getInstance().dialog, nullptr);
    }

    // Select with Rows adds to the selection without clearing it, so the order of the names is the
    // selection order.
    static void selectNames(QFileDialog* box, std::initializer_list<const char*> names)
    {
        auto* view = box->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QAbstractItemModel* model = view->model();
        for (const char* name : names) {
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                QModelIndex index = model->index(r, 0, view->rootIndex());
                if (index.data().toString() == QString::fromLatin1(name))
                    view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }

    static void pressPick(QFileDialog* box)
    {
        // Found by its object name; clicking it hands the selection to the callback.
        auto* button = box->findChild<QPushButton*>(QStringLiteral("pickButton"));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    std::wstring path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdWString(); }
};

}  // namespace

TEST_F(PickFilesFixture, FilesAndFolderTogetherInSelectionOrder)
{
    runDialog([&](QFileDialog* box) {
        // OK and Cancel are hidden; the pick button carries the caller's text.
        EXPECT_FALSE(box->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->isVisible());
        EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("pickButton"))->text(), QStringLiteral("上传"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("选择要上传的文件或目录"));
        selectNames(box, {"sub", "c.txt", "a.txt"});
        pressPick(box);
    });
    ASSERT_EQ(g_pickCalls, 1);
    // Paths arrive in selection order, the folder first, not in listing order.
    EXPECT_EQ(*g_picked, (std::vector<std::wstring>{path("sub"), path("c.txt"), path("a.txt")}));
}

TEST_F(PickFilesFixture, NothingSelectedGivesTheShownFolder)
{
    runDialog([&](QFileDialog* box) { pressPick(box); });
    ASSERT_EQ(g_pickCalls, 1);
    // With nothing selected the callback gets the shown folder, normalised with cleanPath.
    EXPECT_EQ(*g_picked, (std::vector<std::wstring>{QDir::cleanPath(dir.path()).toStdWString()}));
}

TEST_F(PickFilesFixture, EnterAndCloseDeliverNothing)
{
    runDialog([&](QFileDialog* box) {
        selectNames(box, {"a.txt"});
        // Accepting, as Enter in the name box does, keeps the dialog open with nothing delivered;
        // rejecting afterwards delivers nothing either.
        QMetaObject::invokeMethod(box, "accept");  // Enter in the name box
        EXPECT_EQ(PickFilesDialog::getInstance().dialog, box);
        box->reject();  // the title-bar close
    });
    EXPECT_EQ(g_pickCalls, 0);
}
