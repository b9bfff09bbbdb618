#pragma once
// Reads of device files for the windows: thumbnails
// (TASK_DOWNLOAD_NAS_FILE_THUMBNAIL), a file fetched into the local cache to
// be opened (TASK_BROWSE_NORMAL_NAS_FILE) and the details of a label or file
// (TASK_GET_DETAILS). Direct download links and the last file error text stay
// members of ProcessHelper (the windows ask them).

#include "helper/ProcessHelper/FileServiceRecords.h"

class ProcessHelper;

class NasFileReads {
public:
    explicit NasFileReads(ProcessHelper& ph) : ph_(ph) {}
    void downloadNasFileThumbnailMain(ThumbnailRequest& request);
    void browseNormalNasFileMain(OpenFileJob& job);
    void getDetailsMain(DetailsRequest& request);

private:
    ProcessHelper& ph_;
};
