// Results of the details window.
#include "detail/DetailResults.h"

#include "detail/DetailUI.h"
#include "engine/FileServiceRecords.h"
#include "dispatch/ProcessUIHelper.h"

void DetailResultHandlers::routeResults(ResultRoutes& routes)
{
    // Registers showDetails as the handler for kDetailsRead results, with this object as the
    // receiver.
    routes.route<&DetailResultHandlers::showDetails>(kDetailsRead, *this);
}

void DetailResultHandlers::showDetails(DetailsResult& result)
{
    // applyResult picks the window by request tag; a result whose window has closed finds none and
    // is dropped.
    DetailUI::applyResult(result);
}
