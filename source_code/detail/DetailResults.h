// Results of the details window.
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"

class DetailResultHandlers final {
public:
    // Routes kDetailsRead to this family's handler.
    void routeResults(ResultRoutes& routes);

    // Details of one item: applied to the details window that asked, only
    // while it is open.
    void showDetails(DetailsResult& result);
};
