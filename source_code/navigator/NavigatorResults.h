// Navigation results: the history push and the breadcrumb nodes.
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"

class NavigatorResultHandlers final {
public:
    // Routes kNavigated and kPathNodes to this family's handlers.
    void routeResults(ResultRoutes& routes);

    void pushNavigatorLocation(NavigateRequest& request);
    void showNavigatorNodes(PathNodeList& list);
};
