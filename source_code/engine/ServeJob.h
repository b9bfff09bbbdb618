#pragma once
// The engine's handler of a typed job (JobRoute.h): the payload as its record,
// told the queue that serves it, handed to a member of ProcessHelper or of a
// job kind's class (JobKind.h).

#include "engine/JobKind.h"
#include "engine/ProcessHelper.h"
#include "quillmerecommon/Logger.h"

// A job with a `queueId` not given one yet takes the id it is served under.
template <class T>
void FillQueueId(T& job, int taskId) {
    if constexpr (requires { job.queueId; }) {
        if (job.queueId == 0) job.queueId = taskId;
    }
}

// Serves a payload of type T with Member after `fillQueue`; a payload of
// another type (a poster's mistake) is refused and destroyed. False when it
// was refused.
template <class T, auto Member, void (*FillQueue)(T&, int) = &FillQueueId<T>>
bool ServeTyped(int taskId, TaskPayload& payload) {
    T* job = payload.as<T>();
    if (!job) {
        QM_LOG("task %d: payload of an unexpected type dropped", taskId);
        return false;
    }
    FillQueue(*job, taskId);
    RunHandler<Member>(ProcessHelper::getInstance(), *job);
    return true;
}
