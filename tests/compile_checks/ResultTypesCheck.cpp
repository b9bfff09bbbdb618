// Compiled by the test result_types_do_not_mix (tests/CMakeLists.txt): as it
// is, it must compile; with QM_WRONG_RECORD (a result sent with another
// kind's record) or QM_WRONG_HANDLER (a handler of another kind's record
// routed to a kind) it must not.
#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"

struct Family {
    void removeItems(RemoveFileJob&) {}
    void applyRename(RenameJob&) {}
};

void check(TaskEngine& engine, ResultRoutes& routes, Family& family)
{
#if defined(QM_WRONG_RECORD)
    engine.send(kFilesRemoved, new RenameJob{});
#elif defined(QM_WRONG_HANDLER)
    routes.route<&Family::applyRename>(kFilesRemoved, family);
#else
    engine.send(kFilesRemoved, new RemoveFileJob{});
    routes.route<&Family::removeItems>(kFilesRemoved, family);
#endif
}
