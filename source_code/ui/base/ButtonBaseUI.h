// ButtonBaseUI: the base of every clickable widget. It turns the library's
// mouse events into a small state machine (hovered, pressed, selected,
// disabled) and into hook operations that subclasses override; subclasses
// paint by changing colours, images and texts of their own children in the
// paint hooks. Every event, handled or not, then goes on to the library
// (and from there to the parent), so a press on a child reaches the widget
// and the containers around it.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"

class ButtonBaseUI : public CContainerUI {
public:
    ButtonBaseUI();
    ~ButtonBaseUI() override;

    bool canUnselect = false;
    COptionUI* hitProxy = nullptr;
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

    // The widget a hit proxy stands for (null for other controls).
    static ButtonBaseUI* fromHitProxy(CControlUI* proxy);

    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;
};
