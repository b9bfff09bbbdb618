// ButtonBaseUI: the base of every clickable widget. It turns the library's
// mouse events into a small state machine (hovered, pressed, selected,
// disabled) and into hook operations that subclasses override; subclasses
// paint by changing colours, images and texts of their own children in the
// paint hooks. Every event, handled or not, then goes on to the library
// (and from there to the parent), so a press on a child reaches the widget
// and the containers around it.
//
// A widget is disabled by its own flag, by the library's SetEnabled(false)
// on it or on any container around it: in every case it runs no hook for
// the mouse. Disabled through the library it is drawn disabled at once
// (PaintDisabled) and, enabled again, drawn normal (hovered when the
// pointer is on it, selected when it is).
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"

class ButtonBaseUI : public CContainerUI {
public:
    ButtonBaseUI();
    ~ButtonBaseUI() override;

    bool canUnselect = false;
    COptionUI* hitProxy = nullptr;
    // Set directly by owners (who paint the disabled look themselves).
    bool disabled = false;
    bool hovered = false;
    bool selected = false;
    int lastWidth = 0;
    int lastHeight = 0;

    // Hooks, all empty by default.
    virtual void PaintNormal() {}
    virtual void PaintHover() {}
    virtual void PaintPressed() {}
    virtual void PaintSelected() {}
    virtual void PaintDisabled() {}
    virtual void OnSelected() {}
    virtual void OnUnselected() {}
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    virtual void OnClick() {}
    virtual void OnDoubleClick() {}
    virtual void OnRightClick() {}
    virtual void OnSizeChanged() {}

    // Adds the transparent hit proxy (once): a COptionUI child filling the
    // widget whose tag points back to this widget.
    void addHitProxy();
    // Selects programmatically: PaintSelected then OnSelected (when not
    // selected yet).
    void select();
    // Unselects programmatically (when selected): drawn normal, hovered
    // when the pointer is on it, then OnUnselected.
    void unselect();

    // The widget a hit proxy stands for (null for other controls).
    static ButtonBaseUI* fromHitProxy(CControlUI* proxy);

    // Disabled by any means: its own flag or the library's (its own or a
    // container's around it). A disabled widget never acts.
    bool isDisabled() const { return disabled || !IsEnabledInTree(); }
    // Enables or disables the widget as an owner does: its flag, the
    // library's state and the look together (disabled look, or normal,
    // hovered when the pointer is on it, selected when it is).
    void enable(bool on);

    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    void EnabledInTreeChanged() override;
    // The face of a hovered or pressed button: a gradient from top to
    // bottom inside a 1-px border.
    void paintFace(DWORD top, DWORD bottom, DWORD border);
    // No face: transparent, no border.
    void clearFace();

private:
    // Paints the look of the current state.
    void repaintState();
};
