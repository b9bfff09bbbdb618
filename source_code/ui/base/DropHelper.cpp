/*
 * Window drop targets and the drag-out source. DropHelper resolves each cursor point to the
 * control under it, starting from the window's root "layout", and forwards drag-enter and
 * drag-over to the owner's hooks. It hands a drop to OnDropFiles only when the data carries a file
 * list. CommonDragableData builds the save-to-folder offer and runs it as a copy-only drag.
 */
#include "ui/base/DropHelper.h"

#include "platform/ui/UIManager.h"
#include "platform/ui/UIWin32.h"
#include "ui/base/WindowBaseUI.h"

DropHelper::DropHelper(WindowBaseUI* owner_) : owner(owner_) {}

DropHelper::~DropHelper()
{
    // Revoking here keeps the window from holding this object as its drop target after it is
    // freed.
    revokeDragDrop();
}

CControlUI* DropHelper::hitTest(POINT client) const
{
    if (!owner) return nullptr;
    CPaintManagerUI& pm = owner->GetPaintManager();
    CControlUI* root = pm.FindControl(L"layout");
    if (!root) return nullptr;
    return pm.FindSubControlByPoint(root, client);
}

DWORD DropHelper::DragEnter(const DropData& data, POINT client)
{
    if (!owner) return DROPEFFECT_NONE;
    return owner->OnDragEnter(hitTest(client), data);
}

DWORD DropHelper::DragOver(POINT client)
{
    if (!owner) return DROPEFFECT_NONE;
    return owner->OnDragOver(hitTest(client));
}

void DropHelper::Drop(const DropData& data, POINT)
{
    if (!owner || !data.hasFileList) return;
    owner->OnDropFiles(data);
}

bool DropHelper::registerDragDrop()
{
    // Registering twice is a no-op. Before the owner's window exists, the call fails and can be
    // retried later.
    if (m_registered) return true;
    HWND h = owner ? owner->GetHWND() : nullptr;
    if (!IsWindow(h)) return false;
    m_registered = RegisterDragDrop(h, this);
    return m_registered;
}

void DropHelper::revokeDragDrop()
{
    if (!m_registered) return;
    HWND h = owner ? owner->GetHWND() : nullptr;
    if (IsWindow(h)) RevokeDragDrop(h);
    // The flag is cleared even when the window is already gone, so a later revoke or the
    // destructor does nothing.
    m_registered = false;
}

DragContinue CommonDragableData::queryContinueDrag(bool escapePressed, DWORD keyState)
{
    // Esc is checked first, so Esc pressed with the button still held cancels rather than
    // continues.
    if (escapePressed) return DragContinue::Cancel;
    if (keyState & MK_LBUTTON) return DragContinue::Continue;
    return DragContinue::Drop;
}

DragSourceData CommonDragableData::sourceData(const std::wstring& name,
                                              bool (*onFolder)(const std::wstring& folder, void* owner), void* owner)
{
    DragSourceData data;
    data.saveName = name;
    data.onSaveFolder = onFolder;
    data.saveOwner = owner;
    return data;
}

DWORD CommonDragableData::doDragDrop(HWND source, const std::wstring& name,
                                     bool (*onFolder)(const std::wstring& folder, void* owner), void* owner)
{
    return DoDragDrop(source, sourceData(name, onFolder, owner), DROPEFFECT_COPY);
}
