/*
 * A seek bar built from two stacked layers: a full-width track below, and above it a fill column,
 * the thumb and a spacer. The value runs 0..kMaxValue and maps to the fill column's width.
 * Pressing, dragging and releasing set the value from the cursor, and onRelease reports it on
 * release. DoPaint recomputes the fill when the control's width has changed since the last apply.
 */
#include "mediaplayer/videoplayer/PlayerProgress.h"

#include "ui/base/LayoutHelpers.h"

PlayerProgress::PlayerProgress(int thickness)
{
    SetMinWidth(44);
    SetMinHeight(44);
    // Layer 1: the track, centred vertically over the full width.
    auto* trackLayer = new CHorizontalLayoutUI();
    // Both layers and their parts ignore the mouse, so every event reaches this control through
    // FindControlAt.
    trackLayer->SetMouseEnabled(false);
    Add(trackLayer);
    track = addCenteredInColumn<CContainerUI>(trackLayer, 0, thickness);
    track->SetMouseEnabled(false);
    // Layer 2: the filled bar, the thumb right after it, then free space.
    auto* fillLayer = new CHorizontalLayoutUI();
    fillLayer->SetMouseEnabled(false);
    Add(fillLayer);
    filledBar = addCenteredInColumn<CControlUI>(fillLayer, 0, thickness);
    filledBar->SetMouseEnabled(false);
    // The fill column starts hidden at width 0, so the thumb first sits at the left edge.
    m_fillColumn = cellOf(filledBar);
    m_fillColumn->SetFixedWidth(0);
    m_fillColumn->SetVisible(false);
    thumb = addCenteredInColumn<CControlUI>(fillLayer, kThumb, kThumb);
    thumb->SetFixedWidth(kThumb);
    thumb->SetMouseEnabled(false);
    m_thumbCell = cellOf(thumb);
    // The spacer takes the remaining width, so the thumb always follows right after the fill.
    fillLayer->Add(newSpacer());
}

PlayerProgress::~PlayerProgress() = default;

void PlayerProgress::setColors(DWORD fill)
{
    track->SetBkColor(0xFF989898);
    track->SetBorderRound(SIZE{2, 2});
    filledBar->SetBkColor(fill);
    filledBar->SetBorderRound(SIZE{2, 2});
}

void PlayerProgress::setThumbImages(const std::wstring& normal, const std::wstring& hover_, const std::wstring& pressed_)
{
    normalThumb = normal;
    hoverThumb = hover_;
    pressedThumb = pressed_;
    showThumb(normalThumb, kThumb);
}

void PlayerProgress::showThumb(const std::wstring& image, int side)
{
    thumb->SetBkImage(imageDesc(image).c_str());
    thumb->SetFixedWidth(side);
    thumb->SetFixedHeight(side);
    m_thumbCell->SetFixedWidth(side);
    m_thumbCell->SetMinWidth(side);
}

int PlayerProgress::filledWidth(int v, int controlWidth)
{
    if (v <= 0 || controlWidth <= 0) return 0;
    // A long long product avoids int overflow. The width is capped so the thumb still fits: with a
    // 400-wide control, a value of half kMaxValue gives 200, and kMaxValue gives 400 - kThumb.
    long long w = static_cast<long long>(v) * controlWidth / kMaxValue;
    const int room = controlWidth - kThumb;  // the thumb keeps its place at the end
    if (w > room) w = room;
    return w > 0 ? static_cast<int>(w) : 0;
}

void PlayerProgress::applyFill(int width)
{
    m_appliedWidth = width;
    // A zero width hides the column rather than leaving an empty visible cell.
    if (width <= 0) {
        m_fillColumn->SetVisible(false);
        m_fillColumn->SetFixedWidth(0);
        return;
    }
    m_fillColumn->SetFixedWidth(width);
    m_fillColumn->SetVisible(true);
}

void PlayerProgress::setValue(int v)
{
    // A value outside 0..kMaxValue is ignored and the old value kept.
    if (v < 0 || v > kMaxValue) return;
    value = v;
    applyFill(filledWidth(v, GetWidth()));
}

int PlayerProgress::valueAt(int x) const
{
    const int w = GetWidth();
    if (w <= 0) return -1;
    // Measured from the control's left edge: a control at x=100, 400 wide, clicked at 300 gives
    // kMaxValue/2. Positions left or right of the control give -1.
    const long long v = static_cast<long long>(x - GetX()) * kMaxValue / w;
    return v < 0 || v > kMaxValue ? -1 : static_cast<int>(v);
}

void PlayerProgress::takeCursor(const TEventUI& event)
{
    const int v = valueAt(event.ptMouse.x);
    if (v >= 0) setValue(v);
}

CControlUI* PlayerProgress::FindControlAt(POINT pt)
{
    // The whole rectangle answers hit tests for this control, so its child layers never take
    // events.
    if (!IsVisible() || !PtInRect(&GetPos(), pt)) return nullptr;
    return this;
}

void PlayerProgress::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_MOUSEMOVE:
        if (pressed) takeCursor(event);
        break;
    case UIEVENT_MOUSELEAVE:
        // Leaving while pressed ends the drag as a release, taking the leave position and
        // reporting onRelease.
        if (pressed) {
            pressed = false;
            hover = false;
            takeCursor(event);
            showThumb(normalThumb, kThumb);
            if (onRelease) onRelease(value);
        }
        hover = false;
        showThumb(normalThumb, kThumb);
        break;
    case UIEVENT_MOUSEENTER:
        hover = true;
        showThumb(hoverThumb, kThumb);
        break;
    case UIEVENT_BUTTONDOWN:
        pressed = true;
        showThumb(pressedThumb, kPressedThumb);
        takeCursor(event);
        break;
    case UIEVENT_BUTTONUP:
        if (!pressed) break;
        pressed = false;
        // The thumb returns to the hover or normal image, depending on whether the cursor is still
        // over the bar.
        showThumb(hover ? hoverThumb : normalThumb, kThumb);
        takeCursor(event);
        if (onRelease) onRelease(value);
        break;
    default:
        break;
    }
    CContainerUI::DoEvent(event);
}

bool PlayerProgress::DoPaint(HDC hDC, const RECT& rcPaint)
{
    const int w = filledWidth(value, GetWidth());
    // A layout change of width does not go through setValue, so painting is where the fill catches
    // up.
    if (w != m_appliedWidth) applyFill(w);
    return CContainerUI::DoPaint(hDC, rcPaint);
}
