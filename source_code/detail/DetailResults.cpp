// Results of the details window.
#include "detail/DetailResults.h"

#include "detail/DetailUI.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"

void DetailResultHandlers::routeResults(ResultRoutes& routes)
{
    routes.route<&DetailResultHandlers::showDetails>(kDetailsRead, *this);
}

void DetailResultHandlers::showDetails(DetailsResult& result)
{
    DetailUI::applyResult(result);
}
