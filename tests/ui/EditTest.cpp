// Edit and search boxes: commit notifications, Enter, maximum length,
// placeholder look and the clear button; the waiting panel's geometry.
#include "ToolkitHarness.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonWaitingUI.h"

#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// One onCommit call: the text at that moment and the changed flag it carried.
struct Commit {
    std::wstring text;
    bool changed;
    bool operator==(const Commit& o) const { return text == o.text && changed == o.changed; }
};

// These are globals because the callbacks are plain functions or captureless lambdas. EditFixture
// resets them for each test.
std::vector<Commit> g_commits;
int g_enters = 0;
int g_maxChars = 0;

// The void* argument is ignored; only text and flag are kept.
void recordCommit(const std::wstring& text, void*, bool changed) { g_commits.push_back({text, changed}); }

// Sends one key press per character, with key 0 and the character as its text, to the focused Qt
// widget. The ASSERT returns early if nothing has focus.
void type(const QString& text)
{
    QWidget* focus = e1FocusedWidget();
    ASSERT_NE(focus, nullptr);
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(focus, &press);
    }
}

void pressEnter()
{
    QWidget* focus = e1FocusedWidget();
    ASSERT_NE(focus, nullptr);
    // Return is sent with no text, so it reaches the editor as a key and not as input.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
}

struct EditFixture {
    E1Host<> host{400, 120};
    CommonEdit* edit = nullptr;
    EditFixture()
    {
        g_commits.clear();
        g_enters = 0;
        g_maxChars = 0;
        auto* column = new CVerticalLayoutUI();
        host.add(column);
        edit = addCenteredInColumn<CommonEdit>(column, 300, 30);
        // A distinct focus background lets tests tell the focused or filled state from the empty
        // one (0).
        edit->focusBkColor = 0xFFF8F8F8;
        edit->onCommit = &recordCommit;
        edit->onEnter = [] { ++g_enters; };
        edit->onMaxChar = [](void*) { ++g_maxChars; };
        edit->placeholder->SetText(L"手机号");
        host.layout();
    }
    // processEvents lets Qt apply the focus change before the test asserts.
    void focus() { host.pm().SetFocus(edit->editor); QCoreApplication::processEvents(); }
    void blur() { host.pm().SetFocus(nullptr); QCoreApplication::processEvents(); }
};

}  // namespace

TEST(E1Edit, CommitsOnEveryChangeAndOnceOnFocusLoss)
{
    EditFixture f;
    // Empty and unfocused, the editor's background is 0 so the placeholder behind it shows.
    EXPECT_EQ(f.edit->editor->GetBkColor(), 0u);  // placeholder shows through
    f.focus();
    ASSERT_TRUE(f.edit->editor->IsEditing());
    EXPECT_EQ(f.edit->editor->GetBkColor(), 0xFFF8F8F8u);
    type("ab");
    f.blur();
    f.focus();
    f.blur();
    // Each keystroke commits with changed false. The first focus loss commits "ab" with changed
    // true. Refocusing and leaving without typing commits "ab" again with changed false.
    const std::vector<Commit> expected = {{L"a", false}, {L"ab", false}, {L"ab", true}, {L"ab", false}};
    EXPECT_EQ(g_commits, expected);
    EXPECT_EQ(f.edit->getText(), L"ab");
    EXPECT_EQ(f.edit->editor->GetBkColor(), 0xFFF8F8F8u);  // text covers the placeholder
}

TEST(E1Edit, EnterCommitsAndLeavesTheField)
{
    EditFixture f;
    f.focus();
    type("x");
    pressEnter();
    QCoreApplication::processEvents();
    EXPECT_EQ(g_enters, 1);
    // Enter fires onEnter once, commits with changed true and clears focus.
    EXPECT_EQ(g_commits, (std::vector<Commit>{{L"x", false}, {L"x", true}}));
    EXPECT_FALSE(f.edit->editor->IsEditing());
    EXPECT_EQ(f.host.pm().GetFocus(), nullptr);
}

TEST(E1Edit, SetTextCallsNothingBackAndEmptyResetsTracking)
{
    EditFixture f;
    // setText fires no commit. It sets the placeholder's tooltip to the text and, because the text
    // is not empty, the focus background.
    f.edit->setText(L"report", L"left");
    EXPECT_TRUE(g_commits.empty());
    EXPECT_EQ(f.edit->editor->GetBkColor(), 0xFFF8F8F8u);
    EXPECT_EQ(std::wstring(f.edit->placeholder->GetToolTip()), L"report");
    f.focus();
    type("s");
    // Setting empty text restores background 0 and resets the change tracking, so the next commit
    // starts from nothing.
    f.edit->setText(L"", L"left");
    EXPECT_EQ(f.edit->editor->GetBkColor(), 0u);
    EXPECT_FALSE(f.edit->editor->changed);
    EXPECT_TRUE(f.edit->editor->lastText.empty());
}

TEST(E1Edit, MaxCharRefusesFurtherInputAndReports)
{
    EditFixture f;
    f.edit->editor->SetMaxChar(4);
    f.focus();
    // Six characters typed with a limit of 4 leave "abcd"; onMaxChar fires at least once, not a
    // fixed count.
    type("abcdef");
    EXPECT_EQ(f.edit->getText(), L"abcd");
    EXPECT_GE(g_maxChars, 1);
}

TEST(E1Search, FieldLimitClearButtonAndClear)
{
    E1Host<> host(400, 60);
    auto* search = new CommonSearchUI();
    host.add(search);
    static std::vector<Commit> searches;
    searches.clear();
    search->onSearch = [](const std::wstring& t, void*, bool changed) { searches.push_back({t, changed}); };
    host.layout();
    EXPECT_FALSE(cellOf(search->clearButton)->IsVisible());
    host.pm().SetFocus(search->edit->editor);
    QCoreApplication::processEvents();
    // 130 characters are typed, and the search field keeps 128.
    type(QString(130, QChar('z')));
    EXPECT_EQ(search->getText().size(), 128u);
    EXPECT_TRUE(cellOf(search->clearButton)->IsVisible());
    host.pm().SetFocus(nullptr);
    // After focus leaves, a fresh layout gives the clear button a position for the click.
    host.layout();
    searches.clear();
    host.click(search->clearButton);
    // The click fires onSearch once with empty text and changed true, empties the field and hides
    // the button's cell.
    EXPECT_EQ(searches, (std::vector<Commit>{{L"", true}}));
    EXPECT_TRUE(search->getText().empty());
    EXPECT_FALSE(cellOf(search->clearButton)->IsVisible());

    search->edit->setText(L"abc", L"left");
    cellOf(search->clearButton)->SetVisible(true);
    searches.clear();
    // clear() in code empties the field and hides the button without calling onSearch.
    search->clear();
    EXPECT_TRUE(searches.empty());
    EXPECT_TRUE(search->getText().empty());
    EXPECT_FALSE(cellOf(search->clearButton)->IsVisible());
}

TEST(E1Waiting, SpinnerAndTextAreCentredAtIndexOne)
{
    // The same checks run at two panel sizes, so the centring must not depend on the size.
    for (auto [w, h] : {std::pair{400, 300}, std::pair{900, 700}}) {
        E1Host<> host(w, h);
        auto* panel = new CommonWaitingUI();
        host.add(panel);
        // The spinner's enclosing cell is what is measured and placed, not the spinner itself.
        CControlUI* spinnerCell = panel->spinner->GetParent();
        EXPECT_EQ(spinnerCell->GetWidth(), 36);
        EXPECT_EQ(spinnerCell->GetHeight(), 36);
        EXPECT_EQ(panel->label->GetWidth(), 200);
        EXPECT_EQ(panel->label->GetHeight(), 21);
        EXPECT_EQ(std::wstring(panel->label->GetText()), L"努力加载中...");
        EXPECT_EQ(panel->GetBkColor(), 0xFFFFFFFFu);
        const RECT& p = panel->GetPos();
        long cx = (p.left + p.right) / 2;
        // One pixel of tolerance covers integer halving of odd widths.
        EXPECT_LE(std::abs((spinnerCell->GetPos().left + spinnerCell->GetPos().right) / 2 - cx), 1);
        EXPECT_LE(std::abs((panel->label->GetPos().left + panel->label->GetPos().right) / 2 - cx), 1);
        // Vertically: spinner top and text bottom are equally far from the edges.
        long above = spinnerCell->GetPos().top - p.top;
        long below = p.bottom - panel->label->GetPos().bottom;
        // The space above the spinner and the space below the text may differ by at most one
        // pixel.
        EXPECT_LE(std::abs(above - below), 1);
    }
    const int spin[9] = {36, 40, 44, 48, 52, 56, 60, 64, 68};
    // The table rises by 4 per index from 36, that is 36 + 4 × (i − 1); for example i = 9 gives
    // 68.
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(CommonWaitingUI::spinnerSize(i), spin[i - 1]);
}
