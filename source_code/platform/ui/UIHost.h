// Library internal: the Qt widget that hosts one top-level window and the
// record behind a window handle.
#pragma once

#include "platform/ui/UIDefs.h"
#include "platform/ui/UIDragDrop.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>
#include <string>

class CWindowWnd;
class CPaintManagerUI;
class QTimer;
class QEventLoop;
class QMimeData;
class UIHostWidget;

struct HWND__ {
    CWindowWnd* wnd = nullptr;
    UIHostWidget* widget = nullptr;
    CPaintManagerUI* pm = nullptr;
    std::wstring title;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    QEventLoop* modalLoop = nullptr;
    UINT modalResult = 0;
    IDropTargetUI* dropTarget = nullptr;
};

namespace uihost {
// Registry of live windows (safe from any thread).
void Register(HWND h);
void Unregister(HWND h);
bool IsLive(HWND h);
// Live child windows (WS_CHILD) of a window.
std::vector<HWND> ChildWindows(HWND h);
// Runs the window's handler (UI thread; 0 when the window is gone).
LRESULT Deliver(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// Modifiers of the last input event (Qt::KeyboardModifiers as int).
int LastModifiers();
void SetLastModifiers(int mods);
// Qt key (with keypad flag) to a virtual-key code; 0 when unmapped.
int QtKeyToVk(int key, bool keypad);
// The MK_ flags of a mouse event's buttons and modifiers.
WPARAM MouseKeyState(const QMouseEvent* e);
// The desktop handle.
HWND DesktopHandle();
// Local files and text of a drag.
DropData ReadDropData(const QMimeData* mime);
// True while a drag this program started runs (its loop has not ended).
bool DragRunning();
// The message box of MessageBoxW over a plain Qt window of the library (a
// dialog), centred over it.
int MessageBoxOver(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT type);
}  // namespace uihost

class UIHostWidget : public QWidget {
public:
    UIHostWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);
    ~UIHostWidget() override;

    HWND Handle() const { return m_hwnd; }
    void Detach() { m_hwnd = nullptr; }
    void StartTimer(UINT_PTR id, UINT ms);
    bool StopTimer(UINT_PTR id);
    // Sends WM_SIZE when the size or state changed since the last report.
    void ReportSize(bool force = false);
    void SetCursorShape(int shape);
    // A menu's widget: a pop-up, see MakeMenuWindow (where the window system
    // cannot show it as one, it stays a tool window and IsMenu is false).
    void MakeMenu();
    bool IsMenu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam);
    // Asks the window where a press lands; true when the press was taken
    // by a move, a resize or the caption.
    bool HandleNonClientPress(QMouseEvent* e, bool doubleClick);
    // A press or a double click: the left button's may move or size the
    // window at its frame; a right double click is sent as a second press.
    void SendPress(QMouseEvent* e, bool doubleClick, QPoint local);
    // A menu's mouse input, which comes to the menu on top: true when it
    // was handed to another menu or closed the menus.
    bool RouteMenuPress(QMouseEvent* e, bool doubleClick);
    bool RouteMenuRelease(QMouseEvent* e);
    bool RouteMenuMove(QMouseEvent* e);
    bool RouteMenuWheel(QWheelEvent* e);
    void MenuShownOrHidden(bool shown);

    HWND m_hwnd;
    std::map<UINT_PTR, QTimer*> m_timers;
    int m_lastSizeKind = -1;
    int m_lastW = -1;
    int m_lastH = -1;
    bool m_mouseInside = false;
    bool m_menu = false;
};
