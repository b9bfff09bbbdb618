// Results of the browse views: pages of labels, folders and files, listing
// failures, thumbnails, renames, removals and finished uploads. A page is shown only where
// the user still is (or where the view last asked to go); an answer for
// another device or place is dropped unseen.
#include "browse/BrowseResults.h"

#include "browse/FileBrowse.h"
#include "engine/DeviceConnection.h"
#include "browse/LabelBrowse.h"
#include "browse/BrowseSettings.h"
#include "engine/FileServiceRecords.h"
#include "engine/FileServiceUi.h"
#include "engine/HttpResult.h"
#include "store/DBRecords.h"
#include "results/TaskIds.h"
#include "results/TaskRecords.h"
#include "dispatch/ProcessUIHelper.h"
#include "browse/BrowseFamily.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

#include <list>

namespace {


void storeLabelOffset(std::int64_t offset) { BrowseFamily::context().mainWindow.keepPageOffset(false, offset); }

void storeFileOffset(std::int64_t offset) { BrowseFamily::context().mainWindow.keepPageOffset(true, offset); }

// A page of files the file pane accepted, listed in the answer's member
// `list`: an empty page past the end is turned back from; any other is
// shown and its offset kept.
template <class Result>
void showFilePage(const Result& r, const char* list, void (FileBrowse::*show)(const Result&))
{
    FileBrowse* view = FileBrowse::picked();
    if (view->turnBackFromEmptyPage(JsonMember(r.answer, list), JsonInt(r.answer, "count", 0), r.request.offset,
                                    r.request.limit))
        return;
    storeFileOffset(r.request.offset);
    (view->*show)(r);
    view->showByMode();
    view->afterPageShown();
}

// A change of the user's own to `place` of `device` finished: where that
// place is on screen (below a device root), both panes list it again.
void relistIfShown(const std::string& device, const std::wstring& place)
{
    const BrowseLocation here = BrowseFamily::context().mainWindow.currentLocation();
    if (device.empty() || device != here.facc_id || place.empty()) return;
    const bool pc = IsPcHostedDevice(device);
    const std::wstring shown = pc ? here.path : Utf8ToWide(here.label_id);
    if (shown != place || (!pc && place == L"0")) return;
    LabelBrowse::picked()->relistKeeping();
    FileBrowse::picked()->relistKeeping();
}

}  // namespace

void BrowseResultHandlers::routeResults(ResultRoutes& routes)
{
    routes.route<&BrowseResultHandlers::showLabelPage>(kLabelPage, *this);
    routes.route<&BrowseResultHandlers::showLabelFilePage>(kLabelFilePage, *this);
    routes.route<&BrowseResultHandlers::showFolderPage>(kFolderPage, *this);
    routes.route<&BrowseResultHandlers::showFolderFilePage>(kFolderFilePage, *this);
    routes.route<&BrowseResultHandlers::showLoadFailure>(kListFailed, *this);
    routes.route<&BrowseResultHandlers::removeBrowseItems>(kFilesRemoved, *this);
    routes.route<&BrowseResultHandlers::updateNasFileThumbnail>(kFileThumbnail, *this);
    routes.route<&BrowseResultHandlers::refreshAfterCopyMove>(kCopiedOrMoved, *this);
    routes.route<&BrowseResultHandlers::refreshAfterTransfer>(kSavedToDevice, *this);
    routes.route<&BrowseResultHandlers::refreshAfterNewFolder>(kFolderCreated, *this);
    routes.route<&BrowseResultHandlers::applyRenameResult>(kRenamed, *this);
    routes.route<&BrowseResultHandlers::relistAfterUpload>(kFileTaskChanged, *this);
}

void BrowseResultHandlers::showLabelPage(LabelListResult& r)
{
    if (r.request.faccId.empty() || IsPcHostedDevice(r.request.faccId)) return;
    const LabelListRequest& rq = r.request;
    BrowseView* view = nullptr;
    if (!useLiveBrowseInstances())
        view = LabelBrowse::getStackedInstance();
    else if (rq.labelId == "0")
        view = SingleBrowse::getInstance();
    else
        view = LabelBrowse::getInstance();
    if (!view->acceptsListing(rq.faccId, rq.labelId, L"")) return;
    if (view->turnBackFromEmptyPage(JsonMember(r.answer, "labels"), JsonInt(r.answer, "count", 0), rq.offset,
                                    rq.limit))
        return;
    storeLabelOffset(rq.offset);
    if (auto* root = dynamic_cast<SingleBrowse*>(view))
        root->showLabels(r);
    else
        static_cast<LabelBrowse*>(view)->showLabels(r);
    view->showByMode();
    view->afterPageShown();
}

void BrowseResultHandlers::showFolderPage(PathListResult& r)
{
    if (!IsPcHostedDevice(r.request.faccId)) return;
    const PathListRequest& rq = r.request;
    if (!useLiveBrowseInstances()) return storeLabelOffset(rq.offset);
    if (rq.path.empty()) {
        SingleBrowse* root = SingleBrowse::getInstance();
        if (!root->acceptsListing(rq.faccId, "", rq.path)) return;
        storeLabelOffset(rq.offset);
        root->showFolders(r);
        root->showByMode();
        return;
    }
    LabelBrowse* pane = LabelBrowse::getInstance();
    if (!pane->acceptsListing(rq.faccId, "", rq.path)) return;
    if (pane->turnBackFromEmptyPage(JsonMember(r.answer, "data"), JsonInt(r.answer, "count", 0), rq.offset, rq.limit))
        return;
    storeLabelOffset(rq.offset);
    pane->showFolders(r);
    pane->showByMode();
    pane->afterPageShown();
}

void BrowseResultHandlers::showLabelFilePage(LabelListResult& r)
{
    if (r.request.faccId.empty() || IsPcHostedDevice(r.request.faccId)) return;
    if (!FileBrowse::picked()->acceptsListing(r.request.faccId, r.request.labelId, L"")) return;
    showFilePage(r, "contents", &FileBrowse::showLabelFiles);
}

void BrowseResultHandlers::showFolderFilePage(PathListResult& r)
{
    if (!IsPcHostedDevice(r.request.faccId)) return;
    if (!FileBrowse::picked()->acceptsListing(r.request.faccId, "", r.request.path)) return;
    showFilePage(r, "data", &FileBrowse::showFolderFiles);
}

void BrowseResultHandlers::showLoadFailure(ListFailure& f)
{
    BrowseView* view = nullptr;
    if (f.filePane)
        view = FileBrowse::getInstance();
    else if (SingleBrowse::getInstance()->IsVisible())
        // At a device root the root view is the one shown: its retry
        // panel takes the failure, so no waiting panel is left spinning.
        view = SingleBrowse::getInstance();
    else
        view = LabelBrowse::getInstance();
    // A failure of a place the user has left is dropped, as its page would be.
    if (!view->acceptsListing(f.faccId, f.labelId, f.path)) return;
    view->showFailure(f.text);
}

void BrowseResultHandlers::updateNasFileThumbnail(ThumbnailResult& r)
{
    QM_LOG("UPDATE NAS THUMBNAIL TO UI: facc_id(%s), file_id(%s), local_path(%s)", r.facc_id.c_str(),
           WideToUtf8(r.file_id).c_str(), WideToUtf8(r.local_path).c_str());
    FileBrowse::getInstance()->updateNasFileThumbnail(r);
}

void BrowseResultHandlers::applyRenameResult(RenameJob& job)
{
    const BrowseLocation here = BrowseFamily::context().mainWindow.currentLocation();
    // A rename made somewhere the user has left since changes nothing here.
    const std::wstring place = IsPcHostedDevice(here.facc_id) ? here.path : Utf8ToWide(here.label_id);
    if (job.facc_id.empty() || job.facc_id != here.facc_id || job.parent != place) return;
    if (job.is_file) {
        FileBrowse::getInstance()->refresh();
        return;
    }
    UiDevicesTreeRequestChildFolders(BrowseFamily::context().engine, job.facc_id, job.parent);
    LabelBrowse::getInstance()->refresh();
}

void BrowseResultHandlers::refreshAfterCopyMove(NasOperationJob& job)
{
    // A copy or move the device finished: the destination tree reloads the
    // folders it touched. The browse views are refreshed by their own user.
    if (job.facc_id.empty()) return;
    if (!job.destination.empty()) UiDevicesTreeRequestChildFolders(BrowseFamily::context().engine, job.facc_id, job.destination);
    if (!job.source_parent.empty()) UiDevicesTreeRequestChildFolders(BrowseFamily::context().engine, job.facc_id, job.source_parent);
    // The place shown is listed again when the paste changed it: as the
    // destination, or as the source of a move.
    relistIfShown(job.facc_id, job.destination);
    if (!job.is_copy && job.source_parent != job.destination) relistIfShown(job.facc_id, job.source_parent);
}

// A copy to another device or a new folder ended (done or refused): the
// place it changed is listed again where it is on screen.
void BrowseResultHandlers::refreshAfterTransfer(DeviceTransferJob& job)
{
    if (job.destination_facc_id.empty()) return;
    const std::wstring place =
        job.transfer_mode == TRANSFER_MODE_TO_LABEL ? std::to_wstring(job.to_id) : job.to_path;
    UiDevicesTreeRequestChildFolders(BrowseFamily::context().engine, job.destination_facc_id, place);
    relistIfShown(job.destination_facc_id, place);
}

void BrowseResultHandlers::refreshAfterNewFolder(NewFolderJob& job)
{
    relistIfShown(job.facc_id, job.parent);
}

void BrowseResultHandlers::removeBrowseItems(RemoveFileJob& job)
{
    auto applyTo = [&](BrowseView* view, const std::vector<std::wstring>& ids) {
        if (ids.empty() || view->deviceId != job.facc_id) return;
        const std::wstring place = IsPcHostedDevice(view->deviceId) ? view->path : Utf8ToWide(view->labelId);
        if (place != job.parent) return;
        view->removeItems(std::list<std::wstring>(ids.begin(), ids.end()));
        view->showByMode();
    };
    applyTo(LabelBrowse::getInstance(), job.label_ids);
    applyTo(FileBrowse::getInstance(), job.file_ids);
    // The counts and the pages follow the device's own listing.
    relistIfShown(job.facc_id, job.parent);
}

void BrowseResultHandlers::relistAfterUpload(FileTaskUpdate& u)
{
    if (u.kind == TASK_LIST_KIND_UPLOAD && u.status == TRANSFER_STATUS_FINISHED)
        relistIfShown(u.deviceId, Utf8ToWide(u.parentLabelId));
}
