#pragma once
// The client's clipboard formats, without Qt: the client's own list of
// device items (compact JSON text) and local file lists, read and written
// through a SystemClipboard. The windows are handed the desktop's clipboard
// in their context (the shell makes it on the control library's
// UIClipboard.h); tests hand a clipboard of their own.

#include <string>
#include <vector>

#include <json/value.h>

// A clipboard as the client's routines use it (all on the UI thread).
class SystemClipboard {
public:
    // Replaces the clipboard's contents with `text`; false when the
    // clipboard cannot be written.
    virtual bool writeText(const std::wstring& text) = 0;
    // The clipboard's text; false when it cannot be read or holds none.
    virtual bool readText(std::wstring& out) = 0;
    // The local file list on the clipboard; `hasDropEffect` tells whether the
    // copy-or-cut mark came with it. False when there is no file list.
    virtual bool readFiles(std::vector<std::wstring>& paths, bool& hasDropEffect) = 0;
    // Empties the clipboard.
    virtual void clear() = 0;

protected:
    ~SystemClipboard() = default;
};

// The local files on the clipboard with their copy-or-cut mark (none
// without it: a file list without the mark is no file manager's copy).
std::vector<std::wstring> ReadClipboardFiles(SystemClipboard& clipboard);
// Writes `value` as one compact line and reads it back: true only when the
// clipboard holds exactly that text afterwards.
bool WriteClipboardJson(SystemClipboard& clipboard, const Json::Value& value);
// The same for a text (the play link of a file).
bool WriteClipboardText(SystemClipboard& clipboard, const std::string& text);
// The clipboard's text parsed as JSON; false when there is no text or it
// is no JSON the client reads (too deep, malformed).
bool ReadClipboardJson(SystemClipboard& clipboard, Json::Value& out);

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
