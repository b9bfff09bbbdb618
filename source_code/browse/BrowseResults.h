// Results of the browse views: pages of labels, folders and files, listing
// failures, thumbnails, renames, copies and moves, removals, and uploads
// that arrived in the place shown.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class BrowseResultHandlers final : public BrowseResults {
public:
    void showLabelPage(TaskPayload& payload) override;
    void showLabelFilePage(TaskPayload& payload) override;
    void showFolderPage(TaskPayload& payload) override;
    void showFolderFilePage(TaskPayload& payload) override;
    void showLoadFailure(TaskPayload& payload) override;
    void removeBrowseItems(TaskPayload& payload) override;
    void updateNasFileThumbnail(TaskPayload& payload) override;
    void refreshAfterCopyMove(TaskPayload& payload) override;
    void refreshAfterTransfer(TaskPayload& payload) override;
    void refreshAfterNewFolder(TaskPayload& payload) override;
    void applyRenameResult(TaskPayload& payload) override;
    void relistAfterUpload(TaskPayload& payload) override;
};
