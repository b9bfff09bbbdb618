// Results of the details window.
#include "detail/DetailResults.h"

#include "detail/DetailUI.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/tasks/TaskIds.h"

void DetailResults::showDetails(TaskPayload& payload)
{
    if (const DetailsResult* result = payload.as<DetailsResult>()) DetailUI::applyResult(*result);
}

void DetailResults::registerRoutes()
{
    static const ResultRoute routes[] = {
        {TASK_GET_DETAILS, "showDetails", &showDetails},
    };
    ProcessUIHelper::registerRoutes(routes);
}
