// WindowBaseUI: the base of every top-level window. It gives each window the
// same class name, skin folder and DPI-chosen skin file, a caption drag rule
// driven by controls, a few keyboard rules and hook operations that
// subclasses override instead of handling raw window messages.
//
// Also here: the DPI scale index that selects the skin file and every size
// table of the UI, the hidden window used to measure texts, and the
// activation of an already running window found by its title.
#pragma once

#include "platform/ui/UIControls.h"
#include "platform/ui/UIDragDrop.h"
#include "platform/ui/UIWindow.h"

#include <set>
#include <string>

class CContainerUI;
class DropHelper;

// The DPI scale index 1..9 for a horizontal and vertical resolution
// (96 and 120 dpi -> 1, 144 -> 2, 192 -> 4, 312/336 -> 9, 360 and above -> 8).
int dpiScaleIndexFor(int dpiX, int dpiY);
// The index for the screen, computed afresh on every call.
int getDpiScaleIndex();
// Skin file for an index 1..9 ("commonui_1.25.xml" .. "commonui_3.5.xml");
// an index outside 1..9 is clamped.
const wchar_t* skinFileForDpiIndex(int index);
// One entry of a nine-row size table, by the current index.
template <class T, std::size_t N>
inline const T& dpiValue(const T (&table)[N])
{
    static_assert(N == 9, "size tables have one row per index 1..9");
    int i = getDpiScaleIndex();
    if (i < 1) i = 1;
    if (i > 9) i = 9;
    return table[i - 1];
}
template <class T, std::size_t N>
inline const T& dpiValueAt(const T (&table)[N], int index)
{
    static_assert(N == 9, "size tables have one row per index 1..9");
    if (index < 1) index = 1;
    if (index > 9) index = 9;
    return table[index - 1];
}

class WindowBaseUI;

// The tray icon's callback message. It shares its number with a task id but
// goes to the window that owns the icon.
constexpr int TRAY_ICON_MESSAGE = 6024;
// The hidden window on which labels are measured before they are shown.
WindowBaseUI* getTextMeasureWindow();
// Brings a window of this process whose title is exactly title to the front
// (shown normally); false when there is none. Windows of other processes are
// never looked up by title: the single-instance rule of the shell talks to
// the running instance over its private local socket instead.
bool activateRunningInstance(const std::wstring& title);

class WindowBaseUI : public WindowImplBase {
public:
    WindowBaseUI();
    ~WindowBaseUI() override;

    // Members (subclasses read and write them directly).
    DropHelper* dropHelper = nullptr;
    bool resizable = true;
    bool maximized = false;
    std::set<CControlUI*> nonCaptionControls;
    CControlUI* captionControl = nullptr;
    bool skipFirstRestore = true;
    bool escapeHandled = false;
    bool skipFirstSize = true;
    bool ctrlDown = false;
    bool shiftDown = false;
    bool altDown = false;
    // A dialog of the window the user worked in when it was first shown,
    // unless its opener names its owner (SetOwner): set by create for a
    // window that is not resizable and has no parent (the program's
    // top-level windows, the login window among them, clear it).
    bool ownedByOpener = false;

    // Hooks, with their default bodies.
    virtual DWORD OnDragEnter(CControlUI* hit, const DropData& data) { return DROPEFFECT_NONE; }
    virtual DWORD OnDragOver(CControlUI* hit) { return DROPEFFECT_NONE; }
    virtual void OnDropFiles(const DropData& data) {}
    virtual void OnRestored() {}
    virtual void OnMinimized() {}
    virtual void OnMaximized() {}
    // true swallows the close (most windows hide themselves there).
    virtual bool OnCloseQuery() { return false; }
    // true swallows the close that follows the Esc key.
    virtual bool OnEscape() { return false; }
    virtual void OnTrayMouseMove() {}
    virtual void OnTrayLButtonUp() {}
    virtual void OnTrayRButtonUp() {}
    virtual void OnCustomMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
    virtual void OnSizeChanged(int width, int height) {}
    virtual void OnKey(int key, bool ctrl, bool shift, bool alt) {}
    virtual void OnEnter() {}

    // Creates the window hidden; a resizable window gets a 5-px size box.
    void create(const std::wstring& title, bool resizable, HWND parent);
    // Shows (maximised when `maximized`) and brings the window to the front.
    // A window ownedByOpener that has no owner yet becomes a dialog of the
    // window the user worked in (it stays above that window).
    void showAndActivate();
    // Width in pixels of the label's text with its font.
    int measureTextWidth(CLabelUI* label);
    // Adds (add true) or removes the tray icon; its clicks arrive as
    // TRAY_ICON_MESSAGE (6024). The tip is cut to 127 characters. False
    // when the desktop has no tray.
    bool setTrayIcon(UINT iconId, const std::wstring& tip, bool add);
    // Moves to (0,0) with that size, then centres the window.
    void resizeAndCenter(int width, int height);
    // The frame of a fixed-size window: created (not resizable, no parent)
    // with the program's icon, sized and centred. Returns the skin's root
    // layout that the window's controls go into (null when it has none).
    CContainerUI* createFixedFrame(const std::wstring& title, int width, int height);

    // Overrides of the library.
    LPCTSTR GetWindowClassName() const override { return L"CommonUI"; }
    CDuiString GetSkinFolder() override { return L"res/"; }
    CDuiString GetSkinFile() override { return skinFileForDpiIndex(getDpiScaleIndex()); }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

protected:
    // Runs OnKey with the tracked modifiers, then clears them.
    void dispatchKey(int key);
};
