// Results of the shared routines' jobs.
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"
#include "window_links/WindowContext.h"

class RoutineResultHandlers final {
public:
    // The store is the one of `context`, which outlives the handlers.
    explicit RoutineResultHandlers(const WindowContext& context) : context_(context) {}

    // Routes kCachedFileReady and kPasteChecked to these handlers.
    void routeResults(ResultRoutes& routes);

    // A device file fetched into the cache: opened with the desktop's
    // default handler, never run.
    void openCachedFile(OpenFileJob& job);
    // The device's answer to a paste's check: the paste waiting for it goes
    // on (FinishPasteCheck).
    void finishPasteCheck(PasteCheckJob& check);

private:
    const WindowContext& context_;
};
