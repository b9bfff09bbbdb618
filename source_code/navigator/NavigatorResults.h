// Navigation results: the history push and the breadcrumb nodes.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class NavigatorResultHandlers final : public NavigatorResults {
public:
    void pushNavigatorLocation(TaskPayload& payload) override;  // NavigateRequest
    void showNavigatorNodes(TaskPayload& payload) override;     // PathNodeList
};
