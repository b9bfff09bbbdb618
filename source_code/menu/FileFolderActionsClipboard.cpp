// The menu's clipboard rows: copy and cut of device items as the client's
// JSON item list, paste into the menu's place, and a file's direct link.
#include "menu/FileFolderActions.h"
#include "menu/MenuFamily.h"
#include "menu/FileFolderActionsShared.h"

#include "engine/ProcessHelper.h"
#include "ui_routines/Paste.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/ItemJson.h"

namespace filemenu_actions {

using namespace detail;

namespace {

std::string textMember(const Json::Value& item, const char* name)
{
    const Json::Value& v = item.isObject() ? item[name] : Json::Value::nullSingleton();
    return v.isString() ? v.asString() : std::string();
}

std::wstring displayName(const FileMenuState& state)
{
    const bool pc = isPc(state.deviceId);
    if (state.kind == MENU_KIND_TREE_NODE) {
        const std::string name = textMember(state.node, "name");
        return pc ? DecodeDeviceText(name) : Utf8ToWide(name);
    }
    const Json::Value& item = firstItem(state);
    std::wstring name;
    if (pc)
        name = DecodeDeviceText(textMember(item, "name"));
    else
        name = Utf8ToWide(textMember(item, state.isFileView ? "file_name" : "name"));
    return L"'" + name + L"'";
}

// The private space (label 1) and the shared space (label 2) of a hardware
// device are never copied or cut, as with the keyboard's copy and cut.
bool holdsSpaceLabel(const FileMenuState& state)
{
    if (isPc(state.deviceId) || (state.kind != MENU_KIND_TREE_NODE && state.isFileView)) return false;
    auto isSpace = [](const Json::Value& item) {
        const std::int64_t id = ItemInt64(item, "label_id");
        return id == 1 || id == 2;
    };
    if (state.kind == MENU_KIND_TREE_NODE) return isSpace(state.node);
    for (const Json::Value& item : state.items)
        if (isSpace(item)) return true;
    return false;
}

}  // namespace

void copyToClipboard(const FileMenuState& state, bool isCut)
{
    const bool treeNode = state.kind == MENU_KIND_TREE_NODE;
    if (!treeNode && state.items.empty()) return;
    if (holdsSpaceLabel(state)) {
        toast(isCut ? L"不允许剪切 私人空间/共享空间!" : L"不允许复制 私人空间/共享空间!", true);
        return;
    }
    Json::Value list(Json::objectValue);
    Json::Value infos(Json::arrayValue);
    if (treeNode)
        infos.append(state.node);
    else
        for (const Json::Value& item : state.items) infos.append(item);
    list["infos"] = infos;
    list["is_file"] = treeNode ? false : state.isFileView;
    list["is_copy"] = !isCut;
    list["facc_id"] = state.deviceId;
    list["parent_label_id"] = WideToUtf8(state.location);
    if (WriteClipboardJson(MenuFamily::context().clipboard, list))
        toast((isCut ? L"已剪切 " : L"已复制 ") + displayName(state), false);
    else
        toast(isCut ? L"剪切失败" : L"复制失败", true);
}

void onCopy(const FileMenuState& state) { copyToClipboard(state, false); }
void onCut(const FileMenuState& state) { copyToClipboard(state, true); }

void onPaste(const FileMenuState& state)
{
    if (state.kind == MENU_KIND_TREE_NODE) {
        // An empty target would mean the navigator's place, not the node.
        const std::wstring target = placeOf(state.deviceId, state.node);
        const std::string name = textMember(state.node, "name");
        if (!target.empty())
            PasteItems(MenuFamily::context(), state.deviceId, target,
                       isPc(state.deviceId) ? DecodeDeviceText(name) : Utf8ToWide(name));
    } else {
        PasteItems(MenuFamily::context(), "", L"");
    }
}

// The link lets anyone holding it read the file: it goes to the clipboard
// and nowhere else (no log, no toast text).
void onCopyPlayLink(const FileMenuState& state)
{
    if (state.kind != MENU_KIND_SELECTION || state.items.size() != 1 || !state.isFileView) return;
    ProcessHelper& ph = MenuFamily::context().engine;
    const std::string url = ph.getNasFileDownloadUrl(state.deviceId, DecodeDeviceText(textMember(firstItem(state), "path")));
    if (url.empty()) {
        toast(L"链接生成失败", true);
        return;
    }
    // A clipboard that refuses the text keeps the user from a link that is
    // not there.
    if (WriteClipboardText(MenuFamily::context().clipboard, url))
        toast(L"复制成功", false);
    else
        toast(L"复制失败", true);
}

}  // namespace filemenu_actions
