#include "helper/ProcessUIHelper/ResultRoutes.h"

#include "helper/tasks/TaskIds.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "ui/common/WeakHintUI.h"

#include <vector>

// Every result a worker hands to the UI, with the handler that shows it.
// Each window family adds the rows of its own results when the shell starts
// (ProcessUIHelper::registerRoutes); the rows here concern no window. A
// result several windows follow has one row per window, run in the order
// they were registered. A row without a handler is a result shown where it
// is made: it is freed unseen.
// Ids of queues whose results come under other ids, and work without a
// result, have no row.
namespace {

std::vector<ResultRoute>& table()
{
    static std::vector<ResultRoute> rows = {
        {TASK_DEVICE_CONNECTING, "inline", nullptr},
        {TASK_WEAKHINT, "showToast", &ProcessUIHelper::showToast},
    };
    return rows;
}

}  // namespace

std::span<const ResultRoute> resultRoutes() { return table(); }

void ProcessUIHelper::registerRoutes(std::span<const ResultRoute> routes)
{
    std::vector<ResultRoute>& rows = table();
    for (const ResultRoute& route : routes) {
        bool known = false;
        for (ResultRoute& row : rows)
            if (row.taskId == route.taskId && row.handler == route.handler) {
                row = route;
                known = true;
            }
        if (!known) rows.push_back(route);
    }
}

void ProcessUIHelper::showToast(TaskPayload& payload)
{
    if (const ToastJob* job = payload.as<ToastJob>())
        WeakHintUI::applyToast(job->which, job->visible, job->text, job->error);
}
