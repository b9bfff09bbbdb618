/*
 * Implements the widget state machine from the header. DoEvent turns mouse events into paint hooks
 * and callbacks, while select, unselect and enable change the same state from code. The hovered
 * and selected fields are shared by both paths, and repaintState rebuilds the look from them
 * whenever the enabled state changes.
 */
#include "ui/base/ButtonBaseUI.h"

#include "platform/ui/UIManager.h"

ButtonBaseUI::ButtonBaseUI() = default;
ButtonBaseUI::~ButtonBaseUI() = default;

void ButtonBaseUI::addHitProxy()
{
    // The proxy is added only once; later calls keep the first one.
    if (hitProxy) return;
    auto* proxy = new COptionUI();
    Add(proxy);
    proxy->SetTag(reinterpret_cast<UINT_PTR>(this));
    proxy->SetVisible(true);
    proxy->SetBkColor(0);
    hitProxy = proxy;
}

void ButtonBaseUI::select()
{
    if (selected) return;
    selected = true;
    PaintSelected();
    OnSelected();
}

void ButtonBaseUI::unselect()
{
    if (!selected) return;
    if (hovered)
        PaintHover();
    else
        PaintNormal();
    selected = false;
    OnUnselected();
}

ButtonBaseUI* ButtonBaseUI::fromHitProxy(CControlUI* proxy)
{
    if (!proxy) return nullptr;
    auto* owner = dynamic_cast<ButtonBaseUI*>(proxy->GetParent());
    // Only the owner's registered proxy counts, so other children of a ButtonBaseUI give null.
    if (owner && owner->hitProxy == proxy) return owner;
    return nullptr;
}

void ButtonBaseUI::repaintState()
{
    if (isDisabled()) {
        // Hover is dropped because mouse enter and leave are ignored while disabled; re-enabling
        // recomputes it from the manager.
        hovered = false;
        PaintDisabled();
        return;
    }
    PaintNormal();
    // Hover comes from the manager's current hover control, not from events missed while disabled.
    hovered = m_pManager && CPaintManagerUI::IsInSubtree(m_pManager->GetHover(), this);
    if (hovered) PaintHover();
    if (selected) PaintSelected();
}

void ButtonBaseUI::EnabledInTreeChanged()
{
    // A widget its owner disabled through the flag keeps the look the owner
    // gave it.
    if (!disabled) repaintState();
}

void ButtonBaseUI::enable(bool on)
{
    disabled = !on;
    // The flag is set before SetEnabled, so any EnabledInTreeChanged this raises already sees the
    // new state.
    SetEnabled(on);
    repaintState();
}

void ButtonBaseUI::DoEvent(TEventUI& event)
{
    if (!isDisabled()) {
        switch (event.Type) {
        case UIEVENT_MOUSELEAVE:
            PaintNormal();
            hovered = false;
            if (selected) PaintSelected();
            OnMouseLeave();
            break;
        case UIEVENT_MOUSEENTER:
            PaintHover();
            hovered = true;
            if (selected) PaintSelected();
            OnMouseEnter();
            break;
        case UIEVENT_BUTTONDOWN:
            PaintPressed();
            PaintSelected();
            break;
        case UIEVENT_BUTTONUP: {
            // A click only when the release lands on this widget or one of
            // its children. A root widget has no parent: search itself.
            CControlUI* scope = GetParent() ? GetParent() : this;
            CControlUI* hit = m_pManager ? m_pManager->FindSubControlByPoint(scope, event.ptMouse) : nullptr;
            while (hit && hit != this) hit = hit->GetParent();
            if (!hit) break;
            OnClick();
            // The first click selects; a selected widget unselects only with canUnselect,
            // otherwise it stays selected and OnSelected runs again.
            if (!selected) selected = true;
            else if (canUnselect) selected = false;
            // Checked after OnClick, which may have disabled the widget.
            if (isDisabled()) {
                PaintDisabled();
            } else {
                PaintHover();
                if (selected) {
                    PaintSelected();
                    OnSelected();
                } else {
                    OnUnselected();
                }
            }
            break;
        }
        case UIEVENT_RBUTTONDOWN:
            OnRightClick();
            break;
        case UIEVENT_DBLCLICK:
            PaintPressed();
            OnDoubleClick();
            break;
        default:
            break;
        }
    }
    // Every event, even on a disabled widget, goes on to the container.
    CContainerUI::DoEvent(event);
}

bool ButtonBaseUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    // The size is tracked here at paint time; the first paint with a non-zero size fires
    // OnSizeChanged because both start at 0.
    if (GetWidth() != lastWidth || GetHeight() != lastHeight) {
        lastWidth = GetWidth();
        lastHeight = GetHeight();
        OnSizeChanged();
    }
    return CContainerUI::DoPaint(hDC, rcPaint);
}

void ButtonBaseUI::paintFace(DWORD top, DWORD bottom, DWORD border)
{
    SetBkColor(top);
    SetBkColor2(bottom);
    SetBorderSize(1);
    SetBorderColor(border);
}

void ButtonBaseUI::clearFace()
{
    SetBkColor(0);
    SetBkColor2(0);
    SetBorderSize(0);
}
