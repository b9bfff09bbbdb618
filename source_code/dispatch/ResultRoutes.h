#pragma once
// The dispatcher's table of result routes: for each result kind
// (ResultKind.h), the handlers that show it, in the order they were routed.
// Each window family routes its own handlers by kind when the shell makes
// it:
//
//   routes.route<&BrowseResultHandlers::removeBrowseItems>(kFilesRemoved, *this);
//
// A handler takes the kind's record (`void (Family::*)(Record&)`, or no
// argument for a kind without a record): a handler of another signature, or
// of another kind's record, does not compile. "Find references" on a kind
// lands on every handler routed to it, "go to definition" on the handler at
// a route on the handler itself.

#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "results/MemberOf.h"
#include "results/ResultKind.h"

// The route a result takes, as the route observer is told it: the id and
// the name of the handler about to take it ("showDeviceOffline").
struct ResultRoute {
    int taskId;
    const char* name;
};
using ResultRouteObserver = void (*)(const ResultRoute& route, const TaskPayload& payload);

namespace result_route_detail {

// The family and the record of a handler: `void (F::*)(Record&)`, or
// `void (F::*)()` for a kind without a record (another shape has none).
template <class M>
struct Handler {
    using Family = typename MemberOf<M>::Class;
    using Record = std::conditional_t<MemberOf<M>::arity == 0, NoRecord, typename MemberRecord<M>::type>;
};

// The handler's own name, read from the compiler's name of this function
// ("... [with auto H = &BrowseResultHandlers::removeBrowseItems]").
template <auto H>
std::string handlerName()
{
    std::string_view f = __PRETTY_FUNCTION__;
    const std::size_t at = f.find("H = ");
    if (at == std::string_view::npos) return std::string(f);
    f.remove_prefix(at + 4);
    f = f.substr(0, f.find_first_of(";]"));
    const std::size_t colons = f.rfind("::");
    if (colons != std::string_view::npos) f.remove_prefix(colons + 2);
    return std::string(f);
}

}  // namespace result_route_detail

class ResultRoutes {
public:
    // Routes results of `kind` to `H` on `family`, after the handlers routed
    // to the kind before.
    template <auto H, int Id, class R, class Family>
    void route(const ResultKind<Id, R>&, Family& family)
    {
        using Of = result_route_detail::Handler<decltype(H)>;
        static_assert(std::is_same_v<typename Of::Record, R>, "the handler takes the record of the kind it is routed to");
        static_assert(std::is_base_of_v<typename Of::Family, Family>, "the handler is the family's");
        using Base = typename Of::Family;
        add(Id, Entry{static_cast<Base*>(&family), &call<H, R, Base>, &holds<R>,
                      result_route_detail::handlerName<H>()});
    }

    // Hands a result to every handler of `taskId` in order, telling
    // `observer` (null: none) before each. False when no handler follows the
    // id (nothing was called). UI thread.
    bool dispatch(int taskId, TaskPayload& payload, ResultRouteObserver observer) const;
    // How many handlers follow `taskId`.
    std::size_t handlerCount(int taskId) const;

private:
    struct Entry {
        void* family;
        void (*call)(void* family, TaskPayload& payload);
        bool (*holds)(const TaskPayload& payload);
        std::string name;
    };

    template <auto H, class R, class Family>
    static void call(void* family, TaskPayload& payload)
    {
        Family& f = *static_cast<Family*>(family);
        if constexpr (std::is_same_v<R, NoRecord>)
            (f.*H)();
        else
            (f.*H)(*payload.as<R>());
    }
    template <class R>
    static bool holds(const TaskPayload& payload)
    {
        if constexpr (std::is_same_v<R, NoRecord>)
            return payload.empty();
        else
            return payload.holds<R>();
    }

    void add(int taskId, Entry entry);

    std::map<int, std::vector<Entry>> routes_;
};
