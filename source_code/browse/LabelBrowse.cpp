/*
 * Fills the folder side of browsing and moves through it: pages of labels of a hardware device, or
 * of folders of a PC-hosted one. The BrowseView members here build those pages for both
 * LabelBrowse, the pane beside the file pane, and SingleBrowse, the device-root view. Opening an
 * item posts a navigate request and a listing for the label pane, then has the paired FileBrowse
 * list the files of the same place. LabelBrowse also answers questions about the target folder and
 * a label's type, using the JSON kept per row and falling back to the main window's current
 * location.
 */
#include "engine/FileServiceRoutes.h"
#include "browse/LabelBrowse.h"
#include "engine/DeviceConnection.h"

#include "browse/BrowseItems.h"
#include "browse/BrowseListItem.h"
#include "browse/BrowseSettings.h"
#include "browse/FileBrowse.h"
#include "engine/HttpResult.h"
#include "engine/ProcessHelper.h"
#include "store/DBHelper.h"
#include "browse/BrowseFamily.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/UiTextHelpers.h"

#include <set>

namespace {

constexpr int kTimeWidths[9] = {220, 250, 250, 300, 350, 400, 450, 500, 600};

struct Icons {
    const wchar_t* row;
    const wchar_t* tile;
};
// Hardware devices in label mode use one icon pair; PC-hosted devices, and hardware outside label
// mode, use the other.
Icons iconsFor(bool pc)
{
    if (!pc && BrowseFamily::context().store.isLabelMode()) return {L"png/folder_2.png", L"png/folder_5.png"};
    return {L"png/folder_4.png", L"png/folder_15.png"};
}

}  // namespace

// Used by both label and folder pages. Rows get only a name and a time column, and items keyed by
// id keep each element's JSON, so an empty or repeated id adds nothing.
void BrowseView::fillFolderPage(const Json::Value& list, bool pc)
{
    const Icons icons = iconsFor(pc);
    if (!list.isArray()) return;
    for (const Json::Value& element : list) {
        if (!element.isObject()) continue;
        // The id is the path for PC-hosted folders and the label id as text for hardware labels.
        const std::wstring id = pc ? ItemText(element, "path", true) : ItemIdText(element, "label_id");
        if (id.empty() || items.count(id)) continue;
        const std::wstring name = ItemText(element, "name", pc);
        const std::wstring time = FormatDateTime(JsonInt(element, pc ? "modify_time" : "updated_time", 0));
        items[id] = element;
        CommonTableName* cell = nullptr;
        CommonTableRow* row = addItemRow(id, name, false, &cell);
        cell->icon->setImage(icons.row);
        auto* timeCell = new CommonTableLabel();
        timeCell->label->SetText(time.c_str());
        timeCell->label->SetToolTip(time.c_str());
        table->addCell(row, timeCell);
        addItemTile(id, name, false)->setPicture(icons.tile);
    }
}

// ----- LabelBrowse -----

LabelBrowse::LabelBrowse(int inst) : BrowseView(BrowseKind::Labels, inst) {}

// The label pane takes a third of the window. With a time width of 220, w 1500 gives the names 500
// - 220 = 280. The device pane width is not used.
void LabelBrowse::updateColumnWidths(int w, int)
{
    for (LabelBrowse* view : {getInstance(), getStackedInstance()}) {
        const int time = dpiValueAt(kTimeWidths, view->dpiIndex);
        view->table->header->setColumnWidth(0, w / 3 - time);
        view->table->header->setColumnWidth(1, time);
    }
}



void BrowseView::showLabelPage(const LabelListResult& result)
{
    beginPage();
    setHeaderArrows();
    deviceId = result.request.faccId;
    labelId = result.request.labelId;
    const std::int64_t count = JsonInt(result.answer, "count", 0);
    fillFolderPage(JsonMember(result.answer, "labels"), false);
    // The search box shows for every label except "0".
    searchBox->SetVisible(labelId != "0");
    finishPaging(std::to_wstring(count) + L"目录", count, result.request.offset, result.request.limit);
}

void BrowseView::showPathPage(const PathListResult& result, bool rootView)
{
    beginPage();
    setHeaderArrows();
    deviceId = result.request.faccId;
    path = result.request.path;
    const Json::Value& list = JsonMember(result.answer, "data");
    // The root view counts what it got; the pane shows the device's count.
    const std::int64_t count = !rootView              ? JsonInt(result.answer, "count", 0)
                               : list.isArray() ? static_cast<std::int64_t>(list.size())
                                                : 0;
    fillFolderPage(list, true);
    // Only the root view changes search visibility, showing the box once a path is open.
    if (rootView) searchBox->SetVisible(!path.empty());
    finishPaging(std::to_wstring(count) + L"目录", count, result.request.offset, result.request.limit);
}

void LabelBrowse::showLabels(const LabelListResult& result) { showLabelPage(result); }
void LabelBrowse::showFolders(const PathListResult& result) { showPathPage(result, false); }

void LabelBrowse::openLabel(const std::string& parentLabelId, const std::string& label)
{
    // The waiting and loading looks come first. Then the navigator is told of the move, and this
    // pane's listing of the label's first page is posted on the main-view group.
    showWaiting();
    BrowseFamily::context().mainWindow.showLoadingLook();
    NavigateRequest navigate;
    navigate.facc_id = deviceId;
    // Label ids go as UTF-8 in the listing but as wide text in the navigate request.
    navigate.parent_label_id = Utf8ToWide(parentLabelId);
    navigate.label_id = Utf8ToWide(label);
    BrowseFamily::context().engine.post(kNavigate, new NavigateRequest(navigate), LINK_GROUP_NAVIGATOR);
    searchBox->clear();
    postListing(deviceId, label, L"", 0, L"", LINK_GROUP_MAIN_VIEW);
}

void LabelBrowse::openFolder(const std::wstring& parentPath, const std::wstring& folder)
{
    showWaiting();
    BrowseFamily::context().mainWindow.showLoadingLook();
    NavigateRequest navigate;
    navigate.facc_id = deviceId;
    navigate.parent_path = parentPath;
    navigate.path = folder;
    // Sends entryPath, the folder last opened from the root view, as the top of this descent.
    navigate.top_path = entryPath;
    BrowseFamily::context().engine.post(kNavigate, new NavigateRequest(navigate), LINK_GROUP_NAVIGATOR);
    searchBox->clear();
    postListing(deviceId, "", folder, 0, L"", LINK_GROUP_MAIN_VIEW);
}

void LabelBrowse::openItem(const std::wstring& id)
{
    if (!items.count(id)) return;
    // Instance 0 pairs with the primary file pane; any other instance pairs with the stacked one.
    FileBrowse* files = instance == 0 ? FileBrowse::getInstance() : FileBrowse::getStackedInstance();
    // The file pane's deviceId must be set first, because listFolderFiles and listLabelFiles post
    // with it.
    files->deviceId = deviceId;
    if (IsPcHostedDevice(deviceId)) {
        openFolder(path, id);
        files->listFolderFiles(id);
    } else {
        const std::string label = WideToUtf8(id);
        openLabel(labelId, label);
        files->listLabelFiles(label);
    }
}

void LabelBrowse::afterSelectionChanged(bool)
{
    // Mirrors FileBrowse: focus comes here and the file pane's selection is cleared.
    BrowseFamily::context().engine.focusedBrowsePane = FOCUSED_PANE_FOLDERS;
    FileBrowse::clearSelection();
    BrowseFamily::context().mainWindow.selectDevice(deviceId, true);
}

bool LabelBrowse::getTargetFolder(std::string& deviceOut, std::wstring& locationOut) const
{
    deviceOut = deviceId;
    // One selected item is the target, valid only if it is a known, non-empty id. With none or
    // several selected, the current folder or label is the target, and that case always returns
    // true.
    const std::vector<std::wstring> selected = shownSelectionIds();
    if (selected.size() == 1) {
        locationOut = selected[0];
        return !selected[0].empty() && items.count(selected[0]);
    }
    locationOut = IsPcHostedDevice(deviceId) ? path : Utf8ToWide(labelId);
    return true;
}

const Json::Value& LabelBrowse::jsonOf(const std::string& label, Json::Value& holder) const
{
    // Labels on this page use their row's JSON. Any other id falls back to a copy of the current
    // location's node in holder, which must outlive the returned reference.
    auto it = items.find(Utf8ToWide(label));
    if (it != items.end()) return it->second;
    holder = BrowseFamily::context().mainWindow.currentLocation().node;
    return holder;
}

bool LabelBrowse::isSystemLabel(const std::string& label, bool strict) const
{
    Json::Value holder;
    // A missing type reads as 0 before the strict or loose check.
    return isSystemLabelType(static_cast<int>(JsonInt(jsonOf(label, holder), "type", 0)), strict);
}

bool LabelBrowse::canCreateFolder(const std::string& label) const
{
    Json::Value holder;
    const Json::Value& json = jsonOf(label, holder);
    // No type member means a folder may be created; otherwise any of the listed type values
    // refuses it.
    if (JsonMember(json, "type").isNull()) return true;
    static const std::set<std::int64_t> blocked = {4, 5, 6, 7, 8, 31, 32, 33, 34};
    return !blocked.count(JsonInt(json, "type", 0));
}

// ----- SingleBrowse -----

SingleBrowse* SingleBrowse::getInstance()
{
    // Made on the first call and kept from then on.
    static SingleBrowse* instance = new SingleBrowse();
    return instance;
}

SingleBrowse::SingleBrowse() : BrowseView(BrowseKind::Root, 0) {}

void SingleBrowse::updateColumnWidths(int w, int p)
{
    SingleBrowse* view = getInstance();
    // Less the window's frame and the pane's line, as the file pane's names.
    view->table->header->setColumnWidth(0, w - p - 8);
    // Zero width hides the time column in the root view.
    view->table->header->setColumnWidth(1, 0);
}



void SingleBrowse::showLabels(const LabelListResult& result) { showLabelPage(result); }
void SingleBrowse::showFolders(const PathListResult& result) { showPathPage(result, true); }

void SingleBrowse::openItem(const std::wstring& id)
{
    // The root view hands off to the primary label and file panes, which are set to this device
    // before the id is checked.
    BrowseFamily::context().mainWindow.showLabelFilePanel(true);
    LabelBrowse* labels = LabelBrowse::getInstance();
    FileBrowse* files = FileBrowse::getInstance();
    labels->deviceId = deviceId;
    files->deviceId = deviceId;
    if (!items.count(id)) return;
    if (IsPcHostedDevice(deviceId)) {
        // entryPath is set before openFolder, because openFolder sends it as top_path.
        labels->entryPath = id;
        labels->openFolder(path, id);
        files->listFolderFiles(id);
    } else {
        const std::string label = WideToUtf8(id);
        labels->openLabel(labelId, label);
        files->listLabelFiles(label);
    }
}

void SingleBrowse::afterSelectionChanged(bool ownSelectionEmpty)
{
    BrowseFamily::context().mainWindow.selectDevice(deviceId, true);
    // The file pane's selection is cleared only when this view has a selection of its own.
    if (!ownSelectionEmpty) FileBrowse::clearSelection();
}
