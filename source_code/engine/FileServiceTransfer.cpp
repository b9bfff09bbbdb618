// Transfer between devices: one encrypted request to the PC-hosted side,
// which moves the data to or from the other device itself.

#include "engine/FileServiceJobs.h"
#include "engine/ResultKinds.h"

#include "engine/FileServiceCommon.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "quillmerecommon/TextConvert.h"

using namespace fileservice;

void DeviceTransfer::transferToDeviceMain(DeviceTransferJob& job) {
    const bool toLabel = job.transfer_mode == TRANSFER_MODE_TO_LABEL;
    const std::string& deviceId = toLabel ? job.source_facc_id : job.destination_facc_id;
    DeviceAccess access;
    // A device that cannot be reached is said so: the user asked for this.
    if (const HttpResult r = getAccess(ph_, deviceId, access); r != HTTP_RESULT_OK) return showErrorToast(ph_, r);
    Json::Value answer;
    HttpResult r = sendRenewing(ph_, deviceId, access, [&] {
        Json::Value params(Json::objectValue);
        params["access_token"] = access.token;
        params["from_barcode"] = job.source_facc_id;
        params["to_barcode"] = job.destination_facc_id;
        params["paths"] = job.items;
        if (toLabel)
            params["to_id"] = static_cast<Json::Int64>(job.to_id);
        else
            params["to_path"] = WideToUtf8(job.to_path);
        return postEnvelope(ph_, TASK_TRANSFER_TO_DEVICE, access,
                            toLabel ? L"transferWinNASToNas" : L"fileTransferToNas", params, answer);
    });
    if (r != HTTP_RESULT_OK) showErrorToast(ph_, r);
    else if (!job.done_toast.empty()) ph_.raiseToast(job.done_toast, false);
    // Success or refusal, the destination on screen follows what the device
    // holds now (part of the items may have arrived before a refusal).
    ph_.send(kSavedToDevice, new DeviceTransferJob(job));
}
