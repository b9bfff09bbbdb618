// Window base class: DPI index and skin table, key rules (only control codes
// reach OnKey from typed characters), close and Esc rules, size and state
// reports, caption hit test, tray routing; drop target and drag source.
#include "ToolkitHarness.h"

#include "results/TaskIds.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UITray.h"
#include "ui/base/DropHelper.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// One OnKey call as RecWindow records it; the equality operator lets EXPECT_EQ compare a whole
// recorded vector against an expected sequence.
struct KeyRec {
    int key;
    bool ctrl, shift, alt;
    bool operator==(const KeyRec& o) const { return key == o.key && ctrl == o.ctrl && shift == o.shift && alt == o.alt; }
};

// Window whose overridden hooks only record what reached them or return a value the test set, so
// tests can drive real window messages and then inspect the logs; the two drag hooks either defer
// to the base class or answer with dragAnswer.
class RecWindow : public WindowBaseUI {
public:
    // Every OnKey call in arrival order.
    std::vector<KeyRec> keys;
    // Text log of the state, size, tray and Enter hooks; a resize to 640 by 480 is logged as "size
    // 640x480".
    std::vector<std::string> events;
    // Value OnEscape returns; the Esc test sets it to true for the case where the window handles
    // Esc itself.
    bool escapeAnswer = false;
    // Value OnCloseQuery returns; the close tests expect true to keep the window and false to let
    // it be destroyed.
    bool closeAnswer = false;
    // Lets a test tell that Esc or WM_CLOSE asked exactly once.
    int closeQueries = 0;
    // Control handed to the latest OnDragEnter or OnDragOver, which shows which control lay under
    // the drag point.
    CControlUI* lastDragHit = nullptr;
    // Stays empty until a drop carrying a file list reaches OnDropFiles.
    std::vector<std::wstring> dropped;
    DWORD dragAnswer = DROPEFFECT_NONE;
    // When true the drag hooks return the base class result, which the drop test expects to be
    // DROPEFFECT_NONE; when false they return dragAnswer.
    bool useDefaultDragHooks = true;

    void OnKey(int key, bool ctrl, bool shift, bool alt) override { keys.push_back({key, ctrl, shift, alt}); }
    bool OnEscape() override { return escapeAnswer; }
    bool OnCloseQuery() override
    {
        ++closeQueries;
        return closeAnswer;
    }
    void OnRestored() override { events.push_back("restored"); }
    void OnMaximized() override { events.push_back("maximized"); }
    void OnMinimized() override { events.push_back("minimized"); }
    void OnSizeChanged(int w, int h) override { events.push_back("size " + std::to_string(w) + "x" + std::to_string(h)); }
    void OnTrayLButtonUp() override { events.push_back("tray left"); }
    void OnTrayRButtonUp() override { events.push_back("tray right"); }
    void OnTrayMouseMove() override { events.push_back("tray move"); }
    void OnEnter() override { events.push_back("enter"); }
    DWORD OnDragEnter(CControlUI* hit, const DropData& data) override
    {
        lastDragHit = hit;
        return useDefaultDragHooks ? WindowBaseUI::OnDragEnter(hit, data) : dragAnswer;
    }
    DWORD OnDragOver(CControlUI* hit) override
    {
        lastDragHit = hit;
        return useDefaultDragHooks ? WindowBaseUI::OnDragOver(hit) : dragAnswer;
    }
    void OnDropFiles(const DropData& data) override { dropped = data.files; }
};

// Sends synchronously with lParam 0, so the window procedure has handled each message before the
// next call; no repeat count or scan code is passed.
void key(HWND h, UINT msg, WPARAM code) { SendMessageW(h, msg, code, 0); }

}  // namespace

// Each DPI pair is checked four ways: the pure index function, the index read back after
// overriding the screen DPI, the skin name for that index, and the skin a freshly built window
// picks. The table expects 72, 96 and 120 to share index 1, a mixed 96x144 pair to give 1 like
// 96x96, and values above 312 to fall back: 336 stays at 9 while 360 and 384 give 8.
TEST(E1DpiScale, IndexAndSkinFileFollowTheTable)
{
    struct Case {
        int x, y, index;
        const wchar_t* skin;
    };
    const Case cases[] = {
        {96, 96, 1, L"commonui_1.25.xml"},  {120, 120, 1, L"commonui_1.25.xml"},
        {96, 144, 1, L"commonui_1.25.xml"}, {144, 144, 2, L"commonui_1.5.xml"},
        {168, 168, 3, L"commonui_1.75.xml"}, {192, 192, 4, L"commonui_2.0.xml"},
        {216, 216, 5, L"commonui_2.25.xml"}, {240, 240, 6, L"commonui_2.5.xml"},
        {264, 264, 7, L"commonui_2.75.xml"}, {288, 288, 8, L"commonui_3.0.xml"},
        {312, 312, 9, L"commonui_3.5.xml"}, {336, 336, 9, L"commonui_3.5.xml"},
        {360, 360, 8, L"commonui_3.0.xml"}, {384, 384, 8, L"commonui_3.0.xml"},
        {72, 72, 1, L"commonui_1.25.xml"},
    };
    qmtest::app();
    for (const Case& c : cases) {
        EXPECT_EQ(dpiScaleIndexFor(c.x, c.y), c.index) << c.x << "x" << c.y;
        // The override makes getDpiScaleIndex and the window built below see this case's DPI.
        SetScreenDpiOverride(c.x, c.y);
        EXPECT_EQ(getDpiScaleIndex(), c.index) << c.x << "x" << c.y;
        EXPECT_STREQ(skinFileForDpiIndex(c.index), c.skin);
        // Built after the override, so its skin file must equal the row's skin.
        WindowBaseUI w;
        EXPECT_EQ(std::wstring(w.GetSkinFile()), std::wstring(c.skin));
    }
    // Sets the override to 0,0 rather than leaving the last case's 72x72 in place for later tests
    // in the process.
    SetScreenDpiOverride(0, 0);
}

// Drives raw key messages through the window procedure and checks the exact OnKey sequence,
// including which messages must produce nothing.
TEST(E1WindowBase, KeyRulesDispatchOnlyControlCodesFromCharacters)
{
    E1Host<RecWindow> host;
    HWND h = host.hwnd();
    RecWindow* w = host.window;

    // Ctrl+C arrives once, from the character, as 'C' with ctrl.
    key(h, WM_KEYDOWN, VK_CONTROL);
    // This key-down alone records nothing; only the character 3 below yields the 'C' record with
    // ctrl.
    key(h, WM_KEYDOWN, 'C');
    key(h, WM_CHAR, 3);
    // Ctrl still held, no new key-down: the next letter is its control code.
    key(h, WM_KEYDOWN, 'V');
    // Recorded as 22 with no modifier flags: the raw control code, not 'V' with ctrl.
    key(h, WM_CHAR, 22);
    key(h, WM_KEYUP, VK_CONTROL);
    // Printable characters never reach the rules ('.' 46, 'n' 110, 't'
    // 116, and a character whose low byte is 46).
    for (WPARAM ch : {WPARAM('.'), WPARAM('n'), WPARAM('q'), WPARAM('t'), WPARAM(0x012E)}) key(h, WM_CHAR, ch);
    // Shift+Delete, F5, keypad decimal.
    key(h, WM_KEYDOWN, VK_SHIFT);
    key(h, WM_KEYDOWN, VK_DELETE);
    key(h, WM_KEYUP, VK_SHIFT);
    // 116 is VK_F5; 115 below is VK_F4.
    key(h, WM_KEYDOWN, 116);
    key(h, WM_KEYDOWN, VK_DECIMAL);
    // Alt+F4 and Alt+Left; Alt with another key gives key 0.
    key(h, WM_SYSKEYDOWN, VK_MENU);
    key(h, WM_SYSKEYDOWN, 115);
    key(h, WM_SYSKEYDOWN, VK_LEFT);
    // Under Alt this key comes out as the key-0 record, with no modifier flags at all.
    key(h, WM_SYSKEYDOWN, 0xBA);
    key(h, WM_SYSKEYUP, VK_MENU);
    // Backspace typed is a control code.
    key(h, WM_CHAR, 8);

    // Nine records: neither the 'C' nor the 'V' key-down nor any printable character appears,
    // Shift sets only the shift flag on Delete, F5 and keypad decimal carry no flags, and Alt sets
    // alt on F4 and Left but not on the key-0 record.
    const std::vector<KeyRec> expected = {
        {'C', true, false, false}, {22, false, false, false}, {VK_DELETE, false, true, false},
        {116, false, false, false}, {VK_DECIMAL, false, false, false}, {115, false, false, true},
        {VK_LEFT, false, false, true}, {0, false, false, false}, {8, false, false, false},
    };
    EXPECT_EQ(w->keys, expected);
}

// Keys sent straight to the focused native editor of a CEditUI go into its text and never reach
// OnKey, even Delete, which reaches OnKey as a plain key-down when sent to the window.
TEST(E1WindowBase, TypingIntoAFocusedEditReachesNoKeyRule)
{
    E1Host<RecWindow> host;
    auto* edit = new CEditUI();
    edit->SetFixedHeight(30);
    host.add(edit);
    host.pm().SetFocus(edit);
    // Lets the focus change take effect before IsEditing is checked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(edit->IsEditing());
    QWidget* focus = e1FocusedWidget();
    ASSERT_NE(focus, nullptr);
    for (QChar c : QString(".nqt")) {
        // Key 0 with text only: the event carries just the character.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(focus, &press);
    }
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(focus, &del);
    QCoreApplication::processEvents();
    // The four characters land in the edit, and Delete leaves them unchanged.
    EXPECT_EQ(std::wstring(edit->GetText()), L".nqt");
    EXPECT_TRUE(host.window->keys.empty());
}

TEST(E1WindowBase, EscapeAndCloseRules)
{
    {
        // Esc handled: the window stays, and a later close is not lost.
        E1Host<RecWindow> host;
        host.window->escapeAnswer = true;
        // With OnEscape returning true, neither this key-down nor the character 27 that follows
        // may close the window.
        key(host.hwnd(), WM_KEYDOWN, VK_ESCAPE);
        key(host.hwnd(), WM_CHAR, 27);
        QCoreApplication::processEvents();
        ASSERT_TRUE(IsWindow(host.hwnd()));
        host.window->closeAnswer = true;
        SendMessageW(host.hwnd(), WM_CLOSE, 0, 0);
        // A single query, from WM_CLOSE, so handling Esc ran no close query of its own.
        EXPECT_EQ(host.window->closeQueries, 1);
        EXPECT_TRUE(IsWindow(host.hwnd()));
    }
    {
        // Esc not handled: the library closes; the close query decides.
        E1Host<RecWindow> host;
        host.window->closeAnswer = true;
        // Only the key-down is sent; with OnEscape false it alone leads to the one close query,
        // which keeps the window because closeAnswer is true.
        key(host.hwnd(), WM_KEYDOWN, VK_ESCAPE);
        QCoreApplication::processEvents();
        EXPECT_EQ(host.window->closeQueries, 1);
        EXPECT_TRUE(IsWindow(host.hwnd()));
        host.window->closeAnswer = false;
        SendMessageW(host.hwnd(), WM_CLOSE, 0, 0);
        // With closeAnswer false the window must be gone within waitFor's polling.
        EXPECT_TRUE(qmtest::waitFor([&] { return !IsWindow(host.hwnd()); }));
    }
}

// Uses a bare RecWindow rather than the host, so the size report made at creation can be checked
// before anything else runs.
TEST(E1WindowBase, SizeAndStateReports)
{
    qmtest::app();
    auto* w = new RecWindow();
    w->create(L"e1-sizes", true, nullptr);
    // The size report made at creation reaches neither hook.
    EXPECT_TRUE(w->events.empty());
    ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
    // The move must log exactly this size.
    MoveWindow(w->GetHWND(), 10, 10, 640, 480, TRUE);
    ASSERT_TRUE(qmtest::waitFor([&] {
        return std::find(w->events.begin(), w->events.end(), "size 640x480") != w->events.end();
    }));
    // Cleared so that only events from maximizing are checked next.
    w->events.clear();
    ShowWindow(w->GetHWND(), SW_SHOWMAXIMIZED);
    ASSERT_TRUE(qmtest::waitFor([&] { return w->maximized; }));
    // rfind from position 0 tests the prefix: maximizing may log no "size" entry, only the state
    // hook.
    for (const std::string& e : w->events) EXPECT_EQ(e.rfind("size", 0), std::string::npos) << e;
    EXPECT_NE(std::find(w->events.begin(), w->events.end(), "maximized"), w->events.end());
    ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
    ASSERT_TRUE(qmtest::waitFor([&] { return !w->maximized; }));
    EXPECT_NE(std::find(w->events.begin(), w->events.end(), "restored"), w->events.end());
    // The native window is destroyed and its messages drained before the object is deleted.
    DestroyWindow(w->GetHWND());
    QCoreApplication::processEvents();
    delete w;
}

// Resizable gives a black root with no border, inset -1 on each side and a 5-pixel size box; fixed
// gives a white root with a 1-pixel border, inset 1 and no size box.
TEST(E1WindowBase, CreateStylesTheRootAndSetsTheSizeBox)
{
    qmtest::app();
    struct Case {
        const wchar_t* title;
        bool resizable;
        DWORD bk;
        int border;
        long inset;
        long sizeBox;
    };
    const Case cases[] = {
        {L"视频播放器", true, 0xFF000000, 0, -1, 5},
        {L"设置", false, 0xFFFFFFFF, 1, 1, 0},
    };
    for (const Case& c : cases) {
        RecWindow w;
        w.create(c.title, c.resizable, nullptr);
        EXPECT_FALSE(IsWindowVisible(w.GetHWND()));  // created hidden
        // The root is looked up by the name "layout".
        auto* root = dynamic_cast<CContainerUI*>(w.GetPaintManager().FindControl(L"layout"));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetBkColor(), c.bk);
        EXPECT_EQ(root->GetBorderSize(), c.border);
        EXPECT_EQ(root->GetInset(), MakeRect(c.inset, c.inset, c.inset, c.inset));
        // Only the left edge of the size box is checked.
        EXPECT_EQ(w.GetPaintManager().GetSizeBox().left, c.sizeBox);
        EXPECT_EQ(w.resizable, c.resizable);
        EXPECT_EQ(std::wstring(w.GetWindowClassName()), L"CommonUI");
        DestroyWindow(w.GetHWND());
        QCoreApplication::processEvents();
    }
}

// A caption double-click on a window created non-resizable must not maximize it, neither natively
// nor in its maximized flag.
TEST(E1WindowBase, NotResizableSwallowsCaptionDoubleClick)
{
    qmtest::app();
    RecWindow w;
    w.create(L"e1-fixed", false, nullptr);
    ShowWindow(w.GetHWND(), SW_SHOWNORMAL);
    SendMessageW(w.GetHWND(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsZoomed(w.GetHWND()));
    EXPECT_FALSE(w.maximized);
    DestroyWindow(w.GetHWND());
    QCoreApplication::processEvents();
}

TEST(E1WindowBase, CaptionHitTestFollowsCaptionAndNonCaptionControls)
{
    E1Host<RecWindow> host(400, 300);
    // A 60-high bar across the top holds a filler control and then a 50-wide button; body fills
    // the rest.
    auto* bar = new CHorizontalLayoutUI();
    bar->SetFixedHeight(60);
    auto* button = new CButtonUI();
    button->SetFixedWidth(50);
    bar->Add(new CControlUI());
    bar->Add(button);
    auto* body = new CControlUI();
    host.root->Add(bar);
    host.root->Add(body);
    host.layout();
    // WM_NCHITTEST takes screen coordinates in lParam, so each client point is converted first.
    auto hitAt = [&](POINT client) {
        POINT screen = client;
        ClientToScreen(host.hwnd(), &screen);
        return SendMessageW(host.hwnd(), WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    };
    // (100,30) lies on the filler inside the bar, (200,200) in the body below it.
    POINT onBar = MakePoint(100, 30);
    POINT onButton = host.center(button);
    POINT onBody = MakePoint(200, 200);
    // No caption control: the root drags everywhere but in non-caption ones.
    host.window->nonCaptionControls.insert(button);
    EXPECT_EQ(hitAt(onBar), HTCAPTION);
    EXPECT_EQ(hitAt(onBody), HTCAPTION);
    EXPECT_NE(hitAt(onButton), HTCAPTION);
    // With a caption control only it drags.
    host.window->captionControl = bar;
    // Once captionControl is set, only the bar still gives HTCAPTION; the button stays excluded as
    // a non-caption control.
    EXPECT_EQ(hitAt(onBar), HTCAPTION);
    EXPECT_NE(hitAt(onBody), HTCAPTION);
    EXPECT_NE(hitAt(onButton), HTCAPTION);
    // The 5-px margins never drag.
    EXPECT_NE(hitAt(MakePoint(2, 30)), HTCAPTION);
}

// Each tray message carries the mouse message in lParam; button-down has no hook and must log
// nothing, and Enter through ResponseDefaultKeyEvent logs "enter".
TEST(E1WindowBase, TrayMessagesAndEnterReachTheirHooks)
{
    E1Host<RecWindow> host;
    RecWindow* w = host.window;
    w->events.clear();
    SendMessageW(host.hwnd(), TRAY_ICON_MESSAGE, 0, WM_LBUTTONUP);
    SendMessageW(host.hwnd(), TRAY_ICON_MESSAGE, 0, WM_RBUTTONUP);
    SendMessageW(host.hwnd(), TRAY_ICON_MESSAGE, 0, WM_MOUSEMOVE);
    SendMessageW(host.hwnd(), TRAY_ICON_MESSAGE, 0, WM_LBUTTONDOWN);
    w->ResponseDefaultKeyEvent(VK_RETURN);
    EXPECT_EQ(w->events, (std::vector<std::string>{"tray left", "tray right", "tray move", "enter"}));
    // Without a tray on the desktop the icon cannot be added.
    EXPECT_EQ(w->setTrayIcon(101, std::wstring(200, L'x'), true), IsTrayAvailable());
    // Removes the icon so it does not outlast the test.
    w->setTrayIcon(101, L"", false);
}

TEST(E1WindowBase, ActivateRunningInstanceFindsOnlyExactTitles)
{
    // Hidden window with this title: a prefix of the title must not match, the exact title must,
    // and finding it shows the window.
    E1Host<RecWindow> host(300, 200, 96, L"e1-instance-title");
    ShowWindow(host.hwnd(), SW_HIDE);
    EXPECT_FALSE(activateRunningInstance(L"e1-instance"));
    EXPECT_TRUE(activateRunningInstance(L"e1-instance-title"));
    EXPECT_TRUE(IsWindowVisible(host.hwnd()));
}

TEST(E1DropTarget, HooksSeeTheControlUnderTheCursor)
{
    E1Host<RecWindow> host(400, 300);
    auto* left = new CControlUI();
    auto* right = new CControlUI();
    auto* row = new CHorizontalLayoutUI();
    row->Add(left);
    row->Add(right);
    host.add(row);
    RecWindow* w = host.window;
    DropData files;
    files.hasFileList = true;
    files.files = {L"/tmp/a.txt"};

    // Default hooks: no drop anywhere.
    EXPECT_EQ(w->dropHelper->DragEnter(files, MakePoint(300, 100)), DROPEFFECT_NONE);
    EXPECT_EQ(w->dropHelper->DragOver(MakePoint(300, 100)), DROPEFFECT_NONE);

    w->useDefaultDragHooks = false;
    w->dragAnswer = DROPEFFECT_COPY;
    // The same points hit the same controls with the window at (0,0) and at (137,59), so the
    // helper takes points relative to the window, not the screen: in the 400-wide row (300,100) is
    // right and (50,100) is left.
    for (POINT at : {MakePoint(0, 0), MakePoint(137, 59)}) {
        MoveWindow(host.hwnd(), at.x, at.y, 400, 300, TRUE);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->dropHelper->DragEnter(files, MakePoint(300, 100)), DROPEFFECT_COPY);
        EXPECT_EQ(w->lastDragHit, right);
        w->dropHelper->DragOver(MakePoint(50, 100));
        EXPECT_EQ(w->lastDragHit, left);
    }
    // A drop without a file list calls nothing; with one, the paths arrive.
    DropData textOnly;
    textOnly.text = L"[]";
    // Text-only data without a file list must not call OnDropFiles.
    w->dropHelper->Drop(textOnly, MakePoint(50, 100));
    EXPECT_TRUE(w->dropped.empty());
    w->dropHelper->Drop(files, MakePoint(50, 100));
    EXPECT_EQ(w->dropped, files.files);
    // Registering and then revoking leaves the helper unregistered.
    EXPECT_TRUE(w->dropHelper->registerDragDrop());
    w->dropHelper->revokeDragDrop();
    EXPECT_FALSE(w->dropHelper->isRegistered());
}

TEST(E1DragSource, ContinueDropOrCancelAndADirectSaveOfTheName)
{
    // A true first argument cancels even with the left button down; otherwise a held button
    // continues and a released one drops.
    EXPECT_EQ(CommonDragableData::queryContinueDrag(true, MK_LBUTTON), DragContinue::Cancel);
    EXPECT_EQ(CommonDragableData::queryContinueDrag(false, MK_LBUTTON), DragContinue::Continue);
    EXPECT_EQ(CommonDragableData::queryContinueDrag(false, 0), DragContinue::Drop);
    // Static so the runner lambda can write them without capturing anything.
    static HWND seen = nullptr;
    static DragSourceData offered;
    // Replaces the drag loop with one that records the window and the offered data and reports no
    // drop.
    SetDragRunner([](HWND h, const DragSourceData& data, DWORD) -> DWORD {
        seen = h;
        offered = data;
        return DROPEFFECT_NONE;
    });
    E1Host<> host;
    int owner = 0;
    auto onFolder = [](const std::wstring&, void*) { return true; };
    // doDragDrop passes on the runner's DROPEFFECT_NONE.
    EXPECT_EQ(CommonDragableData::doDragDrop(host.hwnd(), L"照片 1.jpg", onFolder, &owner), DROPEFFECT_NONE);
    EXPECT_EQ(seen, host.hwnd());
    // No files travel: the name for the target and where its folder goes.
    EXPECT_TRUE(offered.files.empty());
    EXPECT_TRUE(offered.text.empty());
    EXPECT_EQ(offered.saveName, L"照片 1.jpg");
    // Unary plus turns the capture-free lambda into a function pointer to compare with the stored
    // callback.
    EXPECT_EQ(offered.onSaveFolder, +onFolder);
    EXPECT_EQ(offered.saveOwner, &owner);
    // Clears the runner for later tests.
    SetDragRunner(nullptr);
}
