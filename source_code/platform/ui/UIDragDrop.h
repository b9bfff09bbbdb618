// Drag and drop between the windows and the desktop. A window registers a
// drop target to hear drags over it (positions in client coordinates, so
// the same control is hit wherever the window sits); DoDragDrop runs a
// drag out of a window in a nested loop (worker results keep arriving).
#pragma once

#include "platform/ui/UIDefs.h"

#include <string>
#include <vector>

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;

// What a drag over a window carries.
struct DropData {
    bool hasFileList = false;          // the drag offers local files
    std::vector<std::wstring> files;   // their paths ("/" separated)
    std::wstring text;                 // plain text, when offered
};

class IDropTargetUI {
public:
    virtual ~IDropTargetUI() = default;
    // Return the effect the drop would have (DROPEFFECT_NONE refuses).
    virtual DWORD DragEnter(const DropData& data, POINT client) = 0;
    virtual DWORD DragOver(POINT client) = 0;
    virtual void DragLeave() {}
    virtual void Drop(const DropData& data, POINT client) = 0;
};

// The target stays owned by the caller; revoke before deleting it.
bool RegisterDragDrop(HWND hWnd, IDropTargetUI* target);
bool RevokeDragDrop(HWND hWnd);

// What a drag out of a window offers. With offerFileList and no files the
// drag announces a file list whose content the owner decides after the
// drop (the items live on a device).
struct DragSourceData {
    bool offerFileList = false;
    std::vector<std::wstring> files;
    std::wstring text;
};

// Runs the drag; returns the effect chosen by the target, or
// DROPEFFECT_NONE when it was cancelled (Esc) or refused.
DWORD DoDragDrop(HWND source, const DragSourceData& data, DWORD allowedEffects);
// Tests replace the interactive drag (null restores it).
typedef DWORD (*DragRunnerFn)(HWND source, const DragSourceData& data, DWORD allowedEffects);
void SetDragRunner(DragRunnerFn runner);
