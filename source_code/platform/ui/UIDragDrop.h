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

// What a drag out of a window offers: local files and text, or a direct
// save. A direct save (the X11 XdndDirectSave0 protocol) offers one file
// name and nothing else; a drop target that speaks the protocol names the
// file it would make (a folder and that name), and `onSaveFolder` gets that
// folder, only when it is a local folder that exists, together with
// `saveOwner`. Its answer (true: taken) is the drop's answer to the target.
// The target may ask after DoDragDrop returned; a cancelled drag, or one
// dropped where the protocol is not spoken, never calls it. Without X (a
// Wayland session) nothing speaks the protocol: such a drag does nothing.
struct DragSourceData {
    std::vector<std::wstring> files;
    std::wstring text;
    std::wstring saveName;
    bool (*onSaveFolder)(const std::wstring& folder, void* owner) = nullptr;
    void* saveOwner = nullptr;
};

// Runs the drag; returns the effect chosen by the target, or
// DROPEFFECT_NONE when it was cancelled (Esc) or refused. A new drag ends
// the direct save of the one before.
DWORD DoDragDrop(HWND source, const DragSourceData& data, DWORD allowedEffects);
// The owner of a direct save goes away: a drop target asking later is
// refused and nothing is called.
void ForgetDragOwner(void* owner);
// What the last drag answers a drop target that wrote `address` (its URI
// of the file to make) and asked for the direct save: "S" or "F". Drag
// runners of tests act as that target with it.
std::string AnswerDirectSave(const std::string& address);
// Tests replace the interactive drag (null restores it).
typedef DWORD (*DragRunnerFn)(HWND source, const DragSourceData& data, DWORD allowedEffects);
void SetDragRunner(DragRunnerFn runner);
