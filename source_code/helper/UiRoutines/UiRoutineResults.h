// Results of the shared routines' jobs.
#pragma once

#include "helper/ProcessHelper/ResultKinds.h"
#include "helper/ProcessUIHelper/ResultRoutes.h"

class RoutineResultHandlers final {
public:
    // Routes kCachedFileReady and kPasteChecked to these handlers.
    void routeResults(ResultRoutes& routes);

    // A device file fetched into the cache: opened with the desktop's
    // default handler, never run.
    void openCachedFile(OpenFileJob& job);
    // The device's answer to a paste's check: the paste waiting for it goes
    // on (FinishPasteCheck).
    void finishPasteCheck(PasteCheckJob& check);
};
