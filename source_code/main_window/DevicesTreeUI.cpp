/*
 * Keeps the device pane as a tree with one row per device id, linked both ways in `devices`.
 * itemOf looks a row up by id, and clicks find the id from the row. Rows start greyed with the
 * default icon. setDeviceOnline swaps the icon, text colour and active state, then lets
 * refreshAvatar put a downloaded picture back. refreshAvatar keeps the active state it found. A
 * click on the root shows the home page and posts an empty navigation. A click on a connected
 * device lists its root and posts a navigation. A device that is not connected only shows a hint.
 */
#include "engine/FileServiceRoutes.h"
#include "main_window/DevicesTreeUI.h"

#include "main_window/MainWindowFamily.h"

#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "navigator/NavigatorUI.h"
#include "store/DBHelper.h"
#include "main_window/MainWindow.h"
#include "menu/FileFolderMenuUI.h"
#include "ui/common/ItemJson.h"
#include "ui/common/CommonImage.h"
#include "ui/common/WeakHintUI.h"

namespace {

constexpr DWORD kOnlineText = 0xFF1F1C1B;
constexpr DWORD kOfflineText = 0xFF868686;

// The device's downloaded picture, when there is one that decodes; a file
// that is no picture leaves the row with its default one.
bool devicePicture(const std::string& deviceId, std::wstring& path)
{
    // Returns false when the store has no path, or when the image measures zero in either
    // dimension.
    if (!MainWindowFamily::context().store.getDeviceThumbnailPath(deviceId, path)) return false;
    const SIZE size = measureImage(path);
    return size.cx > 0 && size.cy > 0;
}

}  // namespace

DevicesTreeUI* DevicesTreeUI::getInstance()
{
    static DevicesTreeUI* instance = new DevicesTreeUI();
    return instance;
}

DevicesTreeUI::DevicesTreeUI()
{
    root = new CommonTreeItem();
    addMyDevicesRoot(root);
}

CommonTreeItem* DevicesTreeUI::itemOf(const std::string& deviceId) const
{
    CommonTreeItem* item = nullptr;
    return devices.findValue(deviceId, item) ? item : nullptr;
}

void DevicesTreeUI::addDevice(const Json::Value& device)
{
    const std::string id = DeviceIdOf(device);
    // An empty or already known id adds nothing, so each id maps to exactly one row.
    if (id.empty() || itemOf(id)) return;
    // An empty list folded the root; the first device shows it open again.
    const bool first = !hasChildren(root);
    // `first` has to be read before addChild, because afterwards the root always has a child.
    auto* item = new CommonTreeItem();
    addChild(root, item, true);
    const std::wstring name = MainWindowFamily::context().engine.getDeviceDisplayName(id);
    item->label->SetText(name.c_str());
    item->setToolTip(name);
    std::wstring picture;
    if (devicePicture(id, picture))
        item->setIcon(picture, true);
    else
        item->setIcon(L"png/nas_6.png", false);
    // Every new row starts offline, whatever the device's state. Only setDeviceOnline changes
    // that.
    item->icon->setActive(false);
    item->label->SetTextColor(kOfflineText);
    devices.insert(id, item);
    if (first) {
        root->onChildrenLoaded();
        root->setExpanded(true);
    }
}

void DevicesTreeUI::removeDevice(const std::string& deviceId)
{
    CommonTreeItem* item = itemOf(deviceId);
    if (!item) return;
    // The map entry is erased before the row goes, so `devices` never holds a removed row.
    devices.eraseByKey(deviceId);
    removeItem(item);
}

void DevicesTreeUI::setDeviceOnline(const std::string& deviceId, bool online)
{
    CommonTreeItem* item = itemOf(deviceId);
    if (!item) return;
    item->setIcon(online ? L"png/nas_4.png" : L"png/nas_6.png", false);
    item->icon->setActive(online);
    item->label->SetTextColor(online ? kOnlineText : kOfflineText);
    // The plain icon set above is replaced again when a downloaded picture exists, and the online
    // active state is kept.
    refreshAvatar(deviceId);
}

void DevicesTreeUI::refreshAvatar(const std::string& deviceId)
{
    CommonTreeItem* item = itemOf(deviceId);
    std::wstring picture;
    if (!item || !devicePicture(deviceId, picture)) return;
    // The active state is read before setIcon and set again after it, so a picture swap keeps the
    // online or offline look.
    const bool active = item->icon->active;
    item->setIcon(picture, true);
    item->icon->setActive(active);
}

void DevicesTreeUI::selectDevice(const std::string& deviceId, bool expand)
{
    CommonTreeItem* item = itemOf(deviceId);
    // A row that is already selected is left alone, and `expand` is then not applied.
    if (!item || item->selected) return;
    item->select();
    item->setExpanded(expand);
}

void DevicesTreeUI::selectRoot()
{
    if (!root->selected) root->select();
    root->setExpanded(true);
}

void DevicesTreeUI::OnRightClick()
{
    // The clicked row is the current item by now (or the last selected one
    // when the click fell beside the rows). The root has no menu; the tree
    // holds no label or folder rows.
    std::string id;
    if (!currentItem || currentItem == root || !devices.findKey(currentItem, id)) return;
    FileFolderMenuUI::getInstance()->showForTreeDevice(id);
}

void DevicesTreeUI::OnItemClick(CommonTreeItem* item)
{
    if (item == root) {
        MainWindow::getInstance()->showHomePage();
        // An empty device id and empty ids make the navigation to the home page.
        postNavigateRequest("", L"", L"");
        return;
    }
    std::string id;
    if (!devices.findKey(item, id)) return;
    ProcessHelper& ph = MainWindowFamily::context().engine;
    if (!ph.isDeviceConnected(id)) {
        WeakHintUI::getMainInstance()->show(ph.getDeviceDisplayName(id) + L" 设备未连接", true);
        return;
    }
    openTreeDeviceRoot(id);
    // A hardware device gets parent label "" and label "0". A PC-hosted one gets an empty parent
    // path and path.
    postNavigateRequest(id, L"", IsPcHostedDevice(id) ? L"" : L"0");
}

void DevicesTreeUI::postNavigateRequest(const std::string& deviceId, const std::wstring& firstId,
                                        const std::wstring& secondId)
{
    // The loading look is shown before the request is posted.
    NavigatorUI::getInstance()->showLoadingLook();
    auto request = std::make_unique<NavigateRequest>();
    request->facc_id = deviceId;
    if (IsPcHostedDevice(deviceId)) {
        request->parent_path = firstId;
        request->path = secondId;
    } else {
        request->parent_label_id = firstId;
        request->label_id = secondId;
    }
    MainWindowFamily::context().engine.post(kNavigate, std::move(request), LINK_GROUP_NAVIGATOR);
}

void DevicesTreeUI::postDeviceRootListings(const std::string& deviceId)
{
    BrowseLocation root;
    root.facc_id = deviceId;
    // Moved in, not copied from the literal (a false -Wrestrict of GCC 12).
    if (!IsPcHostedDevice(deviceId)) root.label_id = std::string("0");
    MainWindowFamily::context().browse.listPlace(root);
}

// Only forwards to postDeviceRootListings. The connection check is made by OnItemClick before it
// calls this.
void DevicesTreeUI::openTreeDeviceRoot(const std::string& deviceId) { postDeviceRootListings(deviceId); }
