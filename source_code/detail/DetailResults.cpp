// Results of the details window.
#include "detail/DetailResults.h"

#include "detail/DetailUI.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"

void DetailResultHandlers::showDetails(TaskPayload& payload)
{
    if (const DetailsResult* result = payload.as<DetailsResult>()) DetailUI::applyResult(*result);
}
