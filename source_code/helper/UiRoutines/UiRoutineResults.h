// Results of the shared routines' jobs.
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class RoutineResultHandlers final : public RoutineResults {
public:
    // A device file fetched into the cache (OpenFileJob): opened with the
    // desktop's default handler, never run.
    void openCachedFile(TaskPayload& payload) override;
    // The device's answer to a paste's check (PasteCheckJob): the paste
    // waiting for it goes on (FinishPasteCheck).
    void finishPasteCheck(TaskPayload& payload) override;
};
