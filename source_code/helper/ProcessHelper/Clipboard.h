#pragma once
// The client's clipboard formats, without Qt: the client's own list of
// device items (compact JSON text) and local file lists. The shell connects
// the system clipboard (the control library's UIClipboard.h) through
// SetClipboardSeam; until then every read finds nothing and every write
// fails.

#include <string>
#include <vector>

#include <json/value.h>

// The system clipboard as the engine sees it (all on the UI thread).
struct ClipboardSeam {
    // Replaces the clipboard's contents with `text`; false when the
    // clipboard cannot be written.
    bool (*writeText)(const std::wstring& text) = nullptr;
    // The clipboard's text; false when it cannot be read or holds none.
    bool (*readText)(std::wstring& out) = nullptr;
    // The local file list on the clipboard; `hasDropEffect` tells whether the
    // copy-or-cut mark came with it. False when there is no file list.
    bool (*readFiles)(std::vector<std::wstring>& paths, bool& hasDropEffect) = nullptr;
};
void SetClipboardSeam(const ClipboardSeam& seam);
ClipboardSeam GetClipboardSeam();

// The client's device items on the clipboard.
struct ClipboardItems {
    bool is_copy = true;          // false: cut (the paste moves)
    std::string facc_id;          // the items' device
    std::string parent_label_id;  // label id (hardware) or folder path (PC-hosted; may be "")
    bool is_file = false;         // true: files; false: labels or folders
    Json::Value infos{Json::arrayValue};  // the device's own item objects
};

// The clipboard text of a list: compact JSON, members in byte order, then
// one line feed.
std::string EncodeClipboardItems(const ClipboardItems& items);
Json::Value ClipboardItemsToJson(const ClipboardItems& items);

// Checks that a parsed clipboard value is the client's item list before
// anything acts on it: an object with "is_copy" and "is_file" booleans, a
// "facc_id" text naming a device, a "parent_label_id" text (decimal label id
// on a hardware device), and a non-empty "infos" array whose members are
// objects carrying the id and name members their kind needs (labels:
// "label_id" and "name"; hardware files: "file_id" and "file_name";
// PC-hosted items: "path" and "name"), with non-empty names. False, with
// the reason in `why` when given, for anything else; `out` is then
// untouched.
bool ParseClipboardItems(const Json::Value& value, ClipboardItems& out, std::string* why = nullptr);
