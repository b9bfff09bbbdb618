// Drops onto a registered window, the drag-out seam, control Init and the
// tray's refusals.
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// Logs each callback name in order in calls and keeps the latest data and point. DragEnter and
// DragOver return answer, which the test changes between events to make the host accept or refuse.
struct RecordingTarget : IDropTargetUI {
    DWORD answer = DROPEFFECT_COPY;
    std::vector<std::string> calls;
    DropData lastData;
    POINT lastPoint;
    DWORD DragEnter(const DropData& data, POINT client) override
    {
        calls.push_back("enter");
        lastData = data;
        lastPoint = client;
        return answer;
    }
    DWORD DragOver(POINT client) override
    {
        calls.push_back("over");
        lastPoint = client;
        return answer;
    }
    void DragLeave() override { calls.push_back("leave"); }
    void Drop(const DropData& data, POINT client) override
    {
        calls.push_back("drop");
        lastData = data;
        lastPoint = client;
    }
};

TEST(DragDrop, RegisteredWindowHearsDragsInClientCoordinates)
{
    uitest::TestWindow w;
    HWND h = w.Open(300, 200);
    // Moving the window to 137,91 makes screen and client coordinates differ, so the checks that
    // lastPoint equals the event's own 40,50 fail if the host translated points to the screen.
    MoveWindow(h, 137, 91, 300, 200);
    RecordingTarget target;
    QMimeData mime;
    // Two local paths, a web address and a file URL on another host; only the first two are
    // expected in the file list.
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/a/照片.jpg")), QUrl::fromLocalFile(QStringLiteral("/home/a/dir")),
                  QUrl(QStringLiteral("https://example.invalid/x")), QUrl(QStringLiteral("file://otherhost/etc/passwd"))});
    // Not registered: refused, nothing called.
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Sent before RegisterDragDrop, the event is not accepted and the target is not called, since
    // calls later holds only enter, over and drop.
    QCoreApplication::sendEvent(w.Host(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    ASSERT_TRUE(RegisterDragDrop(h, &target));
    QDragEnterEvent enter(QPoint(40, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.Host(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    ASSERT_TRUE(target.lastData.hasFileList);
    // Only files of this computer are a file list.
    EXPECT_EQ(target.lastData.files, (std::vector<std::wstring>{L"/home/a/照片.jpg", L"/home/a/dir"}));
    EXPECT_EQ(target.lastPoint.x, 40);
    EXPECT_EQ(target.lastPoint.y, 50);
    // With DROPEFFECT_NONE the move event goes unaccepted, yet the following drop still reaches
    // the target and is recorded.
    target.answer = DROPEFFECT_NONE;
    QDragMoveEvent over(QPoint(60, 70), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.Host(), &over);
    EXPECT_FALSE(over.isAccepted());
    QDropEvent drop(QPointF(61, 71), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.Host(), &drop);
    // No "leave" comes between over and drop, so a drop ends the drag without a DragLeave.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(target.lastPoint.x, 61);
    // Text alone is no file list.
    QMimeData text;
    text.setText(QStringLiteral("[{\"id\":1}]"));
    // Back to DROPEFFECT_COPY for the text drag; the text drop replaces lastData, with hasFileList
    // false and the text carried as a wide string.
    target.answer = DROPEFFECT_COPY;
    QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.Host(), &textEnter);
    QDropEvent textDrop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.Host(), &textDrop);
    EXPECT_FALSE(target.lastData.hasFileList);
    EXPECT_EQ(target.lastData.text, L"[{\"id\":1}]");
    // The first revoke succeeds; the second fails because the window no longer has a target.
    EXPECT_TRUE(RevokeDragDrop(h));
    EXPECT_FALSE(RevokeDragDrop(h));
    DestroyWindow(h);
}

// Written by StubRunner so the test can check what DoDragDrop passed to the runner.
DWORD g_seenAllowed = 0;
std::wstring g_seenName;
DWORD StubRunner(HWND, const DragSourceData& data, DWORD allowed)
{
    g_seenAllowed = allowed;
    g_seenName = data.saveName;
    // DoDragDrop returns this value unchanged, as the check on its result shows.
    return DROPEFFECT_NONE;  // as if Esc cancelled it
}

TEST(DragDrop, DragOutGoesThroughTheReplaceableRunner)
{
    uitest::TestWindow w;
    HWND h = w.Open();
    SetDragRunner(&StubRunner);
    DragSourceData data;
    data.saveName = L"a b.txt";
    EXPECT_EQ(DoDragDrop(h, data, DROPEFFECT_COPY | DROPEFFECT_MOVE), DROPEFFECT_NONE);
    EXPECT_EQ(g_seenAllowed, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_EQ(g_seenName, L"a b.txt");
    // Clears the stub so that later tests in the same process do not reach it.
    SetDragRunner(nullptr);
    DestroyWindow(h);
}

// Counts Init calls through a pointer to a counter owned by the test.
struct InitCounter : CControlUI {
    int* count;
    explicit InitCounter(int* c) : count(c) {}
    void Init() override { ++*count; }
};

TEST(Tree, InitRunsOnceWhenAControlJoinsAManagedTree)
{
    uitest::TestWindow w;
    HWND h = w.Open();
    int inits = 0;
    auto* loose = new CHorizontalLayoutUI();
    auto* c = new InitCounter(&inits);
    // The layout has no manager yet, so adding the control here does not run Init.
    loose->Add(c);
    EXPECT_EQ(inits, 0);  // no manager yet
    w.Layout()->Add(loose);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(c->GetManager(), &w.GetPaintManager());
    // Moving it to another container of the tree does not run it again.
    auto* other = new CVerticalLayoutUI();
    w.Layout()->Add(other);
    // Adding c to another container takes it out of loose (count 0) and makes other its parent,
    // without a second Init.
    other->Add(c);
    EXPECT_EQ(loose->GetCount(), 0);
    EXPECT_EQ(c->GetParent(), other);
    EXPECT_EQ(inits, 1);
    DestroyWindow(h);
}

TEST(Tray, AnIconAddedWithoutATrayIsKeptForATrayThatAppearsLater)
{
    uitest::TestWindow w;
    HWND h = w.Open();
    NOTIFYICONDATAW d;
    d.hWnd = h;
    d.uID = 7;
    d.uFlags = NIF_ICON | NIF_TIP;
    d.hIcon = LoadIconImage(101, 16, 16);
    // The answer tells whether a tray holds the icon now; the icon is kept
    // either way (offscreen there is none).
    EXPECT_EQ(Shell_NotifyIconW(NIM_ADD, &d) != FALSE, IsTrayAvailable());
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d));  // already there
    // MODIFY and the first DELETE succeed even offscreen because the icon is kept without a tray;
    // the second DELETE fails once it is gone.
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &d));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &d));
    DestroyIcon(d.hIcon);
    DestroyWindow(h);
}

TEST(Tray, RefusesUnknownIconsAndWindows)
{
    uitest::App();
    NOTIFYICONDATAW d;
    d.hWnd = nullptr;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d));  // no window
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &d));
    // A null data pointer is refused.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, nullptr));
    // Icon 101 loads at the small-icon size from the system metrics; the unknown id 99999 gives
    // nullptr.
    HICON icon = LoadIconImage(101, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    EXPECT_NE(icon, nullptr);
    DestroyIcon(icon);
    EXPECT_EQ(LoadIconImage(99999, 16, 16), nullptr);
}

}  // namespace

namespace {

TEST(Clipboard, TextAndFileListsWithTheirCutFlag)
{
    uitest::App();
    ASSERT_TRUE(SetClipboardText(L"[{\"name\":\"报告.docx\"}]"));
    std::wstring text;
    ASSERT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, L"[{\"name\":\"报告.docx\"}]");
    ClipboardFiles files;
    // While text is on the clipboard, reading a file list fails.
    EXPECT_FALSE(GetClipboardFiles(files));  // text is no file list

    ClipboardFiles cut;
    cut.paths = {L"/home/u/a b.txt", L"/home/u/目录"};
    cut.cut = true;
    // The cut flag is stored with the paths and read back: true, then false after setting the same
    // paths again.
    ASSERT_TRUE(SetClipboardFiles(cut));
    ASSERT_TRUE(GetClipboardFiles(files));
    EXPECT_EQ(files.paths, cut.paths);
    EXPECT_TRUE(files.cut);
    cut.cut = false;
    ASSERT_TRUE(SetClipboardFiles(cut));
    ASSERT_TRUE(GetClipboardFiles(files));
    EXPECT_FALSE(files.cut);
    // An empty path list is refused, and after EmptyClipboard no file list can be read.
    EXPECT_FALSE(SetClipboardFiles(ClipboardFiles()));
    EmptyClipboard();
    EXPECT_FALSE(GetClipboardFiles(files));
}

}  // namespace
