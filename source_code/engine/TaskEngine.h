#pragma once
// The task engine: one queue, one HTTP client, one client lock and (while
// there is work) one worker thread per task id. Work is posted as a task id
// with a payload; results go, by their kind (ResultKind.h), to the result
// sink the engine was made with, synchronously.
//
// ProcessHelper owns the process's engine; tests may make engines of their
// own. An engine must outlive its workers: its destructor waits for them.
// The default starter's threads are joined, never left detached: each
// ended one at the next post, all of them by stopAndJoin, reset and the
// destructor.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "results/ResultKind.h"
#include "results/TaskIds.h"
#include "results/TaskRecords.h"

class WinHttpClient;
class TaskEngine;

// The record type of a job route whose posts carry an integer in the payload
// slot (TaskPayload::value), for example a backup id.
struct JobValue {
    std::intptr_t value = 0;
};

// The engine's own results, without a record: the tray menu was asked for,
// every queue was stopped.
inline constexpr ResultKind<TASK_SHOW_TRAY_MENU, NoRecord> kTrayMenuAsked{};
inline constexpr ResultKind<TASK_STOP_ALL, NoRecord> kAllStopped{};

// What a job route's posts carry: a record of its own type, nothing, or a
// value.
template <class Route>
concept RecordRoute = !std::is_same_v<typename Route::Record, NoRecord> &&
                      !std::is_same_v<typename Route::Record, JobValue>;
template <class Route>
concept BareRoute = std::is_same_v<typename Route::Record, NoRecord>;
template <class Route>
concept ValueRoute = std::is_same_v<typename Route::Record, JobValue>;

// A handler serves one payload of a task id on that id's worker thread. It
// receives the id it was posted to (a named id for named queues) and owns the
// payload while it runs: what it leaves in `payload` is destroyed by its own
// type when it returns; a handler that keeps the record moves it out (for
// example into a result it sends).
using TaskHandler = void (*)(TaskEngine& engine, int taskId, TaskPayload& payload);
// Starts a worker; false when no thread could be made (tests inject this).
using TaskThreadStarter = bool (*)(TaskEngine* engine, int taskId, bool fifo);

struct TaskQueue {
    bool running = false;
    bool pending = false;
    bool stopped = false;
    std::set<std::thread::id> threads;
    std::vector<TaskPayload> payloads;  // arrival order, back = newest
    std::unique_ptr<WinHttpClient> client;
    // Serialises the requests on `client`: held for one whole request (set
    // up, send, reset), during which nothing borrows the client again.
    std::mutex clientLock;

    TaskQueue();
    ~TaskQueue();
};

class TaskEngine {
public:
    // Results go to `results`, which outlives the engine's workers.
    explicit TaskEngine(ResultSink& results);
    ~TaskEngine();
    TaskEngine(const TaskEngine&) = delete;
    TaskEngine& operator=(const TaskEngine&) = delete;

    // --- configuration (before work is posted) ---
    void setHandler(int baseId, TaskHandler handler);
    // The handler of a base id (null: none), for a caller that puts back
    // what it replaced.
    TaskHandler handler(int baseId);
    // Called for a base id without a handler; null: the payload is destroyed.
    void setFallbackHandler(TaskHandler handler);
    void setThreadStarter(TaskThreadStarter starter);
    // Called once a stop marked every queue stopped, outside the engine's
    // lock: a worker that waits on something other than the engine (a folder
    // watcher) is told to look. Null: none. A reset forgets it.
    void setStopNotice(std::function<void()> notice);

    // Installs a job route (JobRoute.h) as the handler of its id.
    template <class Route>
    void install(const Route&) {
        setHandler(Route::id, &Route::serve);
    }

    // --- posting ---
    // Typed posts name a job route and take the record type it declares:
    //   post(kX, new XJob{...}[, linkGroup])       coalescing, to kX's id
    //   post(kX, queueId, new XJob{...}[, group])  to a queue registered on kX's id
    //   postFifo(kX, ...)                          the same, first in first out
    // A route without a record takes no record (post(kX[, linkGroup])), a
    // value route a JobValue. A queue id whose base id is not the route's
    // is refused: the record is destroyed and the fact logged.
    template <RecordRoute Route>
    void post(const Route&, typename Route::Record* job, int linkGroup = LINK_GROUP_NONE) {
        postTask(Route::id, TaskPayload(job), linkGroup);
    }
    template <class Route>
    void post(const Route& route, std::unique_ptr<typename Route::Record> job, int linkGroup = LINK_GROUP_NONE) {
        post(route, job.release(), linkGroup);
    }
    template <RecordRoute Route>
    void post(const Route&, int queueId, typename Route::Record* job, int linkGroup = LINK_GROUP_NONE) {
        TaskPayload payload(job);
        if (queueOf(Route::id, queueId)) postTask(queueId, std::move(payload), linkGroup);
    }
    template <BareRoute Route>
    void post(const Route&, int linkGroup = LINK_GROUP_NONE) {
        postTask(Route::id, TaskPayload(), linkGroup);
    }
    template <RecordRoute Route>
    void postFifo(const Route&, typename Route::Record* job) {
        postTaskFifo(Route::id, TaskPayload(job));
    }
    template <class Route>
    void postFifo(const Route& route, std::unique_ptr<typename Route::Record> job) {
        postFifo(route, job.release());
    }
    template <RecordRoute Route>
    void postFifo(const Route&, int queueId, typename Route::Record* job) {
        TaskPayload payload(job);
        if (queueOf(Route::id, queueId)) postTaskFifo(queueId, std::move(payload));
    }
    template <ValueRoute Route>
    void postFifo(const Route&, JobValue value) {
        postTaskFifo(Route::id, TaskPayload::value(value.value));
    }

    // Coalescing post: the worker serves only the newest pending payload.
    void postTask(int taskId, TaskPayload payload, int linkGroup = LINK_GROUP_NONE);
    // First-in-first-out post: every payload is served in arrival order.
    void postTaskFifo(int taskId, TaskPayload payload);
    // The id of a named queue (FIRST_NAMED_TASK_ID + index); a name keeps the
    // id and the base id of its first registration.
    int registerTaskQueue(const std::string& name, int baseId);

    // --- delivering ---
    // Hands a result of `kind` to the result sink and waits until it was
    // handled, unless its link group has a newer id, in which case it is
    // destroyed unsent. The record is the kind's own: another does not
    // compile.
    //   send(kX, new XRecord{...}[, linkGroup])   or a unique_ptr
    //   send(kX[, linkGroup])                     a kind without a record
    template <int Id, class R>
        requires(!std::is_same_v<R, NoRecord>)
    void send(const ResultKind<Id, R>& kind, std::unique_ptr<R> record, int linkGroup = LINK_GROUP_NONE) {
        deliver(0, Id, ResultPayload(kind, std::move(record)), linkGroup);
    }
    template <int Id, class R>
        requires(!std::is_same_v<R, NoRecord>)
    void send(const ResultKind<Id, R>& kind, std::type_identity_t<R>* record, int linkGroup = LINK_GROUP_NONE) {
        send(kind, std::unique_ptr<R>(record), linkGroup);
    }
    template <int Id>
    void send(const ResultKind<Id, NoRecord>&, int linkGroup = LINK_GROUP_NONE) {
        deliver(0, Id, TaskPayload(), linkGroup);
    }
    // Delivers, as send, the answer to a request of `requestId`. When a newer
    // request of the request's link group was posted meanwhile (the group's
    // latest id is another id), the answer is stale: it is destroyed unsent
    // and leaves the group to the newer request, whose own result must not
    // be dropped for it.
    template <int Id, class R>
    void sendAnswer(int requestId, const ResultKind<Id, R>& kind, std::unique_ptr<R> record, int linkGroup) {
        deliver(requestId, Id, ResultPayload(kind, std::move(record)), linkGroup);
    }

    // True when `queueId` is `baseId` or a queue registered on it; else logs.
    bool queueOf(int baseId, int queueId);

    // --- state ---
    // True when a newer coalescing payload is pending or the queue is stopped.
    bool isTaskObsolete(int taskId);
    bool isTaskStopped(int taskId);
    // Coalescing take: destroys every queued payload but the newest, which
    // goes to `out`; clears `pending`. False when the queue was empty (and
    // then the queue is marked idle under the same hold of the lock).
    bool takeLatestTask(int taskId, TaskPayload& out);
    // Base id of a task id (a fixed id is its own base; unknown named id: 0).
    int baseIdOf(int taskId);
    std::string queueNameOf(int taskId);
    // The name a worker of `taskId` gives its thread (at most 15 bytes): a
    // word for its kind ("download", "heartbeat", ...) or "task<id>", and
    // for a named queue ":<number of the queue>" ("download:3").
    std::string workerName(int taskId);
    // The queue's HTTP client and the lock that serialises its use. Lock
    // order: a thread holding a client lock may take the engine lock, never
    // the reverse (the engine lock is released before this returns).
    void getQueueClient(int taskId, WinHttpClient*& client, std::mutex*& lock);

    // --- stop-all ---
    // Marks every queue stopped (final), cancels every request in progress,
    // and returns once no worker thread other than the caller is left.
    void stopAllTasks();

    // Sleeps `duration` on a worker of `taskId`, waking early when the queue
    // is stopped. False when it was stopped.
    bool sleepUnlessStopped(int taskId, std::chrono::milliseconds duration);

    // --- observation (tests, shutdown) ---
    // Waits until no worker thread exists, at most `limit`.
    bool waitIdle(std::chrono::milliseconds limit);
    std::size_t workerCount();
    // True while the queue has a worker or work waiting for one.
    bool isQueueBusy(int taskId);
    // The queues that have a worker now, by name ("task <id>" for a fixed
    // id), for a report of what is left running.
    std::vector<std::string> busyQueues();

    // --- lifecycle ---
    // Stops every queue like stopAllTasks, but waits at most `limit` for the
    // workers (the caller must not be one). False when some are left.
    bool stopAndJoin(std::chrono::milliseconds limit);
    // Forgets every queue, queue name, link group and handler and restores
    // the default dispatcher and thread starter. Only without workers: false
    // (and nothing changed) while any runs.
    bool reset();

    // Worker routine (public for the thread starter).
    void runWorker(int taskId, bool fifo);
    // Default thread starter: a std::thread the engine keeps and joins.
    static bool startStdThread(TaskEngine* engine, int taskId, bool fifo);

private:
    TaskQueue& queueLocked(int taskId);
    int baseIdLocked(int taskId) const;
    void startWorkerLocked(int taskId, TaskQueue& q, bool fifo);
    void endTaskThread(int taskId, bool markIdle);
    void enqueue(int taskId, TaskPayload payload, int linkGroup, bool fifo);
    // send and sendAnswer (requestId 0: a result of no request).
    void deliver(int requestId, int taskId, TaskPayload payload, int linkGroup);
    // stopAllTasks with a deadline for the wait; false when it passed.
    bool stopUntil(std::chrono::steady_clock::time_point deadline);
    // The default starter's threads: kept, noted as they end, joined with
    // threadsLock_ released (it is taken after lock_, or alone).
    void keepThread(std::thread thread);
    void noteThreadEnded();
    void joinEndedThreads();
    // Only once no worker runs and none can start.
    void joinAllThreads();

    std::mutex lock_;  // dispatcherLock
    std::condition_variable idleCv_;
    std::map<int, std::unique_ptr<TaskQueue>> taskQueues_;
    std::map<int, int> groupLatestId_;
    std::map<int, int> idGroup_;
    std::map<std::string, std::pair<int, int>> queueNames_;  // name -> {base id, index}
    std::vector<std::string> queueNameList_;
    std::size_t workers_ = 0;
    bool closed_ = false;  // stopped for good until reset: posts are dropped

    std::map<int, TaskHandler> handlers_;
    TaskHandler fallback_ = nullptr;
    ResultSink& results_;
    TaskThreadStarter starter_ = &TaskEngine::startStdThread;
    std::function<void()> stopNotice_;

    std::mutex threadsLock_;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread::id> endedThreads_;
};
