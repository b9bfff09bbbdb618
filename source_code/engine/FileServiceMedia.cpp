// Toast timer, player idle timer and media preparation.

#include "engine/FileServiceJobs.h"
#include "engine/ResultKinds.h"

#include <chrono>

#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "engine/FileServiceUi.h"
#include "engine/ProcessHelper.h"
#include "quillmerecommon/TextConvert.h"

namespace {
constexpr int kToastSteps = 6;        // about 3 s
constexpr int kPlayerIdleSteps = 14;  // about 7 s

// Waits up to `steps` timer steps; true when a newer request for the queue
// arrived (or the queue was stopped) meanwhile.
bool supersededWhileWaiting(ProcessHelper& ph, int queueId, int steps) {
    // Returns true at the first stop or newer request. With 0 steps it comes down to one obsolete
    // check.
    for (int i = 0; i < steps; ++i) {
        if (!ph.engine().sleepUnlessStopped(queueId, std::chrono::milliseconds(ph.fileServices().timerStepMs()))) return true;
        if (ph.isTaskObsolete(queueId)) return true;
    }
    return ph.isTaskObsolete(queueId);
}
}  // namespace

void MediaJobs::weakHintMain(ToastJob& job) {
    ph_.send(kToast, new ToastJob(job));
    // The hide is sent only when no newer toast arrived during the wait; a newer toast does its
    // own hiding after its own wait.
    if (supersededWhileWaiting(ph_, job.queueId, kToastSteps)) return;
    ToastJob hide = job;
    hide.visible = 0;
    ph_.send(kToast, new ToastJob(hide));
}

void MediaJobs::playerIdleTimerMain() {
    // Each new idle-timer request makes the waiting one obsolete, so kPlayerIdle follows only the
    // last request, after 14 quiet steps.
    if (supersededWhileWaiting(ph_, TASK_PLAYER_IDLE_TIMER, kPlayerIdleSteps)) return;
    ph_.send(kPlayerIdle);
}

void MediaJobs::prepareMediaMain(MediaJob& job) {
    std::string url = job.url;
    // A cloud-drive link replaces the given url entirely; the player gets only that link.
    if (job.use_cloud_drive_link) url = ph_.getThirdPartyDownloadUrl(TASK_PREPARE_MEDIA, job.facc_id, job.file);
    if (!UiVideoPlayerInitNetMedia(url)) return;
    PlayerItem item;
    // The key is the file's path on PC-hosted devices and its id otherwise. For cloud-drive links
    // deviceId and linkKey keep their defaults.
    item.key = IsPcHostedDevice(job.facc_id) ? job.file.nasFilePath : AnsiToWide(job.file.nasFileId);
    item.url = url;
    item.mediaType = job.media_type;
    if (!job.use_cloud_drive_link) {
        item.deviceId = job.facc_id;
        item.linkKey = item.key;
    }
    SetPlayerCurrentItem(item);
    // The player item is already set when the request turns out to be obsolete; only the
    // kMediaPrepared notice is skipped.
    if (ph_.isTaskObsolete(TASK_PREPARE_MEDIA)) return;
    ph_.send(kMediaPrepared, new PreparedMedia{job.media_type});
}
