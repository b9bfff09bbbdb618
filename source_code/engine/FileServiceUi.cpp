// Calls of the device file services into the windows (through UiHooks) and
// their own stand-ins for them.

#include "engine/FileServiceRoutes.h"
#include "engine/FileServiceUi.h"

#include "engine/DeviceConnection.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "quillmerecommon/TextConvert.h"

void UiDevicesTreeRequestChildFolders(ProcessHelper& engine, const std::string& deviceId, const std::wstring& node) {
    auto rq = new TreeChildrenRequest;
    rq->faccId = deviceId;
    // The node text becomes the path on a PC-hosted device and the ANSI label id otherwise, the
    // split that sendTreeNodeFailed also uses.
    if (IsPcHostedDevice(deviceId))
        rq->path = node;
    else
        rq->labelId = WideToAnsi(node);
    // First in first out on the engine, as TASK_LIST_TREE_CHILDREN, handled by
    // FolderTrees::listTreeChildrenMain.
    engine.postFifo(kListTreeChildren, rq);
}

bool UiSortMenuGetLabelViewSort(int& sortType, bool& asc) {
    DBHelper& db = DBHelper::getInstance();
    sortType = db.getLabelSortType();
    asc = db.isLabelSortAsc();
    // The return is the stored ascending flag, so false means descending order, not a failed read.
    return asc;
}

BrowseLocation UiNavigatorGetCurrentLocation() {
    BrowseLocation location;
    UiHooks h = GetUiHooks();
    // With no navigator hooked, the location stays default-constructed.
    if (h.navigatorGetCurrentLocation) h.navigatorGetCurrentLocation(location);
    return location;
}

bool UiVideoPlayerInitNetMedia(const std::string& url) {
    UiHooks h = GetUiHooks();
    // With no player hooked, the net media is reported as not started.
    return h.videoPlayerInitNetMedia ? h.videoPlayerInitNetMedia(url) : false;
}

// Always goes through the process's single ProcessHelper, whatever engine the caller holds.
void SetPlayerCurrentItem(const PlayerItem& item) { ProcessHelper::getInstance().fileServices().setPlayerItem(item); }

PlayerItem GetPlayerCurrentItem() { return ProcessHelper::getInstance().fileServices().playerItem(); }
