// The clipboard routines of ProcessHelper and the client's item-list format.

#include "engine/Clipboard.h"

#include <json/reader.h>

#include <memory>
#include <mutex>

#include "engine/DeviceConnection.h"
#include "engine/HttpResult.h"
#include "engine/ProcessHelper.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// Stores the reason only when the caller passed somewhere to put it, and always returns false so
// that a check can end with a single return fail(...).
bool fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// An id may be a non-empty string or an integer; a boolean is refused explicitly, so true or false
// never passes as an id.
bool isIdValue(const Json::Value& v) {
    if (v.isString()) return !v.asString().empty();
    return v.isIntegral() && !v.isBool();
}

// A name must be a non-empty string with no NUL byte inside it.
bool isNameValue(const Json::Value& v) {
    if (!v.isString()) return false;
    const std::string s = v.asString();
    return !s.empty() && s.find('\0') == std::string::npos;
}

// Only ASCII digits count, with no sign or spaces; "" is refused and "0012" passes.
bool isDecimal(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The write counts only when reading the clipboard back gives exactly the same text. A failed
// write, a failed read or different contents all give false.
bool writeAndCompare(SystemClipboard& clipboard, const std::wstring& text) {
    if (!clipboard.writeText(text)) return false;
    std::wstring back;
    return clipboard.readText(back) && back == text;
}

}  // namespace

// The result always has all five members. An infos that is not an array is written as an empty
// array.
Json::Value ClipboardItemsToJson(const ClipboardItems& items) {
    Json::Value v(Json::objectValue);
    v["facc_id"] = items.facc_id;
    v["infos"] = items.infos.isArray() ? items.infos : Json::Value(Json::arrayValue);
    v["is_copy"] = items.is_copy;
    v["is_file"] = items.is_file;
    v["parent_label_id"] = items.parent_label_id;
    return v;
}

// The trailing line feed matches the text that WriteClipboardJson puts on the clipboard.
std::string EncodeClipboardItems(const ClipboardItems& items) { return JsonCompact(ClipboardItemsToJson(items)) + "\n"; }

bool ParseClipboardItems(const Json::Value& value, ClipboardItems& out, std::string* why) {
    // The checks run in a fixed order, and only the first one that fails gives its reason.
    if (!value.isObject()) return fail(why, "not an object");
    const Json::Value& isCopy = JsonMember(value, "is_copy");
    const Json::Value& isFile = JsonMember(value, "is_file");
    const Json::Value& device = JsonMember(value, "facc_id");
    const Json::Value& parent = JsonMember(value, "parent_label_id");
    const Json::Value& infos = JsonMember(value, "infos");
    if (!isCopy.isBool()) return fail(why, "is_copy is not a boolean");
    if (!isFile.isBool()) return fail(why, "is_file is not a boolean");
    if (!device.isString() || device.asString().empty()) return fail(why, "facc_id is not a device id");
    if (!parent.isString()) return fail(why, "parent_label_id is not a text");
    if (!infos.isArray() || infos.empty()) return fail(why, "infos is not a non-empty array");
    const std::string deviceId = device.asString();
    // On a PC-hosted device the parent is a folder path, so any text passes, including "". Any
    // other device needs a decimal label id.
    const bool pc = IsPcHostedDevice(deviceId);
    if (!pc && !isDecimal(parent.asString())) return fail(why, "parent_label_id is not a label id");
    const bool files = isFile.asBool();
    // Every item is checked before anything is stored, so one bad item rejects the whole list.
    // Which members are required depends on the device kind first and then on is_file.
    for (const Json::Value& item : infos) {
        if (!item.isObject()) return fail(why, "an item is not an object");
        if (pc) {
            if (!isNameValue(JsonMember(item, "path")) || !isNameValue(JsonMember(item, "name")))
                return fail(why, "an item lacks its path or name");
        } else if (files) {
            if (!isIdValue(JsonMember(item, "file_id")) || !isNameValue(JsonMember(item, "file_name")))
                return fail(why, "a file lacks its file_id or file_name");
        } else {
            if (!isIdValue(JsonMember(item, "label_id")) || !isNameValue(JsonMember(item, "name")))
                return fail(why, "a label lacks its label_id or name");
        }
    }
    // `out` is written only here, after all checks have passed.
    out.is_copy = isCopy.asBool();
    out.is_file = files;
    out.facc_id = deviceId;
    out.parent_label_id = parent.asString();
    out.infos = infos;
    return true;
}

std::vector<std::wstring> ReadClipboardFiles(SystemClipboard& clipboard) {
    std::vector<std::wstring> paths;
    bool effect = false;
    // A file list without the copy-or-cut mark is treated the same as no list at all.
    if (!clipboard.readFiles(paths, effect) || !effect) return {};
    return paths;
}

bool WriteClipboardJson(SystemClipboard& clipboard, const Json::Value& value) {
    // The JSON is compacted as UTF-8 and widened from UTF-8, while WriteClipboardText widens its
    // text from the narrow code page.
    return writeAndCompare(clipboard, Utf8ToWide(JsonCompact(value) + "\n"));
}

bool WriteClipboardText(SystemClipboard& clipboard, const std::string& text) {
    return writeAndCompare(clipboard, AnsiToWide(text));
}

bool ReadClipboardJson(SystemClipboard& clipboard, Json::Value& out) {
    std::wstring text;
    if (!clipboard.readText(text)) return false;
    Json::Value parsed;
    // `out` is replaced only when the text parses; otherwise it keeps its old value.
    if (!ParseJsonText(WideToUtf8(text), parsed)) return false;
    out = std::move(parsed);
    return true;
}
