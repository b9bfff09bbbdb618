// The task handlers of the device file services.

#include "engine/FileServiceRoutes.h"
#include "engine/ResultKinds.h"
#include "engine/ProcessHelper.h"
#include "quillmerecommon/Logger.h"

void navigateStep(TaskEngine& engine, int taskId, TaskPayload& payload) {
    const NavigateRequest* rq = payload.as<NavigateRequest>();
    // A payload of another type cannot be read as a NavigateRequest, so it is logged and nothing
    // is sent.
    if (!rq) {
        QM_LOG("task %d: payload of an unexpected type dropped", taskId);
        return;
    }
    // Navigation asks no device: a copy of the request goes straight back as kNavigated, in no
    // link group.
    engine.send(kNavigated, new NavigateRequest(*rq), LINK_GROUP_NONE);
}

// Installs the 23 task kinds of the device file services on the engine, one install call each.
void ProcessHelper::installFileServiceHandlers() {
    TaskEngine& e = engine_;
    e.install(kListLabels);
    e.install(kListLabelFiles);
    e.install(kListFolders);
    e.install(kListFolderFiles);
    e.install(kListTreeChildren);
    e.install(kListPickerChildren);
    e.install(kGetDeviceInfo);
    e.install(kGetRemoteDesktopAddress);
    e.install(kDeviceThumbnail);
    e.install(kNavigate);
    e.install(kGetPathInfo);
    e.install(kNewFolder);
    e.install(kRemoveFile);
    e.install(kNasFileOrLabelOperation);
    e.install(kPasteCheck);
    e.install(kRenameNasFileOrLabel);
    e.install(kTransferToDevice);
    e.install(kDownloadNasFileThumbnail);
    e.install(kBrowseNormalNasFile);
    e.install(kGetDetails);
    e.install(kWeakHint);
    e.install(kPlayerIdleTimer);
    e.install(kPrepareMedia);
}
