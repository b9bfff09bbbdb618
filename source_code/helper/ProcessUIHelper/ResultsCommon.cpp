// Results that concern no single window family: toasts.
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "ui/common/WeakHintUI.h"

void ProcessUIHelper::showToast(TaskPayload& payload)
{
    if (const ToastJob* job = payload.as<ToastJob>()) WeakHintUI::applyToast(*job);
}
