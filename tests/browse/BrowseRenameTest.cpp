// Renaming in place against the simulated hardware device: from a tile and
// from a table row, accepted, refused by the device as a duplicate, and
// refused before sending for names the toolkit's rules reject.
#include "BrowseTestSupport.h"

#include "browse/BrowseListItem.h"
#include "platform/ui/UIHost.h"
#include "quillmerecommon/TextConvert.h"
#include "support/EngineIdle.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <atomic>

namespace browsetest {
namespace {

// Fixture in which each test gets a fresh label below the shared space, holding report.pdf,
// taken.pdf, README and the sub-label "v1.2 notes". Both panes are open on it.
class BrowseRenameTest : public BrowseDeviceTest {
protected:
    void SetUp() override
    {
        BrowseDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        // The atomic counter and the process id keep each label name distinct across tests and
        // repeats, so no test opens another's label.
        static std::atomic<int> serial{0};
        // A label of its own per test, below the shared space.
        const std::string name = "rename-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        qmsim::SimFileTree& tree = *files().hw;
        label = tree.addLabel(2, name);
        // Only the ids of report and the sub-label are kept. The tests find taken.pdf and README
        // by name.
        report = tree.addFile(label, "report.pdf", qmsim::SimBytes(std::string("pdf")));
        tree.addFile(label, "taken.pdf", qmsim::SimBytes(std::string("pdf")));
        tree.addFile(label, "README", qmsim::SimBytes(std::string("text")));
        sub = tree.addLabel(label, "v1.2 notes");
        openDevice(qmsim::kHardwareDeviceId);
        if (HasFatalFailure()) return;
        LabelBrowse* labels = LabelBrowse::getInstance();
        FileBrowse* filePane = FileBrowse::getInstance();
        BrowseView* root = SingleBrowse::getInstance();
        // Opens the shared space by the shown name of root item "2", then the label, with the
        // panes settled after each step.
        ASSERT_TRUE(openByName(root, Utf8ToWide(root->items[L"2"]["name"].asString())));
        ASSERT_TRUE(waitSettled(labels));
        ASSERT_TRUE(openByName(labels, Utf8ToWide(name)));
        ASSERT_TRUE(waitSettled(labels));
        ASSERT_TRUE(waitSettled(filePane));
        // Three files; the sub-label is listed in the label pane, not in the file pane.
        ASSERT_EQ(filePane->items.size(), 3u);
    }

    // Returns the BrowseListItem behind the tile with this id, or nullptr when no tile has it.
    BrowseListItem* tileOf(BrowseView* view, const std::wstring& id)
    {
        CommonListItem* tile = nullptr;
        return view->tileIds.findValue(id, tile) ? reinterpret_cast<BrowseListItem*>(tile->GetTag()) : nullptr;
    }

    // Types a name into an open tile edit and leaves it, as the user does.
    static void commit(CommonEdit* edit, const std::wstring& text)
    {
        edit->setText(text, L"left");
        // Commits by calling the edit's commit callback directly with its own context, rather than
        // through focus or key events.
        edit->onCommit(text, edit->onCommitContext, true);
    }

    // Counts the renameFile calls the simulated hardware device recorded. The tests compare the
    // count before and after.
    std::size_t renameRequests() { return simtest::world().hardware.records("renameFile").size(); }

    // The open name edit's own widget, which gets the keys a person types.
    static QLineEdit* openField()
    {
        // The first visible line edit under the main window, or nullptr when none is open. The
        // tests rely on the open name edit being the only visible one.
        for (QLineEdit* field : MainWindow::getInstance()->GetHWND()->widget->findChildren<QLineEdit*>())
            if (field->isVisible()) return field;
        return nullptr;
    }
    static void press(QWidget* field, int key, const QString& text = QString())
    {
        // sendEvent delivers the key at once. Key 0 with text types that text, as the character
        // loop below uses it.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(field, &event);
    }

    // Ids set in SetUp, and 0 until then.
    long long label = 0, report = 0, sub = 0;
};

TEST_F(BrowseRenameTest, TileRenameKeepsTheExtensionAndTheDeviceTakesIt)
{
    FileBrowse* filePane = FileBrowse::getInstance();
    const std::wstring id = std::to_wstring(report);
    filePane->startRename(id);
    BrowseListItem* tile = tileOf(filePane, id);
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->nameEdit->IsVisible());
    EXPECT_FALSE(tile->nameButton->IsVisible());
    // The edit holds the name without its extension.
    EXPECT_EQ(tile->nameEdit->getText(), L"report");
    commit(tile->nameEdit, L"summary");
    // The tile shows the typed name with the extension put back before the device answers.
    EXPECT_EQ(tile->getName(), L"summary.pdf");  // at once, before the answer
    EXPECT_TRUE(sawToast(L"正在重命名文件..."));
    ASSERT_TRUE(shelltest::WaitFor([&] { return files().hw->file(report)->name == "summary.pdf"; }, 60000));
    // The refreshed page shows the device's name.
    ASSERT_TRUE(shelltest::WaitFor([&] { return !idOfName(filePane, L"summary.pdf").empty(); }, 60000));
}

TEST_F(BrowseRenameTest, ADuplicateIsRefusedTheOldNameComesBackAndTheReasonShows)
{
    FileBrowse* filePane = FileBrowse::getInstance();
    const std::wstring id = std::to_wstring(report);
    filePane->startRename(id);
    // "taken" plus the kept ".pdf" collides with taken.pdf, which the device refuses.
    commit(tileOf(filePane, id)->nameEdit, L"taken");
    EXPECT_TRUE(sawToast(L"同名文件", 60000));
    ASSERT_TRUE(shelltest::WaitFor(
        [&] {
            BrowseListItem* tile = tileOf(filePane, id);
            // Waits for the relisted content to show the old name again.
            return filePane->contentPanel->IsVisible() && tile && tile->getName() == L"report.pdf";
        },
        60000));
    EXPECT_EQ(files().hw->file(report)->name, "report.pdf");
}

TEST_F(BrowseRenameTest, InvalidNamesAreRefusedBeforeAnythingIsSent)
{
    FileBrowse* filePane = FileBrowse::getInstance();
    const std::wstring id = std::to_wstring(report);
    struct Case {
        std::wstring typed;
        const wchar_t* toast;
    };
    const Case cases[] = {
        {L"", L"名称不能为空"},  {L"a\\b", nullptr}, {L"a/b", nullptr}, {L"a:b", nullptr},
        {L"a*b", nullptr},       {L"a?b", nullptr},  {L"a\"b", nullptr}, {L"a<b", nullptr},
        {L"a>b", nullptr},       {L"a|b", nullptr},  {std::wstring(600, L'n'), L"名称过长"},
    };
    const std::size_t before = renameRequests();
    for (const Case& c : cases) {
        // Only the first eight characters go into the trace, so the 600-character case stays
        // short.
        SCOPED_TRACE(WideToUtf8(c.typed.substr(0, 8)));
        clearToasts();
        filePane->startRename(id);
        BrowseListItem* tile = tileOf(filePane, id);
        ASSERT_NE(tile, nullptr);
        commit(tile->nameEdit, c.typed);
        // After each refusal the name is unchanged and the name button is shown again.
        EXPECT_EQ(tile->getName(), L"report.pdf");
        EXPECT_TRUE(tile->nameButton->IsVisible());
        if (c.toast) EXPECT_TRUE(sawToast(c.toast));
        else EXPECT_TRUE(shelltest::WaitFor([] { return !toasts().empty(); }));
    }
    // Committing the unchanged name sends nothing and says nothing.
    clearToasts();
    filePane->startRename(id);
    commit(tileOf(filePane, id)->nameEdit, L"report");
    // A request would be on a worker, a toast on the UI thread's queue.
    ASSERT_TRUE(qmtest::waitEngineIdle());
    // Both waits are needed before checking the toasts and requests: the engine for a request on a
    // worker, and the event queue for a toast.
    ASSERT_TRUE(qmtest::drainEvents());
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(renameRequests(), before);
}

TEST_F(BrowseRenameTest, EscapeGivesTheRenameUpTheNameStaysAndNothingIsSent)
{
    DBHelper& db = DBHelper::getInstance();
    FileBrowse* filePane = FileBrowse::getInstance();
    const std::wstring id = std::to_wstring(report);
    const std::size_t before = renameRequests();
    for (bool tiles : {true, false}) {
        SCOPED_TRACE(tiles ? "tile" : "table row");
        // Toggles only when the mode differs, so each pass runs in the mode it names.
        if (db.isFileListMode() != tiles) db.toggleFileListMode();
        filePane->showByMode();
        clearToasts();
        filePane->startRename(id);
        QLineEdit* field = openField();
        ASSERT_NE(field, nullptr);
        // A tile's name is all selected, so typing replaces it.
        if (tiles) {
            EXPECT_EQ(field->selectedText(), QStringLiteral("report"));
        }
        // Each character is typed as a text key event into the field.
        for (QChar c : QStringLiteral("summary")) press(field, 0, QString(c));
        EXPECT_TRUE(field->text().endsWith(QStringLiteral("summary")));
        press(field, Qt::Key_Escape);

        BrowseListItem* tile = tileOf(filePane, id);
        CommonTableRow* row = nullptr;
        // Both a tile and a table row exist for the id, whichever mode is shown, so both are
        // checked after Escape.
        ASSERT_TRUE(tile && filePane->rowIds.findValue(id, row));
        auto* cell = dynamic_cast<CommonTableName*>(filePane->table->getCell(row, 0));
        ASSERT_NE(cell, nullptr);
        EXPECT_FALSE(tile->isRenaming());
        EXPECT_TRUE(tile->nameButton->IsVisible());
        EXPECT_FALSE(cell->isRenaming());
        // The name is never changed ahead of an answer, so nothing was sent.
        EXPECT_EQ(tile->getName(), L"report.pdf");
        EXPECT_EQ(cell->getName(), L"report.pdf");
        EXPECT_EQ(openField(), nullptr);
    }
    // Leaving the pane afterwards commits nothing either.
    MainWindow::getInstance()->GetPaintManager().SetFocus(nullptr);
    // The device still holds the old name, no rename call was recorded, and no toast appeared.
    EXPECT_EQ(files().hw->file(report)->name, "report.pdf");
    EXPECT_EQ(renameRequests(), before);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(BrowseRenameTest, TableRowsRenameFilesWithoutExtensionAndLabelsWithADotWhole)
{
    DBHelper& db = DBHelper::getInstance();
    // Flips both panes' list modes, and showByMode then applies them; the rows and cells used
    // below are those of the table.
    db.toggleFileListMode();
    db.toggleLabelListMode();
    FileBrowse* filePane = FileBrowse::getInstance();
    LabelBrowse* labels = LabelBrowse::getInstance();
    filePane->showByMode();
    labels->showByMode();

    const std::wstring readme = idOfName(filePane, L"README");
    filePane->startRename(readme);
    CommonTableRow* row = nullptr;
    ASSERT_TRUE(filePane->rowIds.findValue(readme, row));
    auto* cell = dynamic_cast<CommonTableName*>(filePane->table->getCell(row, 0));
    ASSERT_TRUE(cell && cell->isRenaming());
    // README has no dot, so the edit holds the whole name.
    EXPECT_EQ(cell->renameEdit->getText(), L"README");
    commit(cell->renameEdit, L"README2");
    const long long readmeId = std::stoll(WideToUtf8(readme));
    ASSERT_TRUE(shelltest::WaitFor([&] { return files().hw->file(readmeId)->name == "README2"; }, 60000));

    const std::wstring subId = std::to_wstring(sub);
    labels->startRename(subId);
    ASSERT_TRUE(labels->rowIds.findValue(subId, row));
    cell = dynamic_cast<CommonTableName*>(labels->table->getCell(row, 0));
    ASSERT_TRUE(cell && cell->isRenaming());
    // A label's name is edited whole, with the dot and what follows it.
    EXPECT_EQ(cell->renameEdit->getText(), L"v1.2 notes");
    commit(cell->renameEdit, L"v1.3 notes");
    EXPECT_TRUE(sawToast(L"正在重命名目录..."));
    ASSERT_TRUE(shelltest::WaitFor([&] { return files().hw->label(sub)->name == "v1.3 notes"; }, 60000));
    ASSERT_TRUE(shelltest::WaitFor([&] { return !idOfName(labels, L"v1.3 notes").empty(); }, 60000));
    // The root view renames nothing in place.
    SingleBrowse::getInstance()->startRename(L"2");
    for (CommonTableRow* r : SingleBrowse::getInstance()->table->rows)
        EXPECT_FALSE(dynamic_cast<CommonTableName*>(SingleBrowse::getInstance()->table->getCell(r, 0))->isRenaming());
}

// F2's rename opens with the name before the extension selected, in tiles
// and in the table: the first key typed replaces it. Escape leaves the name.
TEST_F(BrowseRenameTest, RenameOpensWithTheNameBeforeTheExtensionSelected)
{
    FileBrowse* filePane = FileBrowse::getInstance();
    const std::wstring id = std::to_wstring(report);
    const std::size_t requestsBefore = renameRequests();
    for (bool table : {false, true}) {
        // tileMode() equal to table means the pane is in the other mode, so it is switched first.
        if (filePane->tileMode() == table) {
            DBHelper::getInstance().toggleFileListMode();
            filePane->showByMode();
        }
        ASSERT_EQ(filePane->tileMode(), !table);
        filePane->startRename(id);
        QLineEdit* field = nullptr;
        // The field is awaited because the edit may open after startRename returns.
        ASSERT_TRUE(shelltest::WaitFor([&] { return (field = openField()) != nullptr; })) << table;
        EXPECT_EQ(field->text(), QString("report")) << table;
        EXPECT_EQ(field->selectedText(), QString("report")) << table;
        press(field, Qt::Key_S, "s");
        // The typed key replaced the selected "report" and left only "s".
        EXPECT_EQ(field->text(), QString("s")) << table;
        press(field, Qt::Key_Escape);
        ASSERT_TRUE(shelltest::WaitFor([&] { return openField() == nullptr; })) << table;
        // Escape leaves the device's name as it was.
        EXPECT_EQ(files().hw->file(report)->name, "report.pdf");
    }
    EXPECT_EQ(renameRequests(), requestsBefore);
}

// A name whose only dot leads it has no extension: its rename edit holds the
// whole name and the typed name is sent as typed, from a tile and a row.
TEST_F(BrowseRenameTest, ANameStartingWithItsOnlyDotIsRenamedWhole)
{
    qmsim::SimFileTree& tree = *files().hw;
    const long long bashrc = tree.addFile(label, ".bashrc", qmsim::SimBytes(std::string("rc")));
    const long long profile = tree.addFile(label, ".profile", qmsim::SimBytes(std::string("rc")));
    FileBrowse* filePane = FileBrowse::getInstance();
    filePane->refresh();
    // Five files: the three from SetUp plus .bashrc and .profile, seen after the refresh.
    ASSERT_TRUE(shelltest::WaitFor([&] { return filePane->items.size() == 5u; }, 60000));

    const std::wstring tileId = std::to_wstring(bashrc);
    filePane->startRename(tileId);
    BrowseListItem* tile = tileOf(filePane, tileId);
    ASSERT_NE(tile, nullptr);
    // The leading dot is not taken as an extension, so the edit holds the whole name.
    EXPECT_EQ(tile->nameEdit->getText(), L".bashrc");
    commit(tile->nameEdit, L"x");
    // The typed name is shown as typed, with no extension added.
    EXPECT_EQ(tile->getName(), L"x");
    ASSERT_TRUE(shelltest::WaitFor([&] { return tree.file(bashrc)->name == "x"; }, 60000));

    DBHelper::getInstance().toggleFileListMode();
    filePane->showByMode();
    const std::wstring rowId = std::to_wstring(profile);
    filePane->startRename(rowId);
    CommonTableRow* row = nullptr;
    ASSERT_TRUE(filePane->rowIds.findValue(rowId, row));
    auto* cell = dynamic_cast<CommonTableName*>(filePane->table->getCell(row, 0));
    ASSERT_TRUE(cell && cell->isRenaming());
    EXPECT_EQ(cell->renameEdit->getText(), L".profile");
    commit(cell->renameEdit, L"y");
    ASSERT_TRUE(shelltest::WaitFor([&] { return tree.file(profile)->name == "y"; }, 60000));
    // The refreshed page shows the device's names.
    ASSERT_TRUE(shelltest::WaitFor([&] { return !idOfName(filePane, L"y").empty() && !idOfName(filePane, L"x").empty(); },
                                   60000));
}

}  // namespace
}  // namespace browsetest
