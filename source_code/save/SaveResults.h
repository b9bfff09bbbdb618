// Results of the save window's destination tree.
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"

class SaveResultHandlers final {
public:
    // Routes kTreeChildren and kTreeNodeFailed to this family's handlers.
    void routeResults(ResultRoutes& routes);

    void addSaveTreeChildren(TreeChildrenResult& result);
    void handleTreeNodeFailure(TreeNodeNotice& notice);
};
