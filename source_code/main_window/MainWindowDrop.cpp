// Local files dropped on the main window's folder/label pane or file pane
// are uploaded, as a paste of local files is, but however many there are.

#include "main_window/MainWindow.h"
#include "main_window/MainWindowFamily.h"

#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "ui_routines/Paste.h"
#include "ui_routines/BrowseSelection.h"
#include "navigator/NavigatorUI.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonTableUI.h"

#include <sys/stat.h>

namespace {

constexpr DWORD kDropAccepted = DROPEFFECT_COPY | DROPEFFECT_LINK;

// Selects, in the folder pane, the item that holds `hit` (its tile or its
// row); a blank part of the pane clears the pane's selection, so the drop
// goes to the current place.
void highlightUnder(LabelBrowse* labels, CControlUI* hit)
{
    for (CControlUI* c = hit; c && c != labels; c = c->GetParent()) {
        std::wstring id;
        if (auto* tile = dynamic_cast<CommonListItem*>(c); tile && labels->tileIds.findKey(tile, id)) {
            labels->tileList->selectItems({tile});
            return;
        }
        if (auto* row = dynamic_cast<CommonTableRow*>(c); row && labels->rowIds.findKey(row, id)) {
            labels->table->selectRows({row});
            return;
        }
    }
    labels->clearOwnSelection();
}

// A dropped path is uploaded only when it names an existing regular file
// or folder on this computer (links are followed, as a file manager does).
bool isLocalFileOrFolder(const std::wstring& path)
{
    struct stat st {};
    if (path.empty() || path[0] != L'/' || ::stat(WideToUtf8(path).c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

}  // namespace

DWORD MainWindow::OnDragEnter(CControlUI*, const DropData& data)
{
    dropRefused = !data.hasFileList;
    return dropRefused ? DROPEFFECT_NONE : kDropAccepted;
}

DWORD MainWindow::OnDragOver(CControlUI* hit)
{
    if (dropRefused) return DROPEFFECT_NONE;
    FileBrowse* files = FileBrowse::picked();
    LabelBrowse* labels = LabelBrowse::picked();
    for (CControlUI* c = hit; c; c = c->GetParent()) {
        if (c == files) {
            LabelBrowse::clearSelection();
            return kDropAccepted;
        }
        if (c == labels) {
            FileBrowse::clearSelection();
            highlightUnder(labels, hit);
            return kDropAccepted;
        }
    }
    LabelBrowse::clearSelection();
    FileBrowse::clearSelection();
    return DROPEFFECT_NONE;
}

void MainWindow::OnDropFiles(const DropData& data)
{
    if (dropRefused || !data.hasFileList) return;
    const BrowseLocation here = NavigatorUI::getInstance()->getCurrentLocation();
    if (here.facc_id.empty() || AtDeviceRoot(here)) return;
    // Anything that is not a local file or folder is left out; a drop of
    // nothing else uploads nothing.
    std::vector<std::wstring> paths;
    for (const std::wstring& path : data.files)
        if (isLocalFileOrFolder(path)) paths.push_back(path);
    if (paths.empty()) return;
    LabelBrowse* labels = LabelBrowse::picked();
    std::string device;
    std::wstring target;
    if (!labels->getTargetFolder(device, target) || device != here.facc_id) return;
    PasteInput in;
    in.location = here;
    in.deviceId = device;
    in.targetId = target;
    in.localFiles = std::move(paths);
    in.dropped = true;
    in.isSystemLabel = [labels](const std::string& label) { return labels->isSystemLabel(label, true); };
    in.isDirectory = [](const std::wstring& path) {
        struct stat st {};
        return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    CarryOutPaste(MainWindowFamily::context().engine, in, MainWindowFamily::context().clipboard);
}
