// Results of the browse views: pages of labels, folders and files, listing
// failures, thumbnails, renames, copies and moves, removals, and uploads
// that arrived in the place shown.
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"

class BrowseResultHandlers final {
public:
    // Routes the listings' and the file operations' results to this
    // family's handlers; the transfer rows' changes after the transfer
    // lists' own handler.
    void routeResults(ResultRoutes& routes);

    void showLabelPage(LabelListResult& page);
    void showLabelFilePage(LabelListResult& page);
    void showFolderPage(PathListResult& page);
    void showFolderFilePage(PathListResult& page);
    void showLoadFailure(ListFailure& failure);
    void removeBrowseItems(RemoveFileJob& job);
    void updateNasFileThumbnail(ThumbnailResult& thumbnail);
    void refreshAfterCopyMove(NasOperationJob& job);
    void refreshAfterTransfer(DeviceTransferJob& job);
    void refreshAfterNewFolder(NewFolderJob& job);
    void applyRenameResult(RenameJob& job);
    // A transfer row's change: an upload that finished into the place shown
    // lists that place again.
    void relistAfterUpload(FileTaskUpdate& update);
};
