// Handlers of the transfer engine's task ids.

#include "engine/ProcessHelper.h"
#include "engine/TransferRoutes.h"

// Hands each of the fifteen transfer task ids to the engine's install, one call per id, from
// upload intake and hashing through downloads to list pages and control.
void ProcessHelper::installTransferHandlers() {
    TaskEngine& e = engine();
    e.install(kAddUpload);
    e.install(kParseUploadFolder);
    e.install(kCalcFile);
    e.install(kUploadFile);
    e.install(kAutoReupload);
    e.install(kRefreshEntry);
    e.install(kAddDownload);
    e.install(kCreateDownloadFolder);
    e.install(kDownloadFile);
    e.install(kLoadTaskPage);
    e.install(kReloadTaskPage);
    e.install(kFetchTaskRows);
    e.install(kPauseFileTasks);
    e.install(kPauseAll);
    e.install(kRemoveAll);
}
