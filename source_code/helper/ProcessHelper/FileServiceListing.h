#pragma once
// The listing handlers of the main view (TASK_LIST_LABELS,
// TASK_LIST_LABEL_FILES, TASK_LIST_FOLDERS, TASK_LIST_FOLDER_FILES): one page
// of the engine's page queries, sent to the view, or the failure with its
// text. The page queries themselves are members of ProcessHelper (the
// download folder walker asks them too).

#include "helper/ProcessHelper/FileServiceRecords.h"

class ProcessHelper;

class FolderListing {
public:
    explicit FolderListing(ProcessHelper& ph) : ph_(ph) {}
    void listLabelsMain(LabelListRequest& request);
    void listLabelFilesMain(LabelListRequest& request);
    void listFoldersMain(PathListRequest& request);
    void listFolderFilesMain(PathListRequest& request);

private:
    ProcessHelper& ph_;
};
