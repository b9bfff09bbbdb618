// Drag and drop of the windows.
//
// DropHelper is the drop target every WindowBaseUI carries: it finds the
// control under the cursor (a client point of the window's root "layout")
// and forwards a drag to the window's OnDragEnter / OnDragOver hooks and a
// drop of local files to OnDropFiles. Only windows that call
// registerDragDrop receive drops.
//
// CommonDragableData runs one drag-out of selected items. The drag carries
// no files: it offers a file name for a direct save, and the folder the
// drop target names is handed to the owner, who downloads the items there.
#pragma once

#include "platform/ui/UIDragDrop.h"

class CControlUI;
class WindowBaseUI;

class DropHelper : public IDropTargetUI {
public:
    explicit DropHelper(WindowBaseUI* owner);
    ~DropHelper() override;
    DropHelper(const DropHelper&) = delete;
    DropHelper& operator=(const DropHelper&) = delete;

    WindowBaseUI* owner = nullptr;

    // The control under a client point of the owner (null when none).
    CControlUI* hitTest(POINT client) const;
    DWORD DragEnter(const DropData& data, POINT client) override;
    DWORD DragOver(POINT client) override;
    void DragLeave() override {}
    // OnDropFiles when the data carries a file list; otherwise nothing.
    void Drop(const DropData& data, POINT client) override;

    // Starts or stops receiving drops on the owner's window.
    bool registerDragDrop();
    void revokeDragDrop();
    bool isRegistered() const { return m_registered; }

private:
    bool m_registered = false;
};

// Answers of the drag source while a drag runs.
enum class DragContinue { Continue, Drop, Cancel };

class CommonDragableData {
public:
    // Esc cancels; the drag goes on while the left button is held; a
    // release drops.
    static DragContinue queryContinueDrag(bool escapePressed, DWORD keyState);
    // What a drag out offers: the direct save of `name`, whose folder goes
    // to `onFolder` with `owner` (see DragSourceData).
    static DragSourceData sourceData(const std::wstring& name, bool (*onFolder)(const std::wstring& folder, void* owner),
                                     void* owner);
    // Runs one drag out of the window (a nested loop until the drop or the
    // cancel); the effect the target chose, DROPEFFECT_NONE when cancelled.
    // Tests replace the loop with SetDragRunner.
    static DWORD doDragDrop(HWND source, const std::wstring& name,
                            bool (*onFolder)(const std::wstring& folder, void* owner), void* owner);
};
