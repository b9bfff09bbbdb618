// Paste: what the clipboard holds (local files, or the client's own list of
// device items written by copy or cut) goes to one place on a device as one
// job for the task engine. The decision is a pure function of what was read
// (PlanPaste); PasteItems reads the clipboard and the place the user is
// in, carries the plan out and shows its toast, which names the place the
// paste went to. Items pasted into the folder they lie in are not sent when
// that changes nothing (a move; a hardware device's copy, which would file
// them under a parent they already have).
#pragma once

#include "engine/Clipboard.h"
#include "engine/FileServiceRecords.h"
#include "window_links/WindowContext.h"
#include "engine/TransferRecords.h"
#include "results/TaskRecords.h"

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct PasteInput {
    BrowseLocation location;  // the navigator's current place
    std::string deviceId;     // both empty: the current place
    std::wstring targetId;
    std::wstring targetName;  // the target's name (the current place's when both are empty)
    std::vector<std::wstring> localFiles;  // the clipboard's local file list
    // The local files were dropped, not pasted: a drop is taken whole,
    // however many paths it holds (the engine queues them); a paste of
    // local files takes at most 1000.
    bool dropped = false;
    bool hasJson = false;                  // the clipboard text parsed as JSON
    Json::Value json;
    // Whether a device is bound to the account (the list's device must be).
    std::function<bool(const std::string& deviceId)> isBoundDevice;
    // Whether a label of the destination is a type folder (strict form).
    std::function<bool(const std::string& labelId)> isSystemLabel;
    // Whether a local path is an existing folder.
    std::function<bool(const std::wstring& path)> isDirectory;
    // The labels the current place lies in as far as they are known, the
    // root first and the place itself last: a label pasted here from one of
    // them would go into itself.
    std::vector<std::string> labelChain;
    // Every label the destination lies in through any of its parents (a
    // label may be filed under several), as the device told it when asked
    // before the paste went on; `labelsAboveAsked` once that was done.
    std::vector<std::string> labelsAbove;
    bool labelsAboveAsked = false;
};

// The one job a paste sends, by its kind; each kind has its route:
// - AddUploadJob: local files uploaded to the device (kAddUpload);
// - NasOperationJob: a copy or move on the device itself, on the device's
//   operation queue, its `queue_id` (kNasFileOrLabelOperation);
// - DeviceTransferJob: a copy from another device (kTransferToDevice).
using PasteJob = std::variant<std::monostate, std::unique_ptr<AddUploadJob>, std::unique_ptr<NasOperationJob>,
                              std::unique_ptr<DeviceTransferJob>>;

struct PastePlan {
    std::wstring toast;  // empty: nothing is shown
    bool isError = false;
    bool emptyClipboard = false;  // a cut pasted on its own device
    PasteJob job;                 // monostate: nothing is posted

    bool sends() const { return !std::holds_alternative<std::monostate>(job); }
    // The job when it is of kind T, else null.
    template <class T>
    T* jobAs() const
    {
        const auto* held = std::get_if<std::unique_ptr<T>>(&job);
        return held ? held->get() : nullptr;
    }
};

PastePlan PlanPaste(const PasteInput& input);

// Whether the plan pastes labels of a hardware device into one of its
// labels: then the labels above the destination are asked of the device
// first (`deviceId`, `labelId`: the destination).
bool PasteNeedsLabelsAbove(const PastePlan& plan, std::string& deviceId, std::string& labelId);

// True when `folder` is `target` or one of its ancestors, comparing whole
// path components ('\\' and '/' both separate; a trailing separator of
// `folder` is ignored).
bool IsSameOrAncestorPath(const std::wstring& folder, const std::wstring& target);


// Strict type-folder test of a label by the node JSON the navigator keeps
// for the current place: "type" 2 to 8 or 31 to 34.
bool IsStrictSystemLabelType(const Json::Value& node);

// Pastes the clipboard of `context` (local files, or the client's list of
// device items) into a place of a device: label id (hardware) or folder
// path (PC-hosted); both empty: the navigator's current place, as the main
// window of `context` tells it with the labels it lies in. Every outcome
// is a toast on the main window. UI thread.
void PasteItems(const WindowContext& context, const std::string& deviceId, const std::wstring& targetId,
                const std::wstring& targetName = L"");
// Plans a paste of the given input (the clipboard's content, or local
// files dropped on the browse panes), posts its job on `engine` (the
// caller's context's) and shows its toast; a cut pasted on its own device is
// taken off `clipboard`.
void CarryOutPaste(ProcessHelper& engine, const PasteInput& input, SystemClipboard& clipboard);
// The device named the labels above a paste's destination (PasteCheckJob):
// the paste waiting for it is carried out, on the engine it was asked on.
void FinishPasteCheck(const PasteCheckJob& check);

