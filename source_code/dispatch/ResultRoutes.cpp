#include "dispatch/ResultRoutes.h"

#include "quillmerecommon/Logger.h"

void ResultRoutes::add(int taskId, Entry entry) { routes_[taskId].push_back(std::move(entry)); }

std::size_t ResultRoutes::handlerCount(int taskId) const
{
    const auto it = routes_.find(taskId);
    return it == routes_.end() ? 0 : it->second.size();
}

bool ResultRoutes::dispatch(int taskId, TaskPayload& payload, ResultRouteObserver observer) const
{
    const auto it = routes_.find(taskId);
    if (it == routes_.end()) return false;
    for (const Entry& e : it->second) {
        // Results are sent by their kind, so the record is the kind's; one
        // that is not (sent by a raw id) reaches no handler, and says so.
        if (!e.holds(payload)) {
            QM_LOG("result %d: the record is not the one its kind names; %s not called", taskId, e.name.c_str());
            continue;
        }
        if (observer) observer(ResultRoute{taskId, e.name.c_str()}, payload);
        e.call(e.family, payload);
    }
    return true;
}
