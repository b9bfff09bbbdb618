/*
 * Gives the toast bars a poster that sends each toast to the engine. The bar number plus the
 * weak-hint suffix names its queue, a ToastJob is posted there, and the queue id is returned.
 */
#include "helper/ProcessHelper/FileServiceRoutes.h"
#include "helper/ProcessUIHelper/EngineToasts.h"

#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/tasks/TaskIds.h"
#include "helper/tasks/TaskRecords.h"
#include "ui/common/WeakHintUI.h"

namespace {

std::int32_t postToast(int which, const std::wstring& text, bool isError)
{
    ProcessHelper& ph = ProcessHelper::getInstance();
    int queueId = ph.registerTaskQueue(std::to_string(which) + QueueSuffix::WEAKHINT, TASK_WEAKHINT);
    ph.post(kWeakHint, queueId, new ToastJob{queueId, which, text, 1, isError}, LINK_GROUP_NONE);
    return queueId;
}

}  // namespace

void InstallEngineToasts() { WeakHintUI::setToastPoster(&postToast); }
