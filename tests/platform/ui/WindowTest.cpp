// Window host: creation messages, size reports, close requests, Esc,
// caption and size box, timers, focus and the edit overlay.
#include "UiTestSupport.h"

#include "platform/ui/AfterFirstPaint.h"
#include "platform/ui/UIWindowX11.h"

#include "support/ScreenshotDir.h"
#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

#include <algorithm>

namespace {

using uitest::TestWindow;

// Number of times m appears in the recorded messages.
int Count(const std::vector<UINT>& v, UINT m) { return static_cast<int>(std::count(v.begin(), v.end(), m)); }

// Creation must deliver WM_CREATE and then WM_SIZE with the requested client size, and only a real
// size change may send another WM_SIZE.
TEST(Window, CreationSendsCreateThenOneSizeReport)
{
    TestWindow w;
    std::vector<std::pair<WPARAM, LPARAM>> sizes;
    // Returns false so the base handler still runs for every message, WM_SIZE included.
    w.hook = [&](UINT m, WPARAM wp, LPARAM lp, LRESULT&) {
        if (m == WM_SIZE) sizes.emplace_back(wp, lp);
        return false;
    };
    HWND h = w.Open(320, 240, L"creation");
    ASSERT_NE(h, nullptr);
    ASSERT_GE(w.messages.size(), 2u);
    EXPECT_EQ(w.messages[0], WM_CREATE);
    EXPECT_EQ(w.messages[1], WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].first, SIZE_RESTORED);
    // The size report packs the width in the low word and the height in the high word: 320 and 240
    // here.
    EXPECT_EQ(GET_X_LPARAM(sizes[0].second), 320);
    EXPECT_EQ(GET_Y_LPARAM(sizes[0].second), 240);
    // Showing at the same size reports nothing new; a resize does.
    ShowWindow(h, SW_SHOWNORMAL);
    // Lets the show's queued events arrive before checking that none of them was a size report.
    QCoreApplication::processEvents();
    EXPECT_EQ(sizes.size(), 1u);
    MoveWindow(h, 10, 10, 500, 260);
    // The resize report comes through the event loop, hence the wait; the 500-wide resize gives
    // the second entry.
    ASSERT_TRUE(uitest::WaitFor([&] { return sizes.size() == 2; }));
    EXPECT_EQ(GET_X_LPARAM(sizes[1].second), 500);
    // A null class matches any class, so the title alone finds the window; a wrong class name
    // finds nothing.
    EXPECT_EQ(h, FindWindowW(nullptr, L"creation"));
    EXPECT_EQ(FindWindowW(L"OtherClass", L"creation"), nullptr);
    DestroyWindow(h);
    // Destruction is synchronous here: the handle is dead and OnFinalMessage has run before
    // DestroyWindow returns.
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(w.finalMessage);
    EXPECT_EQ(FindWindowW(nullptr, L"creation"), nullptr);
    // A gone window answers nothing and takes no posts.
    EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
}

TEST(Window, CloseIsARequestTheWindowMayRefuse)
{
    TestWindow w;
    bool refuse = true;
    // Handling WM_CLOSE with result 0 and returning true keeps it from the base, which would
    // otherwise destroy the window.
    w.hook = [&](UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m == WM_CLOSE && refuse) {
            r = 0;
            return true;
        }
        return false;
    };
    HWND h = w.Open();
    w.Close(IDOK);
    EXPECT_TRUE(IsWindow(h));  // posted: the caller's handler finishes first
    QCoreApplication::processEvents();
    EXPECT_TRUE(IsWindow(h));
    // One close was delivered and refused, and the window survived it.
    EXPECT_EQ(Count(w.messages, WM_CLOSE), 1);
    refuse = false;
    w.Close(IDOK);
    // The second close is also posted, so destruction comes only through the event loop.
    ASSERT_TRUE(uitest::WaitFor([&] { return !IsWindow(h); }));
    EXPECT_EQ(Count(w.messages, WM_DESTROY), 1);
    EXPECT_TRUE(w.finalMessage);
}

TEST(Window, EscapeClosesAtOnceAfterTheWindowSawTheKey)
{
    TestWindow w;
    bool swallowClose = true;
    // Swallowing WM_CLOSE keeps the window alive so the order of the first Escape's messages can
    // be read.
    w.hook = [&](UINT m, WPARAM, LPARAM, LRESULT&) { return m == WM_CLOSE && swallowClose; };
    HWND h = w.Open();
    w.ShowWindow(true, true);
    uitest::Key(w.Host(), Qt::Key_Escape);
    // The key came first, then the close it made, in the same call.
    auto down = std::find(w.messages.begin(), w.messages.end(), WM_KEYDOWN);
    auto close = std::find(w.messages.begin(), w.messages.end(), WM_CLOSE);
    ASSERT_NE(down, w.messages.end());
    ASSERT_NE(close, w.messages.end());
    // Comparing positions in the log proves that WM_KEYDOWN was recorded before WM_CLOSE.
    EXPECT_LT(down - w.messages.begin(), close - w.messages.begin());
    EXPECT_TRUE(IsWindow(h));
    swallowClose = false;
    // Only a press this time: it alone triggers the close, and the window is gone as soon as
    // sendEvent returns, without any event loop turn.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w.Host(), &esc);
    EXPECT_FALSE(IsWindow(h));
}

TEST(Window, KeysBecomeKeyDownAndCharMessages)
{
    TestWindow w;
    std::vector<std::pair<UINT, WPARAM>> keys;
    // Records only key messages, with their virtual-key or character code, in arrival order.
    w.hook = [&](UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_KEYDOWN || m == WM_CHAR || m == WM_SYSKEYDOWN) keys.emplace_back(m, wp);
        return false;
    };
    w.Open();
    uitest::Key(w.Host(), Qt::Key_C, Qt::ControlModifier);
    uitest::Key(w.Host(), Qt::Key_F5);
    uitest::Key(w.Host(), Qt::Key_Delete, Qt::ShiftModifier);
    uitest::Key(w.Host(), Qt::Key_Period, Qt::KeypadModifier, QStringLiteral("."));
    uitest::Key(w.Host(), Qt::Key_F4, Qt::AltModifier);
    // Ctrl+C gives key 'C' and character 3, the control code. F5, Shift+Delete and keypad period
    // give the Windows virtual keys 116, 46 and 110, and the period also gives '.' because text
    // was passed. Alt+F4 arrives as WM_SYSKEYDOWN 115 with no character.
    std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, 'C'}, {WM_CHAR, 3}, {WM_KEYDOWN, 116}, {WM_KEYDOWN, 46}, {WM_KEYDOWN, 110}, {WM_CHAR, '.'}, {WM_SYSKEYDOWN, 115}};
    EXPECT_EQ(keys, expected);
    DestroyWindow(w);
}

TEST(Window, CaptionAndSizeBoxTakePressesBeforeTheControls)
{
    TestWindow w;
    HWND h = w.Open(300, 200);
    // A 5-pixel size border on every side and a 30-pixel caption band across the top.
    w.GetPaintManager().SetSizeBox(MakeRect(5, 5, 5, 5));
    w.GetPaintManager().SetCaptionRect(MakeRect(0, 0, 0, 30));
    auto* button = new CButtonUI();
    button->SetFixedWidth(40);
    button->SetFixedHeight(30);
    auto* title = new CHorizontalLayoutUI();
    title->SetFixedHeight(30);
    // In the 300-wide row the plain control takes x 0 to 260 and the fixed 40-wide button takes
    // 260 to 300, so x 280 hits the button and x 100 hits the caption.
    title->Add(new CControlUI());
    title->Add(button);
    w.Layout()->Add(title);
    w.GetPaintManager().UpdateLayout();
    // WM_NCHITTEST takes screen coordinates, so the client point is converted first.
    auto hit = [&](int x, int y) {
        POINT p = MakePoint(x, y);
        ClientToScreen(h, &p);
        return SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    };
    EXPECT_EQ(hit(100, 15), HTCAPTION);
    EXPECT_EQ(hit(280, 15), HTCLIENT);  // the button
    EXPECT_EQ(hit(100, 100), HTCLIENT);
    // x 2 lies inside the 5-pixel left border, and (298, 198) lies inside both the right and
    // bottom borders of the 300 by 200 window.
    EXPECT_EQ(hit(2, 100), HTLEFT);
    EXPECT_EQ(hit(298, 198), HTBOTTOMRIGHT);
    // A press on the caption never reaches the controls; a double click
    // there toggles maximise.
    w.ShowWindow(true, true);
    // Cleared so the counts below cover only these presses.
    w.messages.clear();
    uitest::Mouse(w.Host(), QEvent::MouseButtonPress, 100, 15);
    EXPECT_EQ(Count(w.messages, WM_LBUTTONDOWN), 0);
    uitest::Mouse(w.Host(), QEvent::MouseButtonDblClick, 100, 15);
    EXPECT_EQ(Count(w.messages, WM_NCLBUTTONDBLCLK), 1);
    // Maximising goes through the window system, so the test waits for it.
    EXPECT_TRUE(uitest::WaitFor([&] { return IsZoomed(h) != FALSE; }));
    // Maximising moved the button, so the layout is redone before its position is read; its centre
    // is then pressed.
    w.GetPaintManager().UpdateLayout();
    const RECT& b = button->GetPos();
    uitest::Mouse(w.Host(), QEvent::MouseButtonPress, int(b.left + b.right) / 2, int(b.top + b.bottom) / 2);
    // A press on a control, unlike one on the caption, arrives as WM_LBUTTONDOWN.
    EXPECT_EQ(Count(w.messages, WM_LBUTTONDOWN), 1);
    DestroyWindow(h);
}

TEST(Timers, ControlTimersDeliverTheirIdAndDieWithTheControl)
{
    TestWindow w;
    w.Open();
    std::vector<std::string> log;
    auto* c = new uitest::Rec<CControlUI>(&log, "c");
    w.Layout()->Add(c);
    CPaintManagerUI& pm = w.GetPaintManager();
    std::vector<WPARAM> ids;
    // Collects the wParam of each timer event, which carries the timer id.
    struct TimerProbe : CControlUI {
        std::vector<WPARAM>* ids = nullptr;
        void DoEvent(TEventUI& e) override
        {
            if (e.Type == UIEVENT_TIMER) ids->push_back(e.wParam);
            CControlUI::DoEvent(e);
        }
    };
    auto* probe = new TimerProbe();
    probe->ids = &ids;
    w.Layout()->Add(probe);
    // Timer 11 fires every 10 ms; three ticks that all carry 11 show that the id is passed
    // through.
    ASSERT_TRUE(pm.SetTimer(probe, 11, 10));
    ASSERT_TRUE(uitest::WaitFor([&] { return ids.size() >= 3; }));
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](WPARAM id) { return id == 11; }));
    EXPECT_TRUE(pm.KillTimer(probe, 11));
    // A second kill finds no timer and reports false.
    EXPECT_FALSE(pm.KillTimer(probe, 11));
    size_t seen = ids.size();
    // The probe gets timer 12 and c gets timer 13, both every 5 ms; only c stays in the layout.
    pm.SetTimer(probe, 12, 5);
    pm.SetTimer(c, 13, 5);
    w.Layout()->Remove(probe);  // its timer goes with it
    EXPECT_FALSE(pm.HasTimer(probe, 12));
    // Two of c's ticks in the log, while ids stays unchanged, show that the removed probe's timer
    // never fired.
    ASSERT_TRUE(uitest::WaitFor([&] { return log.size() >= 2; }));
    EXPECT_EQ(log[0], "c:timer");
    EXPECT_EQ(ids.size(), seen);
    // Window timers arrive as WM_TIMER.
    int ticks = 0;
    w.hook = [&](UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_TIMER && wp == 7) ++ticks;
        return false;
    };
    // The window-level SetTimer returns the id it was given.
    EXPECT_EQ(SetTimer(w, 7, 5), 7u);
    ASSERT_TRUE(uitest::WaitFor([&] { return ticks >= 2; }));
    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(KillTimer(w, 7));
    DestroyWindow(w);
}

// Logs each callback with the edit's text at that moment, so tests can check both the order and
// the content.
class RecordingEdit : public CEditUI {
public:
    std::vector<std::string> calls;
    void OnReturn() override { calls.push_back("return:" + Text()); }
    void OnTextChanged() override { calls.push_back("changed:" + Text()); }
    void OnMaxChar() override { calls.push_back("max"); }
    void DoEvent(TEventUI& e) override
    {
        if (e.Type == UIEVENT_SETFOCUS) calls.push_back("setfocus");
        if (e.Type == UIEVENT_KILLFOCUS) calls.push_back("killfocus:" + Text());
        CEditUI::DoEvent(e);
    }
    // Converts the wide text to UTF-8 through QString.
    std::string Text() const
    {
        CDuiString t = GetText();
        return QString::fromStdWString(t).toStdString();
    }
};

// Each test gets a shown 300 by 200 window with a 30-high edit at the top and a plain control
// below it.
class EditOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(w.Open(300, 200), nullptr);
        w.ShowWindow(true, true);
        edit = new RecordingEdit();
        edit->SetFixedHeight(30);
        other = new CControlUI();
        w.Layout()->Add(edit);
        w.Layout()->Add(other);
        w.GetPaintManager().UpdateLayout();
    }
    void TearDown() override
    {
        // Some tests destroy the window themselves, so only a live one is destroyed here.
        if (IsWindow(w)) DestroyWindow(w);
    }
    // The overlay is a QLineEdit child of the host widget, and null when no edit is open.
    QLineEdit* Overlay() { return w.Host()->findChild<QLineEdit*>(); }
    // Sends one key press per character, with key 0 and the character as text, straight to the
    // overlay rather than to the host.
    void Type(const QString& s)
    {
        for (QChar ch : s) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(Overlay(), &press);
        }
    }
    TestWindow w;
    RecordingEdit* edit = nullptr;
    CControlUI* other = nullptr;
};

TEST_F(EditOverlay, ClickOpensANativeEditOverTheControlAndClickElsewhereClosesIt)
{
    // (50, 15) lies inside the edit, which fills the top 30 pixels; after the press and release
    // the overlay is open.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 15));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(50, 15));
    ASSERT_TRUE(edit->IsEditing());
    ASSERT_NE(Overlay(), nullptr);
    QRect g = Overlay()->geometry();
    const RECT& pos = edit->GetPos();
    // The overlay must lie within the control's rectangle.
    EXPECT_TRUE(QRect(int(pos.left), int(pos.top), int(pos.right - pos.left), int(pos.bottom - pos.top)).contains(g));
    w.messages.clear();
    Type(QStringLiteral("n."));
    // Typed keys stay in the edit: the window's key rules never see them.
    EXPECT_EQ(Count(w.messages, WM_KEYDOWN) + Count(w.messages, WM_CHAR), 0);
    // Focus is reported first, then one change per typed character with the full text so far.
    EXPECT_EQ(edit->calls, (std::vector<std::string>{"setfocus", "changed:n", "changed:n."}));
    edit->calls.clear();
    // (50, 100) lands on the other control: the edit closes, reports focus loss with its committed
    // text, and focus moves to that control.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 100));
    EXPECT_FALSE(edit->IsEditing());
    EXPECT_EQ(edit->calls, (std::vector<std::string>{"killfocus:n."}));
    EXPECT_EQ(edit->GetText(), L"n.");
    EXPECT_EQ(w.GetPaintManager().GetFocus(), other);
    // The overlay is deleted later rather than at once, so pending deferred deletions are run
    // before checking that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Overlay(), nullptr);
}

TEST_F(EditOverlay, EnterMaxLengthAndNumberOnly)
{
    edit->SetMaxChar(3);
    edit->SetNumberOnly(true);
    edit->SetText(L"1");
    // Selecting all before focusing carries the selection into the overlay.
    edit->SetSelAll();
    w.GetPaintManager().SetFocus(edit);
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_TRUE(Overlay()->hasSelectedText());
    Type(QStringLiteral("4a56"));  // replaces the selection; 'a' is refused
    // '4' replaces the selected '1', and '5' and '6' fill the 3-character limit.
    EXPECT_EQ(edit->GetText(), L"456");
    Type(QStringLiteral("7"));  // one too many
    EXPECT_EQ(edit->GetText(), L"456");
    // Only the refused '7' hit the limit; the refused 'a' did not count as one.
    EXPECT_EQ(std::count(edit->calls.begin(), edit->calls.end(), "max"), 1);
    edit->calls.clear();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    w.messages.clear();
    // Enter goes to OnReturn with the current text and never reaches the window as WM_KEYDOWN.
    QCoreApplication::sendEvent(Overlay(), &enter);
    EXPECT_EQ(edit->calls, (std::vector<std::string>{"return:456"}));
    EXPECT_EQ(Count(w.messages, WM_KEYDOWN), 0);
    // Setting the text from code reports nothing.
    edit->calls.clear();
    edit->SetText(L"9");
    EXPECT_TRUE(edit->calls.empty());
    // Clearing focus closes the overlay.
    w.GetPaintManager().SetFocus(nullptr);
    EXPECT_FALSE(edit->IsEditing());
}

// A row that only moves is not laid out again; an open edit inside it still
// moves with it as soon as the layout is done.
TEST_F(EditOverlay, AnOpenEditFollowsItsRowWhenARowAboveGrows)
{
    // The 20-high control and the row are inserted above the fixture's edit.
    auto* above = new CControlUI();
    above->SetFixedHeight(20);
    auto* row = new CHorizontalLayoutUI();
    row->SetFixedHeight(30);
    auto* inner = new CEditUI();
    row->Add(inner);
    w.Layout()->AddAt(above, 0);
    w.Layout()->AddAt(row, 1);
    CPaintManagerUI& pm = w.GetPaintManager();
    pm.UpdateLayout();
    pm.SetFocus(inner);
    ASSERT_NE(Overlay(), nullptr);
    const QRect before = Overlay()->geometry();
    // Growing it by 40 pushes the row down 40 without changing the row's own size.
    above->SetFixedHeight(60);
    pm.UpdateLayout();
    EXPECT_EQ(Overlay()->geometry(), before.translated(0, 40));  // looked at before anything asks the edit
    // The overlay also lies within the edit's new position.
    const RECT pos = inner->GetPos();
    EXPECT_TRUE(QRect(int(pos.left), int(pos.top), int(pos.right - pos.left), int(pos.bottom - pos.top))
                    .contains(Overlay()->geometry()));
}

TEST_F(EditOverlay, DisabledOrHiddenEditsDropTheOverlay)
{
    w.GetPaintManager().SetFocus(edit);
    ASSERT_TRUE(edit->IsEditing());
    // Hiding the control being edited closes the overlay and leaves no focused control.
    edit->SetVisible(false);
    EXPECT_FALSE(edit->IsEditing());
    EXPECT_EQ(w.GetPaintManager().GetFocus(), nullptr);
    edit->SetVisible(true);
    edit->SetEnabled(false);
    // A disabled edit does not open for editing when focused.
    w.GetPaintManager().SetFocus(edit);
    EXPECT_FALSE(edit->IsEditing());
    edit->SetEnabled(true);
    w.GetPaintManager().SetFocus(edit);
    ASSERT_TRUE(edit->IsEditing());
    // Destroying the window while editing leaves nothing dangling.
    DestroyWindow(w);
    EXPECT_FALSE(IsWindow(w.GetHWND()));
}

TEST(Screen, DpiOverrideFeedsGetDeviceCaps)
{
    uitest::App();
    // Horizontal and vertical DPI are set separately: 144 and 96.
    SetScreenDpiOverride(144, 96);
    void* dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 144);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    ReleaseDC(nullptr, dc);
    // Zero for both clears the override, so the real screen value, above zero, comes back.
    SetScreenDpiOverride(0, 0);
    EXPECT_GT(GetDeviceCaps(GetDC(nullptr), LOGPIXELSX), 0);
    RECT desk;
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
    EXPECT_GT(desk.right - desk.left, 0);
    POINT pinned = MakePoint(12, 34);
    // With an override set, GetCursorPos returns the pinned point; nullptr clears it.
    SetCursorPosOverride(&pinned);
    POINT got;
    GetCursorPos(&got);
    EXPECT_EQ(got.x, 12);
    SetCursorPosOverride(nullptr);
}

}  // namespace

namespace {

// Changes a sibling's width from inside its own paint, as widgets that
// re-lay out on a size change do.
struct ResizingPainter : CControlUI {
    // Must be set before the first paint, because DoPaint dereferences it.
    CControlUI* sibling = nullptr;
    int paints = 0;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override
    {
        ++paints;
        // Sets the width only while it differs from 50, so later paints change nothing and cannot
        // cause another layout.
        if (sibling->GetFixedWidth() != 50) sibling->SetFixedWidth(50);
        return CControlUI::DoPaint(hDC, rcPaint);
    }
};

// Two controls share a 300-wide row at 150 each; the painter then fixes its sibling at 50, which
// leaves the painter 250.
TEST(Paint, ALayoutChangeDuringPaintWaitsForTheNextFrame)
{
    TestWindow w;
    HWND h = w.Open(300, 100);
    auto* row = new CHorizontalLayoutUI();
    auto* painter = new ResizingPainter();
    auto* sibling = new CControlUI();
    painter->sibling = sibling;
    row->Add(painter);
    row->Add(sibling);
    w.Layout()->Add(row);
    w.ShowWindow(true, false);
    std::string path = ScreenshotDir() + "/test_platform_ui_paint.png";
    // The checks below expect a paint to have run by the time the image is saved.
    ASSERT_TRUE(SaveWindowImage(h, path));
    // The frame in progress kept its layout; the change is pending.
    EXPECT_EQ(sibling->GetWidth(), 150);
    EXPECT_TRUE(w.GetPaintManager().IsUpdateNeeded());
    // The pending layout happens in a later frame: sibling 50, painter 250.
    ASSERT_TRUE(uitest::WaitFor([&] { return sibling->GetWidth() == 50; }));
    EXPECT_EQ(painter->GetWidth(), 250);
    int settled = painter->paints;
    QCoreApplication::processEvents();
    EXPECT_LE(painter->paints, settled + 1);  // no repaint loop
    DestroyWindow(h);
}

TEST(Hover, HidingTheHoveredControlSendsItsLeave)
{
    TestWindow w;
    HWND h = w.Open(300, 100);
    std::vector<std::string> log;
    // The row and the item log under their own tags into one shared log.
    auto* row = new uitest::Rec<CHorizontalLayoutUI>(&log, "row");
    auto* item = new uitest::Rec<CControlUI>(&log, "item");
    item->SetFixedWidth(100);
    row->Add(item);
    row->Add(new CControlUI());
    w.Layout()->Add(row);
    // (10, 10) lies in the 100-wide item, so the row is entered first, then the item.
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(log, (std::vector<std::string>{"row:enter", "item:enter"}));
    log.clear();
    // Hiding the hovered item sends its leave at once, and hover falls back to the row, which the
    // mouse is still over.
    item->SetVisible(false);
    EXPECT_EQ(log, std::vector<std::string>{"item:leave"});
    EXPECT_EQ(w.GetPaintManager().GetHover(), row);
    DestroyWindow(h);
}

}  // namespace

namespace {

// Sets the flag in its destructor, so the flag must outlive the control.
struct DeathFlag : CControlUI {
    bool* dead;
    explicit DeathFlag(bool* d) : dead(d) {}
    ~DeathFlag() override { *dead = true; }
};

TEST(Window, AWindowObjectCanBeCreatedAgainAfterItClosedItself)
{
    TestWindow w;
    HWND first = w.Open();
    w.ShowWindow(true, true);
    uitest::Key(w.Host(), Qt::Key_Escape);  // destroys the window inside its own handler
    ASSERT_FALSE(IsWindow(first));
    // Open is called twice on one object, and the second call must yield a new, different handle.
    HWND second = w.Open();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    bool dead = false;
    auto* c = new DeathFlag(&dead);
    w.Layout()->Add(c);
    SendMessageW(second, WM_USER, 0, 0);  // any message: cleanup runs after it
    // Removing c from the layout leads to its destruction later, so the test waits for the flag.
    w.Layout()->Remove(c);
    ASSERT_TRUE(uitest::WaitFor([&] { return dead; }));
    DestroyWindow(second);
}

}  // namespace

namespace {

// A dialog's owner: the window system keeps the dialog above it (a dialog
// transient for its owner); a window created with a parent is owned by it;
// no window owns itself, and owners never form a ring.
TEST(Window, AnOwnedWindowIsADialogTransientForItsOwner)
{
    TestWindow owner, dialog;
    HWND o = owner.Open(400, 300, L"owner");
    HWND d = dialog.Open(200, 100, L"dialog");
    ShowWindow(o, SW_SHOWNORMAL);
    // Placed at (40, 50) before it gains an owner, so the checks after can tell whether becoming a
    // dialog moved it.
    MoveWindow(d, 40, 50, 200, 100, TRUE);
    dialog.SetOwner(o);
    EXPECT_EQ(dialog.GetOwner(), o);
    EXPECT_EQ(dialog.Host()->windowType(), Qt::Dialog);
    ASSERT_NE(dialog.Host()->windowHandle(), nullptr);
    EXPECT_EQ(dialog.Host()->windowHandle()->transientParent(), owner.Host()->windowHandle());
    RECT rc{};
    GetWindowRect(d, &rc);
    EXPECT_EQ(rc.left, 40) << "becoming a dialog moved the window";
    EXPECT_EQ(rc.right - rc.left, 200);
    // Shown, it is still the owner's dialog.
    ShowWindow(d, SW_SHOWNORMAL);
    EXPECT_EQ(dialog.Host()->windowHandle()->transientParent(), owner.Host()->windowHandle());

    // Owned by its own dialog: the dialog is owned no more.
    owner.SetOwner(d);
    EXPECT_EQ(owner.GetOwner(), d);
    EXPECT_EQ(dialog.GetOwner(), nullptr) << "two windows own each other";
    dialog.SetOwner(o);
    EXPECT_EQ(dialog.GetOwner(), o);
    EXPECT_EQ(owner.GetOwner(), nullptr);
    // Owning itself acts as a clear: no owner and no transient parent.
    dialog.SetOwner(d);
    EXPECT_EQ(dialog.GetOwner(), nullptr);
    EXPECT_EQ(dialog.Host()->windowHandle()->transientParent(), nullptr);

    TestWindow created;
    // A parent given without WS_CHILD makes an owned top-level window, transient for o.
    HWND c = created.Create(o, L"created owned", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 80);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(created.GetOwner(), o);
    EXPECT_EQ(created.Host()->windowHandle()->transientParent(), owner.Host()->windowHandle());
    DestroyWindow(c);
    DestroyWindow(d);
    DestroyWindow(o);
}

// What a window manager writes when it brings a minimised window back:
// WM_STATE NormalState on the window.
void RestoreAsAWindowManagerWould(QWidget* widget)
{
    // Reaches the X server through Qt's own connection, so the property lands on the same window
    // that Qt manages.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const char* name = "WM_STATE";
    // Interns the atom by its 8-character name, creating it if missing; the reply is freed below
    // with free, as xcb requires.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 8, name), nullptr);
    // NormalState, then no icon window, written as two 32-bit values of type WM_STATE.
    const std::uint32_t state[2] = {1, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(widget->winId()), atom->atom, atom->atom, 32,
                        2, state);
    xcb_flush(c);
    std::free(atom);
}

// A window minimised once, brought back by the window manager and hidden
// (to the tray) is shown normal again, not minimised: Qt keeps the iconic
// start state on the X window after such a restore.
TEST(Window, AWindowRestoredByTheWindowManagerThenHiddenIsShownNormalAgain)
{
    uitest::App();
    // The states checked are X11 window properties, so other platforms skip the test.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "an X11 window's states";
    TestWindow w;
    HWND h = w.Open(320, 240, L"restored");
    ShowWindow(h, SW_SHOWNORMAL);
    ShowWindow(h, SW_MINIMIZE);
    // Minimising must first leave the iconic start state on the X window before the restore can be
    // simulated.
    ASSERT_TRUE(uitest::WaitFor([&] { return HasMinimisedStartState(w.Host()); }));
    RestoreAsAWindowManagerWould(w.Host());
    ASSERT_TRUE(uitest::WaitFor([&] { return !IsIconic(h); })) << "Qt did not take the window manager's restore";
    // Hiding and then showing normal again is the tray path, and the iconic start state must be
    // gone afterwards.
    ShowWindow(h, SW_HIDE);
    ShowWindow(h, SW_SHOWNORMAL);
    EXPECT_FALSE(HasMinimisedStartState(w.Host()));
    EXPECT_FALSE(IsIconic(h));
    DestroyWindow(h);
}

TEST(Window, ChildWindowsLiveInsideTheirParentAndGoWithIt)
{
    TestWindow parent;
    HWND p = parent.Open(400, 300);
    TestWindow child;
    // WS_CHILD puts the host widget inside the parent's instead of making a top-level window, at
    // 10, 20 with size 100 by 50.
    HWND c = child.Create(p, L"video", WS_CHILD | WS_VISIBLE, 0, 10, 20, 100, 50);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(child.Host()->parentWidget(), parent.Host());
    EXPECT_FALSE(child.Host()->isWindow());
    // Moved to 30, 40 and sized 120 by 60, its rectangle runs from 30, 40 to 150, 100.
    MoveWindow(c, 30, 40, 120, 60);
    RECT rc;
    ASSERT_TRUE(GetWindowRect(c, &rc));
    EXPECT_EQ(rc, MakeRect(30, 40, 150, 100));  // relative to the parent
    // Destroying the parent destroys the child too, and both get their final message.
    DestroyWindow(p);
    EXPECT_FALSE(IsWindow(c));
    EXPECT_TRUE(child.finalMessage);
    EXPECT_TRUE(parent.finalMessage);
}

}  // namespace

namespace {

// Counts the paints a widget gets, from before any of them happens.
class PaintCount : public QObject {
public:
    // The filter is installed in the constructor, so the counter must be created before the window
    // is first shown to see every paint.
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        // Returns false so each paint still reaches the widget.
        return false;
    }
};

TEST(Window, ChoresAfterTheFirstPaintRunOnceWhenItIsDone)
{
    TestWindow w;
    HWND h = w.Open(240, 120, L"first paint");
    ASSERT_NE(h, nullptr);
    PaintCount count(w.Host());
    int runs = 0, paintsAtRun = -1;
    // The 60-second limit keeps the timeout from firing first, so only the first paint can run the
    // chore; it records the paint count when it runs.
    RunAfterFirstPaint(h, [&] { ++runs, paintsAtRun = count.paints; }, 60000);
    // An event loop turn before the window is shown must not run it.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "ran before the window was shown";
    ShowWindow(h, SW_SHOWNORMAL);
    ASSERT_TRUE(uitest::WaitFor([&] { return runs == 1; }));
    EXPECT_GE(paintsAtRun, 1);
    // A forced repaint after the first paint must not run the chore again.
    w.Host()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    DestroyWindow(h);
}

TEST(Window, ChoresAfterTheFirstPaintStillRunWhenNoPaintComes)
{
    // Never shown: the latest time runs it, once.
    TestWindow w;
    HWND h = w.Open(240, 120, L"never painted");
    ASSERT_NE(h, nullptr);
    int runs = 0;
    // With a 30 ms limit and no show, only the timeout can run it.
    RunAfterFirstPaint(h, [&] { ++runs; }, 30);
    ASSERT_TRUE(uitest::WaitFor([&] { return runs == 1; }));
    DestroyWindow(h);
    // Destroying the window afterwards must not run it a second time.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    // A window already gone: at once.
    int late = 0;
    // h is already destroyed here, so the chore runs inside the call, with the default limit.
    RunAfterFirstPaint(h, [&] { ++late; });
    EXPECT_EQ(late, 1);
}

}  // namespace
