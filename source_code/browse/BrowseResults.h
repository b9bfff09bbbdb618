// Results of the browse views: pages of labels, folders and files, listing
// failures, thumbnails, renames, copies and moves, and removals.
#pragma once

#include <string>

class TaskPayload;

namespace BrowseResults {
void showLabelPage(TaskPayload& payload);           // LabelListResult
void showFolderPage(TaskPayload& payload);          // PathListResult
void showLabelFilePage(TaskPayload& payload);       // LabelListResult
void showFolderFilePage(TaskPayload& payload);      // PathListResult
void showLoadFailure(TaskPayload& payload);         // ListFailure
void updateNasFileThumbnail(TaskPayload& payload);  // ThumbnailResult
void applyRenameResult(TaskPayload& payload);       // RenameJob
void refreshAfterCopyMove(TaskPayload& payload);    // NasOperationJob
void removeBrowseItems(TaskPayload& payload);       // RemoveFileJob
// A copy to another device or a new folder ended (done or refused): the
// place it changed is listed again where it is on screen.
void refreshAfterTransfer(TaskPayload& payload);    // DeviceTransferJob
void refreshAfterNewFolder(TaskPayload& payload);   // NewFolderJob
// A change of the user's own to `place` of `device` finished: where that
// place is on screen (below a device root), both panes list it again.
void relistIfShown(const std::string& device, const std::wstring& place);
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace BrowseResults
