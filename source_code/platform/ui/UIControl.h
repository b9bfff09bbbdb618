// CControlUI: the base of every control of the retained tree. A control has
// a rectangle in window-client coordinates, sizing hints that its parent's
// layout reads, a look (colours, border, background image, text) and an
// event handler. Events a control does not consume go on to its parent.
#pragma once

#include "platform/ui/UIDefs.h"
#include "platform/ui/UIString.h"

#include <vector>

class CPaintManagerUI;
class CContainerUI;

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual LPCTSTR GetClass() const { return L"Control"; }
    // The control as the given class, or null ("Container", "Edit", ...).
    virtual void* GetInterface(LPCTSTR name);

    // Tree.
    CPaintManagerUI* GetManager() const { return m_pManager; }
    // Attaches the control (and, for containers, its children) to a manager.
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    CControlUI* GetParent() const { return m_pParent; }
    const CDuiString& GetName() const { return m_sName; }
    void SetName(LPCTSTR name) { m_sName = name ? name : L""; }
    // Called once, when the control first joins a tree with a manager.
    virtual void Init() {}
    // Runs Init once (used by the manager and containers).
    void InitOnce();

    // Geometry.
    // Children of a scrolled or moved container catch up with it here (and
    // when they get an event, hit-test or paint), so a scroll step or a move
    // costs nothing per child until the child is looked at.
    const RECT& GetPos() const { SyncPos(); return m_rcItem; }
    virtual void SetPos(RECT rc, bool needInvalidate = true);
    // Moves the control (and everything inside it) by an offset without
    // laying anything out again: what scrolling does to a container's
    // children.
    virtual void ShiftPos(long dx, long dy);
    int GetX() const { return GetPos().left; }
    int GetY() const { return GetPos().top; }
    int GetWidth() const { return GetPos().right - GetPos().left; }
    int GetHeight() const { return GetPos().bottom - GetPos().top; }
    const RECT& GetPadding() const { return m_rcPadding; }
    void SetPadding(RECT rc);
    int GetFixedWidth() const { return m_cxyFixed.cx; }
    void SetFixedWidth(int cx);
    int GetFixedHeight() const { return m_cxyFixed.cy; }
    void SetFixedHeight(int cy);
    int GetMinWidth() const { return m_cxyMin.cx; }
    void SetMinWidth(int cx);
    int GetMaxWidth() const { return m_cxyMax.cx; }
    void SetMaxWidth(int cx);
    int GetMinHeight() const { return m_cxyMin.cy; }
    void SetMinHeight(int cy);
    int GetMaxHeight() const { return m_cxyMax.cy; }
    void SetMaxHeight(int cy);
    // A float control is placed by its owner (SetPos in client coordinates,
    // or "pos" relative to the parent) and ignored by the parent's layout.
    bool IsFloat() const { return m_bFloat; }
    void SetFloat(bool f = true);
    // Position relative to the parent's top-left for a float control.
    void SetFloatPos(RECT rcRelative);
    bool HasFloatPos() const { return m_bFloatPosSet; }
    const RECT& GetFloatPos() const { return m_rcFloat; }
    // Size this control would like in the available size (layouts ask it).
    virtual SIZE EstimateSize(SIZE available);

    // State.
    virtual bool IsVisible() const { return m_bVisible; }
    virtual void SetVisible(bool visible = true);
    // The control's own enabled flag.
    virtual bool IsEnabled() const { return m_bEnabled; }
    // A disabled control takes no click, key or hover, and neither does
    // anything inside it: drops the keyboard focus when it lies inside and
    // tells the control and everything inside it (EnabledInTreeChanged).
    virtual void SetEnabled(bool enabled = true);
    // This control and every container around it are enabled: what decides
    // whether the control may act on input.
    bool IsEnabledInTree() const;
    bool IsMouseEnabled() const { return m_bMouseEnabled; }
    void SetMouseEnabled(bool enabled = true) { m_bMouseEnabled = enabled; }
    bool IsFocused() const { return m_bFocused; }
    virtual void SetFocus();
    // Whether a press gives this control the keyboard focus.
    virtual bool IsKeyboardFocusable() const { return false; }

    // Look. Colours are 0xAARRGGBB; 0 means none.
    DWORD GetBkColor() const { return m_dwBackColor; }
    void SetBkColor(DWORD c);
    DWORD GetBkColor2() const { return m_dwBackColor2; }
    void SetBkColor2(DWORD c);
    DWORD GetBorderColor() const { return m_dwBorderColor; }
    void SetBorderColor(DWORD c);
    int GetBorderSize() const { return m_nBorderSize; }
    void SetBorderSize(int n);
    SIZE GetBorderRound() const { return m_cxyBorderRound; }
    void SetBorderRound(SIZE cxy);
    const CDuiString& GetBkImage() const { return m_sBkImage; }
    void SetBkImage(LPCTSTR image);
    virtual CDuiString GetText() const { return m_sText; }
    virtual void SetText(LPCTSTR text);
    CDuiString GetToolTip() const { return m_sToolTip; }
    void SetToolTip(LPCTSTR text);
    UINT_PTR GetTag() const { return m_pTag; }
    void SetTag(UINT_PTR tag) { m_pTag = tag; }

    // Named attributes (skin XML and code): "name", "pos", "float",
    // "width", "height", "minwidth", "maxwidth", "minheight", "maxheight",
    // "padding", "bkcolor", "bkcolor2", "bordercolor", "bordersize",
    // "borderround", "bkimage", "text", "tooltip", "visible", "enabled",
    // "mouse".
    virtual void SetAttribute(LPCTSTR name, LPCTSTR value);

    // Events and painting.
    void Event(TEventUI& event);  // entry used by the manager
    virtual void DoEvent(TEventUI& event);
    virtual bool DoPaint(HDC hDC, const RECT& rcPaint);
    virtual void PaintBkColor(HDC hDC);
    virtual void PaintBkImage(HDC hDC);
    virtual void PaintStatusImage(HDC hDC) {}
    virtual void PaintText(HDC hDC) {}
    virtual void PaintBorder(HDC hDC);
    // Draws an image description into this control's rectangle.
    bool DrawImage(HDC hDC, LPCTSTR image);

    // Repaint this control; relayout before the next paint. NeedUpdate:
    // what this control lays out inside itself changed (a container places
    // all its children again); NeedParentUpdate: what its parent reads of it
    // (size, padding, visibility) changed, so the parent places it and the
    // children after it again. Either way the containers above learn that
    // something inside them changed, and the next layout visits only them.
    void Invalidate();
    void NeedUpdate();
    void NeedParentUpdate();

    // Tree search used by the manager (deepest first, later siblings first).
    // Returns the deepest visible control under pt whose mouse is enabled.
    virtual CControlUI* FindControlAt(POINT pt);
    // Calls fn for this control and its descendants in tree order.
    virtual void ForEach(void (*fn)(CControlUI*, void*), void* data);

protected:
    // How far this container has moved its child (own moves and, for
    // scrolling children, the scroll position) since layouts started
    // counting; a child placed at one offset shifts by the difference when
    // it is next looked at.
    virtual POINT ChildOffset(const CControlUI* child) const;
    // Brings m_rcItem up to date with the parents' moves and scrolling.
    void SyncPos() const;
    // Brought up to date, paints the control's own layers (background
    // colour and image, status image, text) where rcPaint meets it; false
    // when they do not meet. `visible` gets the part met.
    bool PaintOwnLayers(HDC hDC, const RECT& rcPaint, RECT& visible);
    // Layout bookkeeping of containers (no-ops for other controls): all of
    // this control's own layout is out of date; a child (or the place of
    // one inserted or removed) changed.
    virtual void ForgetLayout() {}
    virtual void ChildChanged(CControlUI* child) {}
    // Called on a control and on everything inside it after SetEnabled of
    // the control changed its flag (IsEnabledInTree may have changed);
    // controls that draw their own disabled look repaint here.
    virtual void EnabledInTreeChanged() {}

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    bool m_bInited = false;
    RECT m_rcItem;
    // The parent's ChildOffset when m_rcItem was last set.
    POINT m_ptPlaced;
    // Where the parent keeps this control among its children (a hint the
    // parent checks before it trusts it).
    int m_iIndex = -1;
    RECT m_rcPadding;
    RECT m_rcFloat;
    bool m_bFloatPosSet = false;
    SIZE m_cxyFixed;
    SIZE m_cxyMin;
    SIZE m_cxyMax;
    bool m_bFloat = false;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bFocused = false;
    DWORD m_dwBackColor = 0;
    DWORD m_dwBackColor2 = 0;
    DWORD m_dwBorderColor = 0;
    int m_nBorderSize = 0;
    SIZE m_cxyBorderRound;
    CDuiString m_sBkImage;
    CDuiString m_sText;
    CDuiString m_sToolTip;
    UINT_PTR m_pTag = 0;

    friend class CPaintManagerUI;
    friend class CContainerUI;
};

// Attribute value helpers shared by the controls and the skin parser.
// Numbers are clamped to +-kMaxNumber (no pixel size or offset is larger),
// so sums of sizes and offsets cannot overflow.
namespace uiattr {
constexpr long kMaxNumber = 1000000;
bool ParseBool(LPCTSTR v);
int ParseInt(LPCTSTR v);
// "#AARRGGBB", "#RRGGBB", "0xAARRGGBB" or a decimal number.
DWORD ParseColor(LPCTSTR v);
// "l,t,r,b"; missing parts stay 0.
RECT ParseRect(LPCTSTR v);
// "cx,cy".
SIZE ParseSize(LPCTSTR v);
}  // namespace uiattr
