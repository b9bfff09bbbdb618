// The table: column widths from the header, rows and cells, selection,
// sorting headers and the name cell's rename.
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"

#include "HostWindowHarness.h"

#include "platform/ui/UIList.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/UiTextHelpers.h"

#include "ui/base/LayoutHelpers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The host is 802 x 402 and holds one table with three titled header columns. `columns` keeps the
// buttons in the order they were added, so index i is header column i.
struct TableFixture : ::testing::Test {
    std::unique_ptr<E2Host> host;
    CommonTableUI* table = nullptr;
    std::vector<CommonTableHeaderButton*> columns;

    void SetUp() override
    {
        host = std::make_unique<E2Host>(802, 402);
        table = new CommonTableUI();
        host->add(table);
        for (const wchar_t* title : {L"名称", L"大小", L"时间"}) {
            auto* b = new CommonTableHeaderButton();
            b->titleLabel->SetText(title);
            table->header->addColumn(b);
            columns.push_back(b);
        }
    }
    void TearDown() override { host.reset(); }

    // n may exceed the column count; the first test adds 4 cells against 3 columns.
    CommonTableRow* rowWithCells(int n)
    {
        CommonTableRow* row = table->addRow();
        for (int i = 0; i < n; ++i)
            table->addCell(row, new CommonTableLabel());
        return row;
    }
    // This is the width of the header box holding column i, as set by the last paint or layout.
    int box(int i) { return CommonTableHeader::boxOf(columns[i])->GetWidth(); }
};

}  // namespace

TEST_F(TableFixture, RowsFollowTheReportedColumnWidths)
{
    // Rows made before the first size report are 0 wide, cells too.
    CommonTableRow* early = rowWithCells(4);
    EXPECT_EQ(early->GetFixedWidth(), 0);
    EXPECT_EQ(table->getCell(early, 0)->GetFixedWidth(), 0);
    EXPECT_EQ(early->GetFixedHeight(), 42);  // row height at index 1

    // The widths are set in code, and after the paint the header's columnWidths map, keyed by
    // button, holds them.
    table->header->setColumnWidth(0, 300);
    table->header->setColumnWidth(1, 150);
    table->header->setColumnWidth(2, 200);
    host->paint();  // the boxes report their sizes
    EXPECT_EQ(table->header->columnWidths[columns[0]], 300);
    EXPECT_EQ(table->header->columnWidths[columns[1]], 150);
    EXPECT_EQ(table->header->columnWidths[columns[2]], 200);
    // The row width is the sum of the column widths: 300 + 150 + 200 = 650.
    EXPECT_EQ(early->GetFixedWidth(), 650);
    EXPECT_EQ(table->getCell(early, 1)->GetFixedWidth(), 150);
    // The fourth cell has no column: it keeps width 0.
    EXPECT_EQ(table->getCell(early, 3)->GetFixedWidth(), 0);

    // A row made after the widths are known takes them at once, with no paint needed.
    CommonTableRow* late = rowWithCells(3);
    EXPECT_EQ(late->GetFixedWidth(), 650);
    EXPECT_EQ(table->getCell(late, 2)->GetFixedWidth(), 200);
    // getCell gives nullptr for an index past the row's cells (this row has 3) and for a null row.
    EXPECT_EQ(table->getCell(late, 3), nullptr);
    EXPECT_EQ(table->getCell(nullptr, 0), nullptr);
}

TEST_F(TableFixture, AWidthSetInCodeReachesEveryRowAtOnceAndTheNextPaintTouchesNoRow)
{
    table->header->setColumnWidth(0, 300);
    table->header->setColumnWidth(1, 150);
    table->header->setColumnWidth(2, 200);
    std::vector<CommonTableRow*> rows;
    // The 300 rows make a relayout of every row worth checking. setColumnWidth alone has already
    // sized them, before any paint.
    for (int i = 0; i < 300; ++i) rows.push_back(rowWithCells(3));
    EXPECT_EQ(rows.front()->GetFixedWidth(), 650);
    host->paint();

    // Changing one column in code updates the first and the last row at once: 650 - 150 + 180 =
    // 680.
    table->header->setColumnWidth(1, 180);
    EXPECT_EQ(table->header->columnWidths[columns[1]], 180);
    for (CommonTableRow* row : {rows.front(), rows.back()}) {
        EXPECT_EQ(row->GetFixedWidth(), 680);
        EXPECT_EQ(table->getCell(row, 1)->GetFixedWidth(), 180);
    }
    host->layout();
    // The box reports the width it was given: nothing changes in paint, so
    // no second layout of every row follows.
    (void)host->hwnd()->widget->grab();
    // The grab paints into a pixmap and the image is thrown away. No pending update afterwards
    // means that paint did not set off another layout.
    EXPECT_FALSE(host->pm().IsUpdateNeeded());
    EXPECT_EQ(box(1), 180);
    EXPECT_EQ(rows.back()->GetFixedWidth(), 680);
}

TEST_F(TableFixture, DraggingASeparatorResizesColumnAndRowsButNotBelow100)
{
    table->header->setColumnWidth(0, 300);
    table->header->setColumnWidth(1, 150);
    table->header->setColumnWidth(2, 200);
    CommonTableRow* row = rowWithCells(3);
    host->paint();
    ASSERT_EQ(box(0), 300);

    const RECT& r = CommonTableHeader::boxOf(columns[0])->GetPos();
    // The grip point is 2 px inside the right edge of column 0's box, at mid-height, where the
    // separator drag starts.
    POINT grip = MakePoint(r.right - 2, (r.top + r.bottom) / 2);
    host->press(grip);
    host->move(MakePoint(grip.x + 60, grip.y), MK_LBUTTON);
    host->release(MakePoint(grip.x + 60, grip.y));
    host->paint();
    // The column grows to 300 + 60 = 360, and the row grows to 360 + 150 + 200 = 710.
    EXPECT_EQ(box(0), 360);
    EXPECT_EQ(table->getCell(row, 0)->GetFixedWidth(), 360);
    EXPECT_EQ(row->GetFixedWidth(), 710);

    // The grip moved with the edge, so the next press starts at the new boundary.
    grip.x += 60;
    host->press(grip);
    // Dragging 400 px left from 360 would give -40; the column stops at 100 instead.
    host->move(MakePoint(grip.x - 400, grip.y), MK_LBUTTON);
    host->release(MakePoint(grip.x - 400, grip.y));
    host->paint();
    EXPECT_EQ(box(0), 100);
    EXPECT_EQ(table->getCell(row, 0)->GetFixedWidth(), 100);
}

TEST_F(TableFixture, InsertRemoveAndSelect)
{
    CommonTableRow* a = rowWithCells(1);
    CommonTableRow* c = rowWithCells(1);
    // b lands between a and c, and the table's row list and the body's item order agree, with b at
    // index 1.
    CommonTableRow* b = table->insertRowBefore(c);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::vector<CommonTableRow*>(table->rows.begin(), table->rows.end()),
              (std::vector<CommonTableRow*>{a, b, c}));
    EXPECT_EQ(table->body->GetItemIndex(b), 1);

    // A row belonging to another table is refused with nullptr and leaves the count at 3.
    CommonTableUI other;
    CommonTableRow* foreign = other.addRow();
    EXPECT_EQ(table->insertRowBefore(foreign), nullptr);
    EXPECT_EQ(table->rows.size(), 3u);

    // The paint gives b a position that the click can hit.
    host->paint();
    host->click(b);
    // The same set is reused. The later equality checks pass only if getSelectedRows replaces its
    // contents rather than adding to them.
    std::set<CommonTableRow*> sel;
    table->getSelectedRows(sel);
    EXPECT_EQ(sel, (std::set<CommonTableRow*>{b}));
    table->selectAll();
    table->getSelectedRows(sel);
    EXPECT_EQ(sel.size(), 3u);
    // Removing a selected row also drops it from the selection.
    table->removeRow(b);
    table->getSelectedRows(sel);
    EXPECT_EQ(sel, (std::set<CommonTableRow*>{a, c}));
    table->removeRow(foreign);  // not ours: nothing
    EXPECT_EQ(table->rows.size(), 2u);
    // clear empties the rows, the selection and the body's items.
    table->clear();
    table->getSelectedRows(sel);
    EXPECT_TRUE(sel.empty());
    EXPECT_EQ(table->body->GetCount(), 0);
}

TEST_F(TableFixture, SortHeaderReportsArrowStateAndHidesItOnLeave)
{
    struct Seen {
        int clicks = 0;
        bool arrowNotChecked = false;
        int hovers = 0;
    };
    // It is static so the captureless lambdas can reach it, and reset so each run starts from
    // zero.
    static Seen seen;
    seen = Seen();
    CommonTableHeaderButton* name = columns[0];
    name->sortable = true;
    // The second argument reports whether the arrow is unchecked. The arrow is checked at the time
    // of the click, so it arrives as false.
    name->onClick = [](CommonTableHeaderButton*, bool notChecked) {
        ++seen.clicks;
        seen.arrowNotChecked = notChecked;
    };
    // The owner re-shows the arrow of the sorted column on every hover change.
    name->onHover = [](CommonTableHeaderButton* b, bool) {
        ++seen.hovers;
        b->sortArrowCell()->SetVisible(true);
    };
    // The arrow is checked and its cell shown before the first paint, as a sorted column would be.
    name->sortArrow->setChecked(true);
    name->sortArrowCell()->SetVisible(true);
    host->paint();

    host->move(host->center(name));
    EXPECT_EQ(name->GetBkColor(), 0xFFEAEAEAu);
    host->click(name);
    EXPECT_EQ(seen.clicks, 1);
    EXPECT_FALSE(seen.arrowNotChecked);
    EXPECT_TRUE(name->sortArrow->checked);  // a click never flips the arrow itself

    // This point near the host's bottom-left corner is away from the header, so the move counts as
    // a leave.
    host->move(MakePoint(5, 390));  // leave
    EXPECT_EQ(name->GetBkColor(), 0u);
    // The leave hides the arrow, and the onHover handler above shows it again.
    EXPECT_TRUE(name->sortArrowCell()->IsVisible());  // shown again by the owner

    // An unsortable column keeps its plain look and loses the arrow on leave.
    CommonTableHeaderButton* size = columns[1];
    // This column is not sortable and has no onHover handler, so nothing brings the arrow back
    // after the leave.
    size->sortArrowCell()->SetVisible(true);
    host->move(host->center(size));
    EXPECT_EQ(size->GetBkColor(), 0u);
    host->move(MakePoint(5, 390));
    EXPECT_FALSE(size->sortArrowCell()->IsVisible());
}

namespace {

// These are globals because the toast hook and onRenamed take captureless lambdas.
std::vector<std::wstring> g_renamed;
std::vector<std::wstring> g_toasts;

struct NameFixture : TableFixture {
    CommonTableName* cell = nullptr;

    void SetUp() override
    {
        // Column 0 is made 400 wide and painted before the row is added, so the name cell gets its
        // width at once.
        TableFixture::SetUp();
        g_renamed.clear();
        g_toasts.clear();
        // The hook is set here and set back to nullptr in TearDown.
        setNameCheckToast([](const std::wstring& t) { g_toasts.push_back(t); });
        table->header->setColumnWidth(0, 400);
        host->paint();
        CommonTableRow* row = table->addRow();
        cell = new CommonTableName();
        table->addCell(row, cell);
        // onRenamed receives the full new name, extension included, as the rename tests show.
        cell->onRenamed = [](const std::wstring& n, void*) { g_renamed.push_back(n); };
        host->paint();
    }
    void TearDown() override
    {
        setNameCheckToast(nullptr);
        TableFixture::TearDown();
    }
    // Replaces the text in the open native edit as typing does.
    void typeKeys(const std::wstring& text)
    {
        QLineEdit* line = nullptr;
        // The last visible QLineEdit found is taken as the open edit. If there is none, the ASSERT
        // stops the test.
        for (QLineEdit* e : host->hwnd()->widget->findChildren<QLineEdit*>())
            if (e->isVisible())
                line = e;  // the overlay of the open edit
        ASSERT_NE(line, nullptr);
        // Selecting all and then inserting replaces the whole text; an empty text is cleared with
        // del instead.
        line->selectAll();
        if (text.empty())
            line->del();
        else
            line->insert(QString::fromStdWString(text));
    }
    // Types, then moves the focus away.
    void type(const std::wstring& text)
    {
        typeKeys(text);
        // Moving the focus away ends the edit, and that is when a rename is checked and sent.
        host->pm().SetFocus(nullptr);
    }
};

}  // namespace

TEST_F(NameFixture, ShowsNameIconAndBadge)
{
    cell->setName(L"Photo.JPG", true);
    EXPECT_EQ(cell->nameButton->getText(), L"Photo.JPG");
    EXPECT_EQ(cell->nameButton->GetToolTip(), L"Photo.JPG");
    EXPECT_FALSE(cell->badge->IsVisible());
    cell->setBadgeVisible(true);
    EXPECT_TRUE(cell->badge->IsVisible());
    EXPECT_EQ(cell->iconCell->GetFixedHeight(), 28);  // a square of the icon size at index 1
    EXPECT_EQ(cellOf(cell->iconCell)->GetFixedWidth(), 28);
}

// A name with a bidi override or control characters is shown as what it
// holds ("lbl<U+202E>gnp.exe", never "lblexe.png"); the cell keeps the name
// itself for a rename.
TEST_F(NameFixture, HiddenCharactersOfANameAreShownVisibly)
{
    cell->setName(L"lbl\u202Egnp.exe", true);
    EXPECT_EQ(cell->nameButton->getText(), L"lbl<U+202E>gnp.exe");
    EXPECT_EQ(cell->nameButton->GetToolTip(), L"lbl<U+202E>gnp.exe");
    EXPECT_EQ(cell->getName(), L"lbl\u202Egnp.exe");
    // A newline is shown as the visible symbol U+240A, so the name stays on one line.
    cell->setName(L"two\nlines.txt", true);
    EXPECT_EQ(cell->nameButton->getText(), L"two\u240Alines.txt");
}

TEST_F(NameFixture, RenameKeepsTheExtension)
{
    cell->setName(L"report.docx", true);
    // Renaming hides the name button, shows the edit holding only the part before the extension,
    // and focuses the editor.
    cell->beginRename();
    EXPECT_FALSE(cell->nameButton->IsVisible());
    EXPECT_TRUE(cell->renameEdit->IsVisible());
    EXPECT_EQ(cell->renameEdit->getText(), L"report");
    EXPECT_TRUE(cell->renameEdit->editor->IsFocused());

    type(L"summary");
    // The typed stem gets the kept extension back: "summary" + ".docx".
    EXPECT_EQ(g_renamed, (std::vector<std::wstring>{L"summary.docx"}));
    EXPECT_EQ(cell->getName(), L"summary.docx");
    EXPECT_TRUE(cell->nameButton->IsVisible());
    EXPECT_FALSE(cell->renameEdit->IsVisible());
}

TEST_F(NameFixture, UnchangedOrInvalidNamesSendNothing)
{
    cell->setName(L"report.docx", true);

    // Back to the same text: no call.
    cell->beginRename();
    // The text passes through "repor" but ends equal to the stem it started with, so nothing is
    // sent.
    typeKeys(L"repor");
    type(L"report");
    EXPECT_TRUE(g_renamed.empty());

    // A slash: the toast, and the old name stays.
    cell->beginRename();
    // The slash fails the name check, which raises exactly one toast.
    type(L"a/b");
    EXPECT_TRUE(g_renamed.empty());
    ASSERT_EQ(g_toasts.size(), 1u);
    EXPECT_EQ(cell->getName(), L"report.docx");
    EXPECT_TRUE(cell->nameButton->IsVisible());

    // Leaving without typing ends the rename quietly.
    cell->beginRename();
    // Losing focus with nothing typed closes the edit with neither a call nor a toast.
    host->pm().SetFocus(nullptr);
    EXPECT_FALSE(cell->isRenaming());
    EXPECT_TRUE(cell->nameButton->IsVisible());
    EXPECT_FALSE(cell->renameEdit->IsVisible());
    EXPECT_TRUE(g_renamed.empty());
    EXPECT_EQ(g_toasts.size(), 1u);

    // Clearing the field ends the rename at once with one empty-name toast.
    cell->beginRename();
    // Emptying the field and leaving gives the empty-name toast and brings the name button back.
    type(L"");
    EXPECT_EQ(g_toasts.size(), 2u);
    EXPECT_EQ(g_toasts.back(), L"名称不能为空");
    EXPECT_TRUE(cell->nameButton->IsVisible());
}

TEST_F(NameFixture, WholeNameWithoutDotOrWithoutKeepExtension)
{
    // Only the last dot's part is treated as the extension: "a.tar.gz" shows "a.tar" and sends
    // "b.tar" + ".gz". A name without a dot, or with keep false, is edited and sent whole.
    struct Case {
        const wchar_t* name;
        bool keep;
        const wchar_t* shown;
        const wchar_t* typed;
        const wchar_t* sent;
    } cases[] = {
        {L"README", true, L"README", L"NOTES", L"NOTES"},
        {L"a.tar.gz", true, L"a.tar", L"b.tar", L"b.tar.gz"},
        {L"report.docx", false, L"report.docx", L"report.txt", L"report.txt"},
    };
    for (const Case& c : cases) {
        // One cell serves every case, so the record is cleared on each pass.
        g_renamed.clear();
        cell->setName(c.name, c.keep);
        cell->beginRename();
        EXPECT_EQ(cell->renameEdit->getText(), c.shown) << c.name;
        type(c.typed);
        EXPECT_EQ(g_renamed, (std::vector<std::wstring>{c.sent})) << c.name;
    }
}

// The sort arrow fills the size its DPI index gives it: a triangle about as
// wide as its box and half as high, not a smudge of a few pixels.
TEST(TableSortArrow, FillsItsBoxAtIndexOneAndFour)
{
    for (int dpi : {96, 192}) {
        E2Host host(802, 402, dpi);
        auto* table = new CommonTableUI();
        host.add(table);
        auto* name = new CommonTableHeaderButton();
        name->titleLabel->SetText(L"名称");
        table->header->addColumn(name);
        table->header->setColumnWidth(0, 300);
        for (bool ascending : {true, false}) {
            name->sortArrow->setChecked(ascending);
            name->sortArrowCell()->SetVisible(true);
            host.paint();
            const QImage shot = host.hwnd()->widget->grab().toImage();
            const RECT box = name->sortArrow->GetPos();
            // The background is sampled 4 px left of the arrow's box, at mid-height.
            const QRgb background = shot.pixel(box.left - 4, (box.top + box.bottom) / 2);
            // The bounds start inverted, so the first ink pixel sets all four. If there is no ink,
            // the width works out to 1 minus the box width and the checks fail.
            long inkLeft = box.right, inkRight = box.left - 1, inkTop = box.bottom, inkBottom = box.top - 1;
            for (long y = box.top; y < box.bottom; ++y)
                for (long x = box.left; x < box.right; ++x)
                    if (std::abs(qGray(shot.pixel(x, y)) - qGray(background)) > 40) {
                        inkLeft = std::min(inkLeft, x);
                        inkRight = std::max(inkRight, x);
                        inkTop = std::min(inkTop, y);
                        inkBottom = std::max(inkBottom, y);
                    }
            const long side = box.bottom - box.top;
            // The ink width must be at least four fifths of the box height; with a side of 10,
            // that is 8 px.
            EXPECT_GE((inkRight - inkLeft + 1) * 5, side * 4) << "dpi " << dpi << (ascending ? " up" : " down");
            // The ink height must be at least half the side; with a side of 10, that is 5 rows.
            EXPECT_GE(inkBottom - inkTop + 1, side / 2) << "dpi " << dpi << (ascending ? " up" : " down");
        }
        host.shot(dpi == 96 ? "sort_arrow_index1" : "sort_arrow_index4");
    }
}
