#pragma once
// A job route names, in one constant, a task id, the record its posts carry
// and the handler that serves them:
//
//   inline constexpr JobRoute<TASK_X, XJob, &XKind::xMain> kX{};
//
// The engine's table is built from these constants (TaskEngine::install),
// and posts name them (TaskEngine::post / postFifo), so a post only compiles
// with the record its handler takes, and "go to definition" at a post lands
// on the constant, whose handler is one more step away.
//
// The handler is one of:
// - a member `void (Kind::*)(Record&)` of ProcessHelper or of a job kind's
//   class (JobKind.h), for a record route;
// - a member `void (Kind::*)()` or `void (Kind::*)(int taskId)`, for a route
//   without a record (NoRecord);
// - a step `void (*)(TaskEngine&, int taskId, TaskPayload&)`, which reads the
//   payload itself (a NoRecord or JobValue route, or one that hands its
//   record on).
// A route may name a result kind (ResultKinds.h) as its last argument: once
// the member ran, the job itself is sent as that result and belongs to the
// UI; the kind's record must be the route's.

#include <type_traits>

#include "engine/JobKind.h"
#include "engine/ProcessHelper.h"
#include "engine/ServeJob.h"
#include "engine/TaskEngine.h"

// How a served job learns the queue it runs on: a `queue_id` member is set to
// the id served; a `queueId` member only when the poster left it 0. A record
// with another rule specialises this.
template <class T>
struct JobQueueFill {
    static void fill(T& job, int taskId) {
        FillQueueId(job, taskId);
        if constexpr (requires { job.queue_id; }) {
            job.queue_id = taskId;
        }
    }
};

// A job handed back as the result keeps the queue its poster gave it.
template <class T>
void KeepQueue(T&, int) {}

// The last argument of a route that hands nothing back.
struct NoResult {};

namespace job_route_detail {

template <class H>
inline constexpr bool isStep = std::is_same_v<H, TaskHandler>;

template <auto Member>
void runBare(int taskId) {
    using Args = MemberOf<decltype(Member)>;
    using Kind = typename Args::Class;
    static_assert(std::is_same_v<decltype(Member), void (Kind::*)()> ||
                      std::is_same_v<decltype(Member), void (Kind::*)(int)>,
                  "a route without a record is served by a member taking nothing or its task id");
    ProcessHelper& ph = ProcessHelper::getInstance();
    auto call = [&](Kind& k) {
        if constexpr (Args::arity == 0)
            (k.*Member)();
        else
            (k.*Member)(taskId);
    };
    if constexpr (std::is_same_v<Kind, ProcessHelper>) {
        call(ph);
    } else {
        Kind kind(ph);
        call(kind);
    }
}

}  // namespace job_route_detail

template <int Id, class R, auto Handler, auto Returns = NoResult{}>
struct JobRoute {
    static_assert(Id >= FIRST_FIXED_TASK_ID && Id <= LAST_FIXED_TASK_ID, "a route names a fixed task id");
    static constexpr int id = Id;
    using Record = R;

    // The engine's handler of `id` (and of every queue registered on it).
    static void serve(TaskEngine& engine, int taskId, TaskPayload& payload) {
        using H = decltype(Handler);
        if constexpr (job_route_detail::isStep<H>) {
            static_assert(std::is_same_v<std::remove_cvref_t<decltype(Returns)>, NoResult>,
                          "a step delivers what it means to");
            Handler(engine, taskId, payload);
        } else if constexpr (std::is_same_v<R, NoRecord> || std::is_same_v<R, JobValue>) {
            static_assert(std::is_same_v<R, NoRecord>, "a value route is served by a step");
            job_route_detail::runBare<Handler>(taskId);
        } else {
            static_assert(std::is_invocable_v<H, typename MemberOf<H>::Class&, R&>,
                          "the handler takes the route's record");
            if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(Returns)>, NoResult>) {
                if (ServeTyped<R, Handler, &KeepQueue<R>>(taskId, payload))
                    ProcessHelper::getInstance().send(Returns, payload.take<R>());
            } else {
                ServeTyped<R, Handler, &JobQueueFill<R>::fill>(taskId, payload);
            }
        }
    }
};
