/*
 * Implements BrowseHost by forwarding each request to the view that shows the current place. At a
 * device root that is the root view alone; elsewhere it is the folder/label pane plus the file
 * pane, each taken from the instance the layout picks. listPlace starts a listing in those views,
 * and refreshPlace, the selection readers, the renames and select-all act on whatever they show.
 * removeFiles builds a removal job and posts it to the engine on a queue registered for that
 * device.
 */
#include "engine/FileServiceRoutes.h"
#include "browse/BrowseFamily.h"

#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// The view that lists the current place's labels or folders: the root view
// at a device's root, else the folder/label pane.
BrowseView* folderView()
{
    SingleBrowse* root = SingleBrowse::getInstance();
    if (root->IsVisible()) return root;
    return LabelBrowse::picked();
}

// The file pane, which shows nothing at a device's root.
FileBrowse* filePane() { return SingleBrowse::getInstance()->IsVisible() ? nullptr : FileBrowse::picked(); }

}  // namespace

void BrowseFamily::listPlace(const BrowseLocation& where)
{
    const std::string& device = where.facc_id;
    if (device.empty()) return;
    const bool pc = IsPcHostedDevice(device);
    // A PC-hosted device is browsed by path, so its label stays empty; a hardware device with no
    // label id is listed at label "0".
    const std::string label = pc ? std::string() : (where.label_id.empty() ? std::string("0") : where.label_id);
    // The result of arrangeFor decides whether the root view alone lists this place.
    const bool root = context().menus.arrangeFor(where);
    // The cast gives both branches of the conditional the common BrowseView* type.
    BrowseView* folders = root ? static_cast<BrowseView*>(SingleBrowse::getInstance()) : LabelBrowse::picked();
    // Only the folder listing is sent in LINK_GROUP_MAIN_VIEW; the file listing below uses
    // LINK_GROUP_NONE.
    folders->listPlace(device, label, where.path, where.label_page_offset, LINK_GROUP_MAIN_VIEW);
    // A device's root shows only the root view: its file pane asks nothing
    // (a PC-hosted device refuses a file listing of no folder).
    if (root) return;
    FileBrowse::picked()->listPlace(device, label, where.path, where.file_page_offset, LINK_GROUP_NONE);
}

void BrowseFamily::refreshPlace()
{
    folderView()->refresh();
    // filePane is null at a root, so only the root view is refreshed there.
    if (FileBrowse* files = filePane()) files->refresh();
}

Json::Value BrowseFamily::selectedLabels() { return folderView()->getSelectedItems(); }

Json::Value BrowseFamily::selectedFiles()
{
    FileBrowse* files = filePane();
    // At a root the caller still gets an empty array rather than null, so it can iterate the
    // result unchanged.
    return files ? files->getSelectedItems() : Json::Value(Json::arrayValue);
}

bool BrowseFamily::isSystemLabel(const std::string& labelId, bool strict)
{
    return LabelBrowse::picked()->isSystemLabel(labelId, strict);
}

// The views key their items by wide ids, so the UTF-8 id from the caller is converted first.
void BrowseFamily::startLabelRename(const std::string& itemId) { LabelBrowse::picked()->startRename(Utf8ToWide(itemId)); }
void BrowseFamily::startFileRename(const std::string& itemId) { FileBrowse::picked()->startRename(Utf8ToWide(itemId)); }
void BrowseFamily::openSelectedFolder() { folderView()->openSelected(); }
void BrowseFamily::selectAllLabels() { folderView()->selectAll(); }

void BrowseFamily::selectAllFiles()
{
    if (FileBrowse* files = filePane()) files->selectAll();
}

HWND BrowseFamily::confirmOwner() { return context().mainWindow.handle(); }

UiLocation BrowseFamily::shownPlace()
{
    const BrowseLocation here = context().mainWindow.currentLocation();
    return UiLocation{here.facc_id, here.label_id, here.path};
}

void BrowseFamily::showLabelPaneWaiting() { LabelBrowse::picked()->showWaiting(); }
void BrowseFamily::showFilePaneWaiting() { FileBrowse::picked()->showWaiting(); }

void BrowseFamily::removeFiles(const RemoveFileRequest& request)
{
    // Without a device no queue can be named, so nothing is posted.
    if (request.deviceId.empty()) return;
    ProcessHelper& engine = context().engine;
    auto* job = new RemoveFileJob;
    // The queue name is the device id plus the remove suffix, so each device's removals share one
    // FIFO queue.
    job->queue_id = engine.registerTaskQueue(request.deviceId + QueueSuffix::REMOVE_FILE, TASK_REMOVE_FILE);
    job->facc_id = request.deviceId;
    job->parent = request.parent;
    // Only mode 1 marks the removal permanent; any other value leaves it false.
    job->permanent = request.mode == 1;
    job->label_ids = request.labels;
    job->file_ids = request.files;
    const int queue = job->queue_id;
    engine.postFifo(kRemoveFile, queue, job);
}
