// Results of the details window.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class DetailResultHandlers final : public DetailResults {
public:
    // Details of one item (DetailsResult): applied to the details window
    // that asked, only while it is open.
    void showDetails(TaskPayload& payload) override;
};
