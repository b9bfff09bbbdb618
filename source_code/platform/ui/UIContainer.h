// Containers. A plain CContainerUI stacks its children, each filling its
// client area (later ones on top); the layouts place them along an axis or
// in tiles. Containers own their children, clip them, scroll them (wheel
// and optional scroll bars) and hit-test them top-most first.
#pragma once

#include "platform/ui/UIControl.h"

#include <vector>

class CScrollBarUI;

// What a container's last layout of its children left behind, so children
// appended since can be placed after them without placing those again.
// Positions are measured from the origin of the rectangle the children were
// laid out in (scrolling and moves do not change them).
struct LaidOutChildren {
    bool valid = false;
    int count = 0;        // children laid out (all there were)
    SIZE area;            // size of the rectangle they were laid out in
    int shown = 0;        // of them, visible and not float
    bool stretching = false;  // one of them shares the free space (its size depends on the others)
    long next = 0;        // along the axis: where the last one ended; tiles: top of the last row
    long across = 0;      // size the children need across the axis; tiles: width needed
    long rowHeight = 0;   // tiles: height of the last row
};

class CContainerUI : public CControlUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    LPCTSTR GetClass() const override { return L"Container"; }
    void* GetInterface(LPCTSTR name) override;

    // Children.
    virtual CControlUI* GetItemAt(int index) const;
    virtual int GetItemIndex(CControlUI* control) const;
    // The index of a live control among the children (-1: not one), found
    // without a search: each child knows its place.
    int GetChildIndex(const CControlUI* child) const;
    virtual bool SetItemIndex(CControlUI* control, int index);
    virtual int GetCount() const { return static_cast<int>(m_items.size()); }
    // Every child in stacking order (a list's header and body included).
    const std::vector<CControlUI*>& GetChildren() const { return m_items; }
    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    // Removes and destroys the child (after the event in progress when the
    // tree is shown); with doNotDestroy the caller takes it back.
    virtual bool Remove(CControlUI* control, bool doNotDestroy = false);
    virtual bool RemoveAt(int index, bool doNotDestroy = false);
    // Removes and destroys each of these children, as Remove does one by
    // one, in one pass over the children (thousands of rows at once stay
    // linear); a control that is no child of this one is left alone. The
    // number removed.
    virtual int RemoveEach(const std::vector<CControlUI*>& controls);
    virtual void RemoveAll();

    // Layout parameters.
    const RECT& GetInset() const { return m_rcInset; }
    void SetInset(RECT rc);
    int GetChildPadding() const { return m_iChildPadding; }
    virtual void SetChildPadding(int padding);

    // Scrolling.
    virtual void EnableScrollBar(bool enableVertical = true, bool enableHorizontal = false);
    virtual CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
    virtual CScrollBarUI* GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }
    SIZE GetScrollPos() const { return m_szScrollPos; }
    SIZE GetScrollRange() const { return m_szScrollRange; }
    virtual void SetScrollPos(SIZE pos);
    void LineUp();
    void LineDown();
    void LineLeft();
    void LineRight();
    int GetScrollStepSize() const { return m_nScrollStep; }
    void SetScrollStepSize(int step) { m_nScrollStep = step > 0 ? step : 1; }

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void ShiftPos(long dx, long dy) override;
    void SetVisible(bool visible = true) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;
    CControlUI* FindControlAt(POINT pt) override;
    void ForEach(void (*fn)(CControlUI*, void*), void* data) override;

protected:
    // Client rectangle: the item minus the inset and any shown scroll bar.
    RECT GetClientRect() const;
    // The control's rectangle less its inset (scroll bars not taken off).
    RECT InnerRect() const;
    // Places a float child from its relative position (if it has one).
    void SetFloatPos(CControlUI* child, const RECT& rcClient);
    // Shows or hides the bars for content of the given size inside rc and
    // places them; returns true when the visibility of a bar changed.
    bool ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);
    // Lays children out inside rc (already offset by the scroll position)
    // and returns the size the content needs (for the scroll range).
    // Implementations may place only the children appended since the last
    // layout (see ResumeFrom); one that places everything is always right.
    virtual SIZE LayoutChildren(const RECT& rc);
    // For LayoutChildren: the index of the first child to place in rc. It
    // is the count of the last layout (LastLayout) when only children
    // appended since then changed, rc has the size of that layout and none
    // of its children stretches; else 0. Either way the implementation then
    // describes all the children it has placed so far in m_laid.
    int ResumeFrom(const RECT& rc);
    // The implementation placed every child after all.
    void PlacedAll() { m_iResumedFrom = 0; }
    const LaidOutChildren& LastLayout() const { return m_laidBefore; }
    LaidOutChildren m_laid;
    POINT ChildOffset(const CControlUI* child) const override;
    // The visible children whose rows cross [y0, y1) in window coordinates,
    // floats included, in stacking order: a binary search over the places
    // of the last layout when they are in reading order, else every child.
    void ChildrenAcross(long y0, long y1, std::vector<CControlUI*>& out) const;

    std::vector<CControlUI*> m_items;
    RECT m_rcInset;
    int m_iChildPadding = 0;
    int m_nScrollStep = 40;
    SIZE m_szScrollPos;
    SIZE m_szScrollRange;
    CScrollBarUI* m_pVerticalScrollBar = nullptr;
    CScrollBarUI* m_pHorizontalScrollBar = nullptr;
    bool m_bScrollProcess = false;

    void ForgetLayout() override;
    void ChildChanged(CControlUI* child) override;

private:
    // Makes one scroll bar (hidden, default thickness) or drops it and sets
    // its scroll position back to 0.
    void EnableOneScrollBar(CScrollBarUI*& bar, bool enable, bool horizontal, long& position);
    // The children from index on (and the layout above) need a look.
    void ChildrenChangedFrom(int index);
    void Renumber(size_t from);
    void RecordPlaces(int from = 0);
    void ForgetPlaces();
    // Lowest index of a child that changed since the last layout
    // (kAllPlaced: none).
    static constexpr int kAllPlaced = 0x7fffffff;
    int m_iDirtyFrom = kAllPlaced;
    bool m_bLaidOut = false;
    // Set by SetPos around LayoutChildren (see ResumeFrom).
    int m_iLayoutFrom = 0;
    int m_iResumedFrom = 0;
    LaidOutChildren m_laidBefore;
    struct Placed {
        int index;   // in m_items
        long top;    // as laid out
        long reach;  // lowest bottom of this child and those before it
    };
    std::vector<Placed> m_placed;
    std::vector<int> m_floats;
    bool m_bPlacedSorted = false;
    bool m_bPlacesKnown = false;  // m_placed and m_floats describe the last layout
    long m_lPlacedOffsetY = 0;
    // Sum of this container's own moves (ShiftPos) since it was made; its
    // children follow lazily (see ChildOffset).
    POINT m_ptMoved;
};

// A column or a row: the children one after the other along one axis. A
// drag strip of the separator's size at the far edge (the bottom of a
// column, the right end of a row; a negative size: the near edge) resizes
// the layout's own fixed size along that axis (clamped by min/max).
class CLinearLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override { return LayoutName(); }
    // Answers its own layout's name even where a subclass has a class name
    // of its own.
    void* GetInterface(LPCTSTR name) override;
    void SetSepImmMode(bool imm) { m_bImmMode = imm; }
    bool IsSepImmMode() const { return m_bImmMode; }
    // "sepheight" of a column, "sepwidth" of a row, and "sepimm".
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoEvent(TEventUI& event) override;

protected:
    explicit CLinearLayoutUI(bool vertical) : m_bVertical(vertical) {}
    // "VerticalLayout" or "HorizontalLayout".
    LPCTSTR LayoutName() const { return m_bVertical ? L"VerticalLayout" : L"HorizontalLayout"; }
    SIZE LayoutChildren(const RECT& rc) override;
    const bool m_bVertical;
    int m_iSepSize = 0;
    bool m_bImmMode = false;
    bool m_bSepDragging = false;
    POINT m_ptLastMouse;
    int m_iDragStartSize = 0;
};

class CVerticalLayoutUI : public CLinearLayoutUI {
public:
    CVerticalLayoutUI() : CLinearLayoutUI(true) {}
    void SetSepHeight(int h) { m_iSepSize = h; }
    int GetSepHeight() const { return m_iSepSize; }
};

class CHorizontalLayoutUI : public CLinearLayoutUI {
public:
    CHorizontalLayoutUI() : CLinearLayoutUI(false) {}
    void SetSepWidth(int w) { m_iSepSize = w; }
    int GetSepWidth() const { return m_iSepSize; }
};

class CTileLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override { return L"TileLayout"; }
    void* GetInterface(LPCTSTR name) override;
    SIZE GetItemSize() const { return m_szItem; }
    void SetItemSize(SIZE sz);
    // Columns of the last layout (from the width; at least 1).
    int GetColumns() const { return m_nColumns; }
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

protected:
    SIZE LayoutChildren(const RECT& rc) override;
    SIZE m_szItem;
    int m_nColumns = 1;
};
