#include "engine/TaskEngine.h"

#include <algorithm>

#include "net/WinHttpClient.h"
#include "platform/win/WinThread.h"
#include "quillmerecommon/Logger.h"

TaskQueue::TaskQueue() : client(std::make_unique<WinHttpClient>(std::wstring())) {}
TaskQueue::~TaskQueue() = default;

TaskEngine::TaskEngine(ResultSink& results) : results_(results) {}

TaskEngine::~TaskEngine() {
    // Workers hold a pointer to the engine: wait for them (payloads still
    // queued are destroyed with their queues).
    {
        std::unique_lock<std::mutex> lk(lock_);
        closed_ = true;
        idleCv_.wait(lk, [this] { return workers_ == 0; });
    }
    joinAllThreads();
}

void TaskEngine::setHandler(int baseId, TaskHandler handler) {
    std::lock_guard<std::mutex> g(lock_);
    if (handler)
        handlers_[baseId] = handler;
    else
        handlers_.erase(baseId);
}

TaskHandler TaskEngine::handler(int baseId) {
    std::lock_guard<std::mutex> g(lock_);
    const auto it = handlers_.find(baseId);
    return it == handlers_.end() ? nullptr : it->second;
}

void TaskEngine::setFallbackHandler(TaskHandler handler) {
    std::lock_guard<std::mutex> g(lock_);
    fallback_ = handler;
}

void TaskEngine::setStopNotice(std::function<void()> notice) {
    std::lock_guard<std::mutex> g(lock_);
    stopNotice_ = std::move(notice);
}

void TaskEngine::setThreadStarter(TaskThreadStarter starter) {
    std::lock_guard<std::mutex> g(lock_);
    starter_ = starter ? starter : &TaskEngine::startStdThread;
}

TaskQueue& TaskEngine::queueLocked(int taskId) {
    auto it = taskQueues_.find(taskId);
    if (it == taskQueues_.end()) it = taskQueues_.emplace(taskId, std::make_unique<TaskQueue>()).first;
    return *it->second;
}

int TaskEngine::baseIdLocked(int taskId) const {
    if (taskId < FIRST_NAMED_TASK_ID) return taskId;
    std::size_t index = static_cast<std::size_t>(taskId - FIRST_NAMED_TASK_ID);
    if (index >= queueNameList_.size()) return 0;
    auto it = queueNames_.find(queueNameList_[index]);
    return it == queueNames_.end() ? 0 : it->second.first;
}

int TaskEngine::baseIdOf(int taskId) {
    std::lock_guard<std::mutex> g(lock_);
    return baseIdLocked(taskId);
}

bool TaskEngine::queueOf(int baseId, int queueId) {
    int base = baseIdOf(queueId);
    if (base == baseId) return true;
    QM_LOG("task %d (base %d): a job of task %d refused, dropped", queueId, base, baseId);
    return false;
}

std::string TaskEngine::queueNameOf(int taskId) {
    std::lock_guard<std::mutex> g(lock_);
    if (taskId < FIRST_NAMED_TASK_ID) return std::string();
    std::size_t index = static_cast<std::size_t>(taskId - FIRST_NAMED_TASK_ID);
    return index < queueNameList_.size() ? queueNameList_[index] : std::string();
}

namespace {

// Short words for the workers a profile of a transfer or an idle client
// meets most; other workers go by their task id.
const char* workerWord(int baseId) {
    switch (baseId) {
    case TASK_LOGIN: return "login";
    case TASK_CONNECT_INFO: return "connect";
    case TASK_HELLO: return "hello";
    case TASK_GET_TOKEN: return "token";
    case TASK_INIT_P2P: return "p2p";
    case TASK_HEARTBEAT: return "heartbeat";
    case TASK_ADD_UPLOAD: return "add-upload";
    case TASK_ADD_DOWNLOAD: return "add-download";
    case TASK_PARSE_UPLOAD_FOLDER: return "upload-walk";
    case TASK_CALC_FILE: return "upload-md5";
    case TASK_UPLOAD_FILE: return "upload";
    case TASK_CREATE_DOWNLOAD_FOLDER: return "download-dirs";
    case TASK_DOWNLOAD_FILE: return "download";
    case TASK_AUTO_REUPLOAD: return "reupload";
    case TASK_DO_NAS_BACKUP: return "backup-watch";
    case TASK_BACKUP_SCAN: return "backup-scan";
    case TASK_BACKUP_CALC_FILE: return "backup-md5";
    case TASK_BACKUP_UPLOAD_FILE: return "backup-upload";
    case TASK_PREPARE_MEDIA: return "media";
    case TASK_DOWNLOAD_INSTALLER: return "installer";
    default: return nullptr;
    }
}

}  // namespace

std::string TaskEngine::workerName(int taskId) {
    int baseId;
    {
        std::lock_guard<std::mutex> g(lock_);
        baseId = baseIdLocked(taskId);
    }
    const char* word = workerWord(baseId);
    std::string name = word ? std::string(word) : "task" + std::to_string(baseId ? baseId : taskId);
    // A named queue (one of a device, or of a backup task) adds its number.
    if (taskId >= FIRST_NAMED_TASK_ID) {
        const std::string queue = ":" + std::to_string(taskId - FIRST_NAMED_TASK_ID);
        name = name.substr(0, 15 - std::min<std::size_t>(queue.size(), 15)) + queue;
    }
    return name;
}

bool TaskEngine::startStdThread(TaskEngine* engine, int taskId, bool fifo) {
    try {
        // The worker's first step waits for the engine lock, which a post
        // holds while it starts the worker: the thread is kept before it
        // can end.
        engine->keepThread(std::thread([engine, taskId, fifo] {
            engine->runWorker(taskId, fifo);
            engine->noteThreadEnded();
        }));
        return true;
    } catch (...) {
        return false;
    }
}

void TaskEngine::keepThread(std::thread thread) {
    std::lock_guard<std::mutex> g(threadsLock_);
    const std::thread::id id = thread.get_id();
    threads_.emplace(id, std::move(thread));
}

void TaskEngine::noteThreadEnded() {
    std::lock_guard<std::mutex> g(threadsLock_);
    endedThreads_.push_back(std::this_thread::get_id());
}

void TaskEngine::joinEndedThreads() {
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> g(threadsLock_);
        for (const std::thread::id id : endedThreads_) {
            auto it = threads_.find(id);
            if (it == threads_.end()) continue;
            ended.push_back(std::move(it->second));
            threads_.erase(it);
        }
        endedThreads_.clear();
    }
    // Each has noted its end as its last step: the joins return at once.
    for (std::thread& t : ended) t.join();
}

void TaskEngine::joinAllThreads() {
    std::map<std::thread::id, std::thread> all;
    {
        std::lock_guard<std::mutex> g(threadsLock_);
        all.swap(threads_);
    }
    for (auto& [id, t] : all) t.join();
    // The joined threads' ids may be given to new threads: forgotten.
    std::lock_guard<std::mutex> g(threadsLock_);
    endedThreads_.clear();
}

void TaskEngine::startWorkerLocked(int taskId, TaskQueue& q, bool fifo) {
    if (q.running) return;
    // The worker registers its own thread id once it runs; `running` and the
    // worker count cover the time in between.
    q.running = true;
    ++workers_;
    if (!starter_(this, taskId, fifo)) {
        // No thread: the payload stays queued and the next post tries again.
        q.running = false;
        --workers_;
        idleCv_.notify_all();
    }
}

void TaskEngine::enqueue(int taskId, TaskPayload payload, int linkGroup, bool fifo) {
    // Workers that ended since the last post are joined first.
    joinEndedThreads();
    TaskPayload dropped;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (closed_) {
            dropped = std::move(payload);
            return;  // (the lock is released before `dropped` goes)
        }
        if (!fifo && linkGroup != LINK_GROUP_NONE) {
            groupLatestId_[linkGroup] = taskId;
            idGroup_[taskId] = linkGroup;
        }
        TaskQueue& q = queueLocked(taskId);
        if (q.stopped) {
            dropped = std::move(payload);
        } else {
            q.payloads.push_back(std::move(payload));
            if (!fifo) q.pending = true;
            startWorkerLocked(taskId, q, fifo);
        }
    }
    // `dropped` is destroyed here, by its own type, outside the lock.
}

void TaskEngine::postTask(int taskId, TaskPayload payload, int linkGroup) {
    enqueue(taskId, std::move(payload), linkGroup, false);
}

void TaskEngine::postTaskFifo(int taskId, TaskPayload payload) {
    enqueue(taskId, std::move(payload), LINK_GROUP_NONE, true);
}

int TaskEngine::registerTaskQueue(const std::string& name, int baseId) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = queueNames_.find(name);
    if (it != queueNames_.end()) return FIRST_NAMED_TASK_ID + it->second.second;
    int index = static_cast<int>(queueNameList_.size());
    queueNameList_.push_back(name);
    queueNames_.emplace(name, std::make_pair(baseId, index));
    return FIRST_NAMED_TASK_ID + index;
}

void TaskEngine::deliver(int requestId, int taskId, TaskPayload payload, int linkGroup) {
    {
        std::lock_guard<std::mutex> g(lock_);
        queueLocked(taskId);
        if (requestId != 0) {
            // Checked under the same hold that claims the group, so a post
            // from the UI thread cannot slip in between.
            auto ri = idGroup_.find(requestId);
            auto li = ri == idGroup_.end() ? groupLatestId_.end() : groupLatestId_.find(ri->second);
            if (li != groupLatestId_.end() && li->second != requestId) return;
        }
        if (linkGroup != LINK_GROUP_NONE) {
            groupLatestId_[linkGroup] = taskId;
            idGroup_[taskId] = linkGroup;
        }
        auto gi = idGroup_.find(taskId);
        int group = gi == idGroup_.end() ? LINK_GROUP_NONE : gi->second;
        if (group != LINK_GROUP_NONE) {
            auto li = groupLatestId_.find(group);
            if (li != groupLatestId_.end() && li->second != taskId) {
                // A newer request of the group is pending: the result is
                // destroyed by its own type (on leaving this function).
                return;
            }
        }
    }
    results_.deliver(taskId, payload);
}

bool TaskEngine::isTaskObsolete(int taskId) {
    std::lock_guard<std::mutex> g(lock_);
    TaskQueue& q = queueLocked(taskId);
    return q.pending || q.stopped;
}

bool TaskEngine::isTaskStopped(int taskId) {
    std::lock_guard<std::mutex> g(lock_);
    return queueLocked(taskId).stopped;
}

bool TaskEngine::takeLatestTask(int taskId, TaskPayload& out) {
    std::vector<TaskPayload> superseded;
    bool taken = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        TaskQueue& q = queueLocked(taskId);
        if (!q.payloads.empty()) {
            for (std::size_t i = 0; i + 1 < q.payloads.size(); ++i) superseded.push_back(std::move(q.payloads[i]));
            out = std::move(q.payloads.back());
            q.payloads.clear();
            q.pending = false;
            taken = true;
        } else {
            // Found empty: the worker ends, under this same hold of the lock.
            q.running = false;
        }
    }
    // The superseded payloads are destroyed here, unserved, by their types.
    return taken;
}

void TaskEngine::getQueueClient(int taskId, WinHttpClient*& client, std::mutex*& lock) {
    std::lock_guard<std::mutex> g(lock_);
    TaskQueue& q = queueLocked(taskId);
    client = q.client.get();
    lock = &q.clientLock;
}

void TaskEngine::endTaskThread(int taskId, bool markIdle) {
    std::lock_guard<std::mutex> g(lock_);
    TaskQueue& q = queueLocked(taskId);
    // A worker that found its queue empty marked it idle under that same
    // hold; a newer worker may own the queue by now.
    if (markIdle) q.running = false;
    q.threads.erase(std::this_thread::get_id());
    --workers_;
    idleCv_.notify_all();
}

void TaskEngine::runWorker(int taskId, bool fifo) {
    NameThisThread(workerName(taskId));
    {
        std::lock_guard<std::mutex> g(lock_);
        queueLocked(taskId).threads.insert(std::this_thread::get_id());
    }
    bool markIdle = true;
    for (;;) {
        TaskPayload payload;
        int baseId;
        TaskHandler handler;
        TaskHandler fallback;
        {
            std::lock_guard<std::mutex> g(lock_);
            TaskQueue& q = queueLocked(taskId);
            if (q.stopped) break;
            if (fifo) {
                if (q.payloads.empty() || q.payloads.front().empty()) {
                    // An empty list, or a null payload at the front, ends the
                    // worker (the null payload is consumed).
                    if (!q.payloads.empty()) q.payloads.erase(q.payloads.begin());
                    q.running = false;
                    markIdle = false;
                    break;
                }
                payload = std::move(q.payloads.front());
                q.payloads.erase(q.payloads.begin());
            }
            baseId = baseIdLocked(taskId);
            auto hi = handlers_.find(baseId);
            handler = hi == handlers_.end() ? nullptr : hi->second;
            fallback = fallback_;
        }
        if (!fifo && !takeLatestTask(taskId, payload)) {
            markIdle = false;
            break;
        }

        if (baseId == TASK_SHOW_TRAY_MENU) {
            send(kTrayMenuAsked);
        } else if (baseId == TASK_STOP_ALL) {
            stopAllTasks();
            send(kAllStopped);
        } else if (handler) {
            handler(*this, taskId, payload);
        } else if (fallback) {
            fallback(*this, taskId, payload);
        }
        payload.reset();
        if (baseId == TASK_HEARTBEAT) break;
    }
    endTaskThread(taskId, markIdle);
}

void TaskEngine::stopAllTasks() { stopUntil(std::chrono::steady_clock::time_point::max()); }

bool TaskEngine::stopAndJoin(std::chrono::milliseconds limit) {
    {
        std::lock_guard<std::mutex> g(lock_);
        closed_ = true;
    }
    if (!stopUntil(std::chrono::steady_clock::now() + limit)) return false;
    // Closed: no worker starts any more, and every one has ended its work.
    joinAllThreads();
    return true;
}

bool TaskEngine::stopUntil(std::chrono::steady_clock::time_point deadline) {
    const std::thread::id self = std::this_thread::get_id();
    bool noticed = false;
    for (;;) {
        std::size_t others = 0;
        std::vector<TaskPayload> dropped;  // destroyed after the lock is let go
        // Held from the count to the wait: a worker that ends in between
        // would otherwise signal no one, and the stop would wait out its
        // full second.
        std::unique_lock<std::mutex> lk(lock_);
        for (auto& [id, q] : taskQueues_) {
            q->stopped = true;
            // Cancels a request in progress on another worker; the client
            // is not touched otherwise (it belongs to its worker).
            q->client->stop();
            for (auto& p : q->payloads) dropped.push_back(std::move(p));
            q->payloads.clear();
            for (const auto& t : q->threads)
                if (t != self) ++others;
        }
        // Workers that were started but have not registered yet.
        std::size_t registered = 0;
        for (auto& [id, q] : taskQueues_) registered += q->threads.size();
        if (workers_ > registered) others += workers_ - registered;
        idleCv_.notify_all();
        if (!noticed) {
            // Every queue is marked stopped now; the notice runs outside the
            // lock (what it tells may ask the engine), then the count again.
            noticed = true;
            std::function<void()> notice = stopNotice_;
            if (notice) {
                lk.unlock();
                notice();
                continue;
            }
        }
        if (others == 0) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        idleCv_.wait_until(lk, deadline - now < std::chrono::seconds(1) ? deadline : now + std::chrono::seconds(1));
    }
}

bool TaskEngine::reset() {
    std::map<int, std::unique_ptr<TaskQueue>> queues;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (workers_ != 0) return false;
        // No worker runs, and none starts before this returns: the threads
        // of those that ran are joined.
        joinAllThreads();
        queues.swap(taskQueues_);
        groupLatestId_.clear();
        idGroup_.clear();
        queueNames_.clear();
        queueNameList_.clear();
        handlers_.clear();
        fallback_ = nullptr;
        starter_ = &TaskEngine::startStdThread;
        stopNotice_ = nullptr;
        closed_ = false;
    }
    // Payloads still queued are destroyed with their queues, outside the lock.
    return true;
}

bool TaskEngine::sleepUnlessStopped(int taskId, std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lk(lock_);
    TaskQueue& q = queueLocked(taskId);
    return !idleCv_.wait_for(lk, duration, [&q] { return q.stopped; });
}

bool TaskEngine::waitIdle(std::chrono::milliseconds limit) {
    bool idle;
    {
        std::unique_lock<std::mutex> lk(lock_);
        idle = idleCv_.wait_for(lk, limit, [this] { return workers_ == 0; });
    }
    joinEndedThreads();
    return idle;
}

bool TaskEngine::isQueueBusy(int taskId) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = taskQueues_.find(taskId);
    return it != taskQueues_.end() && (it->second->running || !it->second->payloads.empty());
}

std::vector<std::string> TaskEngine::busyQueues() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> out;
    for (const auto& [id, q] : taskQueues_) {
        if (q->threads.empty() && !q->running) continue;
        const std::size_t index = static_cast<std::size_t>(id - FIRST_NAMED_TASK_ID);
        out.push_back(id >= FIRST_NAMED_TASK_ID && index < queueNameList_.size() ? queueNameList_[index]
                                                                                 : "task " + std::to_string(id));
    }
    return out;
}

std::size_t TaskEngine::workerCount() {
    std::lock_guard<std::mutex> g(lock_);
    return workers_;
}
