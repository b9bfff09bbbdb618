// Opening a file stored on a device, whoever asks (Enter, a double click,
// the file menu): media to the player, anything else through the cache.
#include "engine/FileServiceRoutes.h"
#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "engine/HttpResult.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "ui_routines/OpenNasFile.h"
#include "dispatch/ProcessUIHelper.h"
#include "ui_routines/BrowseSelection.h"
#include "mediaplayer/videoplayer/VideoPlayer.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/UiTextHelpers.h"
#include "ui/common/WeakHintUI.h"

namespace {

// Shows `text` as a non-error hint on the main hint bar. Does nothing when there is no main
// instance.
void infoToast(const wchar_t* text)
{
    if (WeakHintUI* bar = WeakHintUI::getMainInstance()) bar->show(text, false);
}

// True only for a JSON boolean true. A number 1, the text "true" or a missing member all give
// false.
bool flag(const Json::Value& item, const char* key)
{
    const Json::Value& v = JsonMember(item, key);
    return v.isBool() && v.asBool();
}

// The member as a 64-bit integer when it is an integer that fits. Booleans, fractions, text, a
// missing member or an out-of-range number give 0.
std::int64_t size(const Json::Value& item, const char* key)
{
    const Json::Value& v = JsonMember(item, key);
    return v.isIntegral() && !v.isBool() && v.isInt64() ? v.asInt64() : 0;
}

}  // namespace

NasFileOpening PlanNasFileOpening(const std::string& deviceId, const Json::Value& item)
{
    // kind starts as Nothing, so each early return below leaves nothing to open.
    NasFileOpening plan;
    std::string id;
    // An item without a usable id or name cannot be fetched.
    if (!BrowseItemId(deviceId, item, true, id)) return plan;
    OpenFileJob& job = plan.job;
    job.facc_id = deviceId;
    job.file_id = Utf8ToWide(id);
    // A PC-hosted device addresses its files by path, so the path is the file id and its fields
    // are "name" and "size". Other devices use "file_name", "hash" and "file_size".
    if (IsPcHostedDevice(deviceId)) {
        job.file.nasFilePath = job.file_id;
        job.file.type = 1;
        job.file_name = DecodeDeviceText(JsonText(item, "name"));
        job.file.fileBytes = size(item, "size");
    } else {
        job.file.nasFileId = id;
        job.file_name = Utf8ToWide(JsonText(item, "file_name"));
        job.file.fileHash = JsonText(item, "hash");
        job.file.fileBytes = size(item, "file_size");
        // The cloud link is used only when the item reports it is not in device storage but is in
        // the outside storage. Missing flags count as false, so an item with neither flag gets no
        // link.
        job.use_cloud_drive_link = !flag(item, "is_exists_in_nas") && flag(item, "is_exists_in_thirty");
    }
    // An item with no name stays Nothing, even though the job is already partly filled.
    if (job.file_name.empty()) return plan;
    job.file.isExistsInThirty = job.use_cloud_drive_link;
    // Music is tested first, so an extension found in both lists opens as music. For example, a
    // file ending in ".mp3" with no other match plays in the player as music.
    plan.kind = IsExtensionInList(job.file_name.c_str(), kMusicFileTypes)    ? NasFileOpening::Music
                : IsExtensionInList(job.file_name.c_str(), kMovieFileTypes) ? NasFileOpening::Movie
                                                                         : NasFileOpening::Cached;
    return plan;
}

void OpenNasFile(ProcessHelper& ph, const std::string& deviceId, const Json::Value& item)
{
    NasFileOpening plan = PlanNasFileOpening(deviceId, item);
    switch (plan.kind) {
    case NasFileOpening::Nothing:
        return;
    case NasFileOpening::Music:
    case NasFileOpening::Movie: {
        // The player window takes the job's result (TASK_PREPARE_MEDIA).
        const bool music = plan.kind == NasFileOpening::Music;
        VideoPlayer::getInstance()->preparePlayer(plan.job.file_name, music);
        auto* job = new MediaJob();
        job->media_type = music ? MEDIA_TYPE_MUSIC : MEDIA_TYPE_MOVIE;
        // The download address is built from file_id, which for a PC-hosted device is the file's
        // path.
        job->url = ph.getNasFileDownloadUrl(deviceId, plan.job.file_id);
        job->use_cloud_drive_link = plan.job.use_cloud_drive_link;
        job->facc_id = deviceId;
        job->file = plan.job.file;
        ph.post(kPrepareMedia, job, LINK_GROUP_NONE);
        infoToast(music ? L"正在打开音乐播放器..." : L"正在打开视频播放器...");
        return;
    }
    case NasFileOpening::Cached:
        infoToast(L"缓存完成后自动打开...");
        // The planned job is moved into the posted job; plan is not read again after this.
        ph.post(kBrowseNormalNasFile, new OpenFileJob(std::move(plan.job)), LINK_GROUP_NONE);
        return;
    }
}
