// Helpers shared by the files of the file and folder menu's actions.
#pragma once

#include "window_links/BrowsePane.h"
#include "platform/ui/UIDefs.h"
#include "menu/FileFolderActions.h"

#include <list>
#include <string>

namespace filemenu_actions::detail {

bool isPc(const std::string& deviceId);
// The root of the device: label "0" (hardware) or the empty path.
bool isRoot(const std::string& deviceId, const std::wstring& location);
// An item's "path" decoded (backslash-u escapes, or UTF-8 as it is) with its
// runs of four and then two backslashes reduced to one.
std::wstring normalisedPath(const Json::Value& item);
// An item's "label_id" as a 64-bit integer in decimal; empty when it has
// none that names a label.
std::wstring labelIdText(const Json::Value& item);
// The place an item or tree node names: its label id text (hardware) or its
// normalised path (PC-hosted).
std::wstring placeOf(const std::string& deviceId, const Json::Value& item);
// The view of a kind the menu acts on: the one it was opened for, else the
// one the main window's layout shows (null before the views are known).
BrowsePane* paneOf(const FileMenuState& state, BrowseKind kind);
// The first selected item (null JSON when there is none).
const Json::Value& firstItem(const FileMenuState& state);
// Information (green) or error (orange) on the main window's toast.
void toast(const std::wstring& text, bool isError);
// The main window's native window (null before it exists).
HWND mainWindowHandle();
// The client's pick dialog of 上传 and folder browser of 下载, over the
// main window.
std::list<std::wstring> pickUploadWithDialog(bool& withHidden);
std::wstring pickDownloadFolderWithDialog();

}  // namespace filemenu_actions::detail
