// Results of the save window's destination tree.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class SaveResultHandlers final : public SaveResults {
public:
    void addSaveTreeChildren(TaskPayload& payload) override;
    void handleTreeNodeFailure(TaskPayload& payload) override;
};
