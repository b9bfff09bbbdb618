/*
 * Adds rubber-band selection, click and ctrl-click selection, and dragging the selection out, to a
 * container. DoEvent keeps the press point and three armed flags from button down through mouse
 * move to button up. hitTest moves a floating band control, made on first use, over the rectangle
 * from the press point to the mouse and asks the manager for the children inside it. The mouse
 * paths pass each selection change through applySelection, which runs the OnSelectionChanged hook,
 * stores the list and then calls the owner's callback. A drag that starts on a selected child goes
 * to CommonDragableData, which reports the drop folder back through dropFolderNamed.
 */
#include "ui/common/CommonContainer.h"

#include "platform/ui/UIManager.h"
#include "platform/ui/UIWin32.h"
#include "ui/base/DropHelper.h"

#include <algorithm>

namespace {

constexpr DWORD kBandColor = 0xFFF7B878;
constexpr DWORD kBandHiddenColor = 0xFFFFFFFF;

bool contains(const std::vector<CControlUI*>& list, CControlUI* c)
{
    return std::find(list.begin(), list.end(), c) != list.end();
}

bool ctrlHeld(const TEventUI& event)
{
    return (event.wKeyState & MK_CONTROL) != 0;
}

}  // namespace

CommonContainer::CommonContainer()
{
    canUnselect = true;
}

CommonContainer::~CommonContainer()
{
    ForgetDragOwner(this);
}

bool CommonContainer::dropFolderNamed(const std::wstring& folder, void* self)
{
    // self is the container passed to doDragDrop at the start of the drag. The result is false
    // when no onDragFinished is set, and otherwise that function's result.
    auto* container = static_cast<CommonContainer*>(self);
    return container->onDragFinished && container->onDragFinished(container, folder);
}

void CommonContainer::selectAll()
{
    // The list is stored directly, unlike on the mouse paths, so neither OnSelectionChanged nor
    // onSelectionChanged runs. The rectangle starts at 0,0 with the desktop's size, and children
    // outside it are left out.
    hasSelection = true;
    OnSelectAll();
    selection.clear();
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    RECT rc = MakeRect(0, 0, desktop.right - desktop.left, desktop.bottom - desktop.top);
    if (m_pManager)
        selection = m_pManager->FindSubControlsByRect(this, rc);
}

void CommonContainer::hitTest(std::vector<CControlUI*>& hits, int x, int y, bool showBand)
{
    // Normalised so dragging up or left works: a press at (50,80) with the mouse at (10,20) gives
    // the rectangle 10,20,50,80.
    RECT rc = MakeRect(std::min(pressX, x), std::min(pressY, y), std::max(pressX, x), std::max(pressY, y));
    if (!rubberBand) {
        rubberBand = new CControlUI();
        rubberBand->SetFloat(true);
        rubberBand->SetMouseEnabled(false);  // never in the way of a click
        rubberBand->SetVisible(false);
        rubberBand->SetBorderColor(kBandColor);
        rubberBand->SetBorderSize(2);
        Add(rubberBand);
    }
    rubberBand->SetPos(rc, true);
    // An empty rectangle, as on a click, leaves the band hidden. Once shown, the band stays
    // visible until dropBand removes it.
    if (showBand && rc.right > rc.left && rc.bottom > rc.top)
        rubberBand->SetVisible(true);
    hits.clear();
    if (m_pManager)
        hits = m_pManager->FindSubControlsByRect(this, rc);
}

void CommonContainer::applySelection(const std::vector<CControlUI*>& hits)
{
    // The hook runs while selection still holds the old list, so it can compare the old list with
    // the new one.
    OnSelectionChanged(hits);
    selection = hits;
    if (onSelectionChanged)
        onSelectionChanged(this, onSelectionChangedContext);
}

void CommonContainer::dropBand()
{
    if (!rubberBand)
        return;
    CControlUI* band = rubberBand;
    // Clearing the pointer first makes the next hitTest build a new band.
    rubberBand = nullptr;
    Remove(band);
}

void CommonContainer::DoEvent(TEventUI& event)
{
    // Switched off, or disabled by the library (itself or a container
    // around it): no selection, no rubber band, no drag.
    if (!selectionEnabled || !IsEnabledInTree())
        return;
    const int x = event.ptMouse.x;
    const int y = event.ptMouse.y;
    std::vector<CControlUI*> hits;

    switch (event.Type) {
    case UIEVENT_RBUTTONDOWN:
        pressX = x;
        pressY = y;
        // Hit-tests a 1 x 1 rectangle at the press point. Right-clicking a child that is already
        // selected keeps the whole selection; otherwise the selection becomes the child that was
        // hit, or nothing on empty space.
        hitTest(hits, x + 1, y + 1, false);
        if (hits.empty())
            ctrlSelection.clear();
        if (!(!hits.empty() && hasSelection && contains(selection, hits.front())))
            applySelection(hits);
        break;

    case UIEVENT_BUTTONDOWN:
        pressX = x;
        pressY = y;
        // A press on a selected child arms a drag. Anywhere else the selection is emptied without
        // any callback and the band is armed.
        hasSelection = false;
        clickWithoutMove = true;
        hitTest(hits, x + 1, y + 1, false);
        if (hits.empty())
            ctrlSelection.clear();
        dragArmed = !hits.empty() && contains(selection, hits.front());
        if (!dragArmed) {
            selection.clear();
            rubberBandArmed = true;
        }
        break;

    case UIEVENT_BUTTONUP:
        // Ctrl with the release toggles each child under the band in ctrlSelection: a selected
        // child is removed and an unselected one is added, and ctrlSelection in its order of
        // adding becomes the selection. A release on empty space clears ctrlSelection, and the
        // selection becomes empty.
        if (ctrlHeld(event)) {
            clickWithoutMove = false;
            rubberBandArmed = true;
            dragArmed = false;
            if (rubberBand)
                rubberBand->SetBorderColor(kBandHiddenColor);
            hitTest(hits, x + 1, y + 1, true);
            if (hits.empty())
                ctrlSelection.clear();
            for (CControlUI* hit : hits) {
                auto it = std::find(ctrlSelection.begin(), ctrlSelection.end(), hit);
                if (it != ctrlSelection.end())
                    ctrlSelection.erase(it);
                else
                    ctrlSelection.push_back(hit);
            }
            std::vector<CControlUI*> chosen = ctrlSelection;
            applySelection(chosen);
            hasSelection = !hits.empty();
        } else {
            // A plain release ends the band and the drag. Only a release with no move since the
            // press selects the clicked child, and ctrlSelection restarts from it, so a later
            // ctrl-click adds to it.
            rubberBandArmed = false;
            dragArmed = false;
            dropBand();
            if (clickWithoutMove) {
                ctrlSelection.clear();
                hasSelection = false;
                hitTest(hits, x + 1, y + 1, false);
                ctrlSelection = hits;
                applySelection(hits);
            }
        }
        break;

    case UIEVENT_MOUSEMOVE:
        // While ctrl is held, or after ctrl-clicks picked two or more children, moving does
        // nothing, so the band cannot replace that selection.
        if (ctrlHeld(event) || ctrlSelection.size() > 1)
            break;
        if (rubberBandArmed) {
            clickWithoutMove = false;
            // The real mouse point is used, not the +1 click point, so the band runs from the
            // press point to the pointer and the selection is updated on every move.
            hitTest(hits, x, y, true);
            if (hits.empty())
                ctrlSelection.clear();
            applySelection(hits);
            hasSelection = !hits.empty();
        } else if (dragArmed) {
            // The drag is disarmed first so only one drag starts per press.
            dragArmed = false;
            HWND window = m_pManager ? m_pManager->GetPaintWindow() : nullptr;
            const std::wstring name = dragOutName ? dragOutName(this) : std::wstring();
            CommonDragableData::doDragDrop(window, name, &CommonContainer::dropFolderNamed, this);
        }
        break;

    default:
        break;
    }
    // Every event that passes the enabled check also reaches the base container, after the
    // selection handling above.
    CContainerUI::DoEvent(event);
}
