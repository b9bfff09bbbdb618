// The task engine on engines of the tests' own: coalescing, FIFO order,
// named queues, link groups, stop-all, worker start failures.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/TaskEngine.h"
#include "net/WinHttpClient.h"
#include "peers/RawListener.h"
#include "support/PollUntil.h"
#include "support/ThreadNames.h"


using namespace std::chrono_literals;

namespace {

constexpr auto kEngineLimit = 20s;

// A record that counts its destructions, by kind.
struct Probe {
    int value = 0;
    static std::atomic<int> destroyed;
    ~Probe() { destroyed++; }
};
std::atomic<int> Probe::destroyed{0};

struct ResultProbe {
    int value = 0;
    static std::atomic<int> destroyed;
    ~ResultProbe() { destroyed++; }
};
std::atomic<int> ResultProbe::destroyed{0};

// Shared state of the test handlers (one test at a time).
struct World {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<int, int>> served;  // (task id, value)
    std::vector<std::thread::id> servedBy;
    std::vector<bool> obsoleteSeen;
    std::vector<std::pair<int, int>> delivered;  // (task id, value or -1)
    bool gateOpen = true;
    int inHandler = 0;
    int maxInHandler = 0;

    template <class Pred>
    bool waitFor(Pred p) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, kEngineLimit, p);
    }
    void open() {
        std::lock_guard<std::mutex> g(m);
        gateOpen = true;
        cv.notify_all();
    }
};
World* g_world = nullptr;

// Serves Probe payloads; waits at the gate while it is closed.
void probeHandler(TaskEngine& e, int taskId, TaskPayload& payload) {
    World& w = *g_world;
    Probe* p = payload.as<Probe>();
    {
        std::unique_lock<std::mutex> lk(w.m);
        w.inHandler++;
        w.maxInHandler = std::max(w.maxInHandler, w.inHandler);
        w.served.emplace_back(taskId, p ? p->value : -1);
        w.servedBy.push_back(std::this_thread::get_id());
        w.cv.notify_all();
        w.cv.wait_for(lk, kEngineLimit, [&] { return w.gateOpen; });
    }
    bool obsolete = e.isTaskObsolete(taskId);
    std::lock_guard<std::mutex> g(w.m);
    w.obsoleteSeen.push_back(obsolete);
    w.inHandler--;
    w.cv.notify_all();
}

void recordDeliver(int taskId, TaskPayload& payload) {
    World& w = *g_world;
    int v = -1;
    if (auto* r = payload.as<ResultProbe>()) v = r->value;
    std::lock_guard<std::mutex> g(w.m);
    w.delivered.emplace_back(taskId, v);
    w.cv.notify_all();
}

// The engine's results go to `to` (the test's recorder unless a test sends
// them to a dispatcher thread of its own).
struct SwitchSink final : ResultSink {
    void (*to)(int, TaskPayload&) = &recordDeliver;
    void deliver(int taskId, TaskPayload& payload) override { to(taskId, payload); }
};

// Results carrying a ResultProbe under the ids these tests use: the engine
// reads no record, only the id and its link group.
template <int Id>
constexpr ResultKind<Id, ResultProbe> kProbeResult{};
void sendProbe(TaskEngine& e, int id, int value, int group) {
    auto r = std::unique_ptr<ResultProbe>(new ResultProbe{value});
    switch (id) {
    case TASK_LIST_LABELS: return e.send(kProbeResult<TASK_LIST_LABELS>, std::move(r), group);
    case TASK_LIST_LABEL_FILES: return e.send(kProbeResult<TASK_LIST_LABEL_FILES>, std::move(r), group);
    case TASK_LIST_FOLDERS: return e.send(kProbeResult<TASK_LIST_FOLDERS>, std::move(r), group);
    case TASK_NAVIGATE: return e.send(kProbeResult<TASK_NAVIGATE>, std::move(r), group);
    case TASK_LOAD_TASK_PAGE: return e.send(kProbeResult<TASK_LOAD_TASK_PAGE>, std::move(r), group);
    case TASK_GET_DETAILS: return e.send(kProbeResult<TASK_GET_DETAILS>, std::move(r), group);
    }
    ADD_FAILURE() << "no probe result of id " << id;
}

class TaskEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_world = &world;
        Probe::destroyed = 0;
        ResultProbe::destroyed = 0;
        engine = std::make_unique<TaskEngine>(sink);
        engine->setFallbackHandler(&probeHandler);
    }
    void TearDown() override {
        world.open();
        EXPECT_TRUE(engine->waitIdle(kEngineLimit));
        engine.reset();
        g_world = nullptr;
    }
    static TaskPayload probe(int v) { return TaskPayload(new Probe{v}); }

    World world;
    SwitchSink sink;
    std::unique_ptr<TaskEngine> engine;
};

TEST_F(TaskEngineTest, CoalescingServesNewestAndFreesSupersededUnserved) {
    world.gateOpen = false;
    engine->postTask(TASK_LIST_FOLDERS, probe(1), LINK_GROUP_MAIN_VIEW);
    ASSERT_TRUE(world.waitFor([&] { return world.served.size() == 1; }));
    // While 1 runs, three more arrive: only the newest is served.
    engine->postTask(TASK_LIST_FOLDERS, probe(2), LINK_GROUP_MAIN_VIEW);
    engine->postTask(TASK_LIST_FOLDERS, probe(3), LINK_GROUP_MAIN_VIEW);
    engine->postTask(TASK_LIST_FOLDERS, probe(4), LINK_GROUP_MAIN_VIEW);
    world.open();
    ASSERT_TRUE(world.waitFor([&] { return world.served.size() == 2 && world.obsoleteSeen.size() == 2; }));
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    EXPECT_EQ(world.served[1].second, 4);
    // The running handler saw the newer post; the last one did not.
    EXPECT_TRUE(world.obsoleteSeen[0]);
    EXPECT_FALSE(world.obsoleteSeen[1]);
    // Every record destroyed exactly once: 2 and 3 unserved, 1 and 4 after use.
    EXPECT_EQ(Probe::destroyed.load(), 4);
    EXPECT_EQ(world.servedBy[0], world.servedBy[1]);
}

// A thread starter that holds new workers until released, so that posts can
// pile up before the worker takes any.
std::atomic<bool> g_release{false};
bool heldStarter(TaskEngine* e, int id, bool fifo) {
    std::thread([e, id, fifo] {
        while (!g_release.load()) std::this_thread::sleep_for(1ms);
        e->runWorker(id, fifo);
    }).detach();
    return true;
}

TEST_F(TaskEngineTest, PostsBeforeTheWorkerTakesAnyCollapseToTheLast) {
    g_release = false;
    engine->setThreadStarter(&heldStarter);
    engine->postTask(TASK_LIST_FOLDERS, probe(1));
    engine->postTask(TASK_LIST_FOLDERS, probe(2));
    engine->postTask(TASK_LIST_FOLDERS, probe(3));
    EXPECT_TRUE(engine->isTaskObsolete(TASK_LIST_FOLDERS));
    g_release = true;
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    ASSERT_EQ(world.served.size(), 1u);
    EXPECT_EQ(world.served[0].second, 3);
    EXPECT_EQ(Probe::destroyed.load(), 3);
}

TEST_F(TaskEngineTest, FifoServesEveryPayloadInOrderAndIsNeverObsolete) {
    world.gateOpen = false;
    for (int i = 0; i < 50; ++i) engine->postTaskFifo(TASK_LIST_TREE_CHILDREN, probe(i));
    ASSERT_TRUE(world.waitFor([&] { return world.served.size() == 1; }));
    world.open();
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    ASSERT_EQ(world.served.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(world.served[i].second, i);
        EXPECT_EQ(world.servedBy[i], world.servedBy[0]);
        EXPECT_FALSE(world.obsoleteSeen[i]);
    }
    EXPECT_EQ(Probe::destroyed.load(), 50);
}

TEST_F(TaskEngineTest, NullFifoPayloadEndsTheWorker) {
    world.gateOpen = false;
    engine->postTaskFifo(TASK_GET_DETAILS, probe(1));
    ASSERT_TRUE(world.waitFor([&] { return world.served.size() == 1; }));
    engine->postTaskFifo(TASK_GET_DETAILS, TaskPayload());
    engine->postTaskFifo(TASK_GET_DETAILS, probe(2));
    world.open();
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    EXPECT_EQ(world.served.size(), 1u);
    // The payload behind the null stays queued until the next post starts a worker.
    engine->postTaskFifo(TASK_GET_DETAILS, probe(3));
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    ASSERT_EQ(world.served.size(), 3u);
    EXPECT_EQ(world.served[1].second, 2);
    EXPECT_EQ(world.served[2].second, 3);
}

TEST_F(TaskEngineTest, NamedQueuesKeepTheirIdAndBaseAndRunInParallel) {
    int a = engine->registerTaskQueue("vkh1_upload_file", TASK_UPLOAD_FILE);
    int b = engine->registerTaskQueue("vkp2_upload_file", TASK_UPLOAD_FILE);
    EXPECT_EQ(a, FIRST_NAMED_TASK_ID);
    EXPECT_EQ(b, FIRST_NAMED_TASK_ID + 1);
    EXPECT_EQ(engine->registerTaskQueue("vkh1_upload_file", TASK_UPLOAD_FILE), a);
    int c = engine->registerTaskQueue("x_parse_upload_folder", TASK_PARSE_UPLOAD_FOLDER);
    EXPECT_EQ(engine->registerTaskQueue("x_parse_upload_folder", TASK_CALC_FILE), c);
    EXPECT_EQ(engine->baseIdOf(c), TASK_PARSE_UPLOAD_FOLDER);
    EXPECT_EQ(engine->baseIdOf(a), TASK_UPLOAD_FILE);
    EXPECT_EQ(engine->baseIdOf(TASK_LOGIN), TASK_LOGIN);

    world.gateOpen = false;
    engine->postTask(a, probe(1));
    engine->postTask(b, probe(2));
    // Both handlers are inside at once: the queues run in parallel.
    EXPECT_TRUE(world.waitFor([&] { return world.inHandler == 2; }));
    world.open();
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    std::vector<int> ids{world.served[0].first, world.served[1].first};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{a, b}));  // handlers see the named id
}

TEST_F(TaskEngineTest, HandlersOfOneIdNeverOverlap) {
    // Posts racing with the worker's end never start a second worker.
    for (int round = 0; round < 200; ++round) {
        engine->postTask(TASK_REFRESH_ENTRY, probe(round));
        if (round % 7 == 0) std::this_thread::yield();
    }
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    EXPECT_EQ(world.maxInHandler, 1);
    EXPECT_EQ(Probe::destroyed.load(), 200);
}

TEST_F(TaskEngineTest, LinkGroupDropsStaleResultsByTheirOwnType) {
    struct Case {
        const char* what;
        int postedId, postedGroup;  // a later post in the group (0: none)
        int resultId, resultGroup;
        bool sent;
    };
    const Case cases[] = {
        {"labels result after a newer folders post", TASK_LIST_FOLDERS, LINK_GROUP_MAIN_VIEW, TASK_LIST_LABELS, 0,
         false},
        {"id never given a group", TASK_LIST_FOLDERS, LINK_GROUP_MAIN_VIEW, TASK_LIST_LABEL_FILES, 0, true},
        {"delivery naming its group makes itself latest", TASK_LIST_FOLDERS, LINK_GROUP_MAIN_VIEW,
         TASK_LIST_LABELS, LINK_GROUP_MAIN_VIEW, true},
        {"other group", TASK_GET_PATH_INFO, LINK_GROUP_NAVIGATOR, TASK_LOAD_TASK_PAGE, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwitchSink records;
        TaskEngine e(records);
        e.setFallbackHandler(nullptr);  // posted payloads are just destroyed
        world.delivered.clear();
        ResultProbe::destroyed = 0;
        // An earlier request tied the result's id to group 1 (or 3).
        e.postTask(TASK_LIST_LABELS, probe(0), LINK_GROUP_MAIN_VIEW);
        e.postTask(TASK_LOAD_TASK_PAGE, probe(0), LINK_GROUP_TASK_LIST);
        e.postTask(c.postedId, probe(0), c.postedGroup);
        sendProbe(e, c.resultId, 7, c.resultGroup);
        EXPECT_EQ(world.delivered.size(), c.sent ? 1u : 0u);
        // Sent or dropped, the result record is destroyed exactly once as itself.
        EXPECT_EQ(ResultProbe::destroyed.load(), 1);
        ASSERT_TRUE(e.waitIdle(kEngineLimit));
    }
}

TEST_F(TaskEngineTest, AStaleAnswerIsDroppedAndLeavesTheGroupToTheNewerRequest) {
    struct Case {
        const char* what;
        int laterId, laterGroup;  // posted after the request (0: nothing)
        bool answerSent;
    };
    const Case cases[] = {
        {"its request is still the latest", 0, 0, true},
        {"a newer request of its group", TASK_NAVIGATE, LINK_GROUP_NAVIGATOR, false},
        {"a newer request of another group", TASK_LOAD_TASK_PAGE, LINK_GROUP_TASK_LIST, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwitchSink records;
        TaskEngine e(records);
        e.setFallbackHandler(nullptr);
        world.delivered.clear();
        ResultProbe::destroyed = 0;
        e.postTask(TASK_GET_PATH_INFO, probe(0), LINK_GROUP_NAVIGATOR);
        if (c.laterId) e.postTask(c.laterId, probe(0), c.laterGroup);
        e.sendAnswer(TASK_GET_PATH_INFO, kProbeResult<TASK_PATH_INFO_RESULT>,
                     std::unique_ptr<ResultProbe>(new ResultProbe{7}), LINK_GROUP_NAVIGATOR);
        EXPECT_EQ(world.delivered.size(), c.answerSent ? 1u : 0u);
        EXPECT_EQ(ResultProbe::destroyed.load(), 1);
        // The newer request's own result (sent with no group) still arrives.
        if (c.laterId) {
            sendProbe(e, c.laterId, 8, LINK_GROUP_NONE);
            EXPECT_EQ(world.delivered.size(), c.answerSent ? 2u : 1u);
        }
        ASSERT_TRUE(e.waitIdle(kEngineLimit));
    }
}

TEST_F(TaskEngineTest, ResultWithoutPayloadIsSentWithNullSlot) {
    engine->send(ResultKind<TASK_LOGOUT, NoRecord>{});
    ASSERT_EQ(world.delivered.size(), 1u);
    EXPECT_EQ(world.delivered[0], std::make_pair(TASK_LOGOUT, -1));
}

// Delivery waits until a dispatcher thread of the test has handled it.
struct TestDispatcher {
    std::mutex m;
    std::condition_variable cv;
    int* slot = nullptr;  // the result being handed over
    bool handled = false;
    bool stop = false;
    std::vector<int> handledValues;
    std::thread thread;

    void run() {
        std::unique_lock<std::mutex> lk(m);
        while (!stop) {
            cv.wait(lk, [&] { return stop || slot != nullptr; });
            if (slot) {
                handledValues.push_back(*slot);
                slot = nullptr;
                handled = true;
                cv.notify_all();
            }
        }
    }
};
TestDispatcher* g_dispatcher = nullptr;

void dispatchToThread(int, TaskPayload& payload) {
    TestDispatcher& d = *g_dispatcher;
    std::unique_lock<std::mutex> lk(d.m);
    d.handled = false;
    d.slot = &payload.as<ResultProbe>()->value;
    d.cv.notify_all();
    d.cv.wait(lk, [&] { return d.handled; });
}

std::atomic<int> g_afterDeliveryCount{-1};
void deliveringHandler(TaskEngine& e, int, TaskPayload& payload) {
    sendProbe(e, TASK_GET_DETAILS, payload.as<Probe>()->value, LINK_GROUP_NONE);
    std::lock_guard<std::mutex> g(g_dispatcher->m);
    g_afterDeliveryCount = static_cast<int>(g_dispatcher->handledValues.size());
}

TEST_F(TaskEngineTest, WorkerWaitsUntilTheDispatcherHandledTheResult) {
    TestDispatcher d;
    g_dispatcher = &d;
    d.thread = std::thread([&] { d.run(); });
    sink.to = &dispatchToThread;
    engine->setHandler(TASK_GET_DETAILS, &deliveringHandler);
    engine->postTaskFifo(TASK_GET_DETAILS, probe(5));
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    EXPECT_EQ(g_afterDeliveryCount.load(), 1);
    {
        std::lock_guard<std::mutex> g(d.m);
        d.stop = true;
        d.cv.notify_all();
    }
    d.thread.join();
    EXPECT_EQ(d.handledValues, std::vector<int>{5});
    EXPECT_EQ(ResultProbe::destroyed.load(), 1);
}

bool failingStarter(TaskEngine*, int, bool) { return false; }

TEST_F(TaskEngineTest, WorkerThatCannotStartLeavesThePayloadForTheNextPost) {
    engine->setThreadStarter(&failingStarter);
    engine->postTaskFifo(TASK_GET_DEVICE_INFO, probe(1));
    EXPECT_EQ(engine->workerCount(), 0u);
    EXPECT_TRUE(world.served.empty());
    engine->setThreadStarter(nullptr);
    engine->postTaskFifo(TASK_GET_DEVICE_INFO, probe(2));
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    ASSERT_EQ(world.served.size(), 2u);
    EXPECT_EQ(world.served[0].second, 1);
}

TEST_F(TaskEngineTest, HeartbeatWorkerEndsWhenItsHandlerReturns) {
    world.gateOpen = false;
    engine->postTask(TASK_HEARTBEAT, probe(1));
    ASSERT_TRUE(world.waitFor([&] { return world.served.size() == 1; }));
    engine->postTask(TASK_HEARTBEAT, probe(2));
    world.open();
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    EXPECT_EQ(world.served.size(), 1u);  // 2 stays queued
    EXPECT_TRUE(engine->isTaskObsolete(TASK_HEARTBEAT));
}

TEST_F(TaskEngineTest, TrayMenuIsDeliveredAtOnceWithoutPayload) {
    engine->postTask(TASK_SHOW_TRAY_MENU, TaskPayload());
    ASSERT_TRUE(world.waitFor([&] { return world.delivered.size() == 1; }));
    EXPECT_EQ(world.delivered[0], std::make_pair(TASK_SHOW_TRAY_MENU, -1));
}

TEST_F(TaskEngineTest, StopAllWaitsForWorkersThenRefusesEverything) {
    world.gateOpen = false;
    engine->postTask(TASK_LIST_FOLDERS, probe(1));
    ASSERT_TRUE(world.waitFor([&] { return world.served.size() == 1; }));
    engine->postTask(TASK_LIST_FOLDERS, probe(2));  // queued behind the running one
    engine->postTask(TASK_STOP_ALL, TaskPayload());
    // Stop-all has marked the queues and waits while the handler is inside.
    ASSERT_TRUE(qmtest::pollUntil([&] { return engine->isTaskStopped(TASK_LIST_FOLDERS); }));
    EXPECT_TRUE(world.delivered.empty());
    world.open();
    ASSERT_TRUE(world.waitFor([&] { return world.delivered.size() == 1; }));
    EXPECT_EQ(world.delivered[0].first, TASK_STOP_ALL);
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    EXPECT_EQ(world.served.size(), 1u);  // the queued payload was never served
    // Stopped is final: posts are refused and destroyed at once.
    int before = Probe::destroyed.load();
    engine->postTaskFifo(TASK_LIST_FOLDERS, probe(3));
    EXPECT_EQ(Probe::destroyed.load(), before + 1);
    EXPECT_TRUE(engine->isTaskObsolete(TASK_LIST_FOLDERS));
    EXPECT_TRUE(engine->isTaskObsolete(TASK_LIST_FOLDERS));
    EXPECT_EQ(Probe::destroyed.load(), 3);
}

std::atomic<int> g_longWaitsStarted{0};
std::atomic<int> g_longWaitsEnded{0};
// Waits five minutes unless the queue is stopped.
void longWaitHandler(TaskEngine& e, int taskId, TaskPayload&) {
    g_longWaitsStarted++;
    e.sleepUnlessStopped(taskId, std::chrono::minutes(5));
    g_longWaitsEnded++;
}

// A stop joins every worker (one in a long wait at once, one inside a
// handler once it leaves), drops what is posted afterwards, and a reset
// gives a fresh engine: queue names, stopped queues and handlers forgotten.
TEST_F(TaskEngineTest, StopJoinsEveryWorkerAndResetStartsAfresh) {
    g_longWaitsStarted = 0;
    g_longWaitsEnded = 0;
    world.gateOpen = false;
    engine->postTask(TASK_LIST_FOLDERS, probe(1));
    ASSERT_TRUE(world.waitFor([&] { return world.served.size() == 1; }));
    const int named = engine->registerTaskQueue("dev_auto_reupload", TASK_AUTO_REUPLOAD);
    engine->setHandler(TASK_AUTO_REUPLOAD, &longWaitHandler);
    engine->postTask(named, probe(2));
    ASSERT_TRUE(qmtest::pollUntil([] { return g_longWaitsStarted.load() == 1; }));

    // While a handler is still inside, the stop gives up at its limit and
    // the state cannot be reset.
    EXPECT_FALSE(engine->stopAndJoin(50ms));
    EXPECT_TRUE(qmtest::pollUntil([] { return g_longWaitsEnded.load() == 1; }));
    EXPECT_FALSE(engine->reset());
    world.open();
    ASSERT_TRUE(engine->stopAndJoin(kEngineLimit));
    EXPECT_EQ(engine->workerCount(), 0u);
    // Stopped: also a queue never used before takes nothing.
    const int before = Probe::destroyed.load();
    engine->postTask(TASK_LIST_FOLDER_FILES, probe(3));
    EXPECT_EQ(Probe::destroyed.load(), before + 1);
    EXPECT_EQ(engine->workerCount(), 0u);

    ASSERT_TRUE(engine->reset());
    EXPECT_EQ(engine->registerTaskQueue("other", TASK_CALC_FILE), named);
    EXPECT_EQ(engine->baseIdOf(named), TASK_CALC_FILE);
    EXPECT_FALSE(engine->isTaskObsolete(TASK_LIST_FOLDERS));
    // Without handlers a payload is destroyed unserved ...
    engine->postTask(TASK_LIST_FOLDERS, probe(4));
    ASSERT_TRUE(engine->waitIdle(kEngineLimit));
    EXPECT_EQ(Probe::destroyed.load(), before + 2);
    EXPECT_EQ(world.served.size(), 1u);
    // ... and the handlers installed again serve as before.
    engine->setFallbackHandler(&probeHandler);
    engine->postTask(TASK_LIST_FOLDERS, probe(5));
    ASSERT_TRUE(world.waitFor([&] { return world.served.size() == 2; }));
    EXPECT_EQ(world.served.back(), std::make_pair(static_cast<int>(TASK_LIST_FOLDERS), 5));
}

// A worker that waits on something of its own (a folder watcher waits on
// its folder) ends because the stop's notice tells it to, with every queue
// already marked stopped when the notice runs; a reset forgets the notice.
TEST_F(TaskEngineTest, StopNoticeReachesAWorkerWaitingOnItsOwn) {
    struct OwnWait {
        std::mutex m;
        std::condition_variable cv;
        bool told = false, started = false, stoppedWhenTold = false;
        int notices = 0;
    };
    static OwnWait* wait = nullptr;
    OwnWait own;
    wait = &own;
    engine->setHandler(TASK_DO_NAS_BACKUP, [](TaskEngine&, int, TaskPayload&) {
        std::unique_lock<std::mutex> lk(wait->m);
        wait->started = true;
        wait->cv.notify_all();
        wait->cv.wait(lk, [] { return wait->told; });
    });
    engine->setStopNotice([this, &own] {
        std::lock_guard<std::mutex> g(own.m);
        ++own.notices;
        own.stoppedWhenTold = engine->isTaskStopped(TASK_DO_NAS_BACKUP);
        own.told = true;
        own.cv.notify_all();
    });
    engine->postTask(TASK_DO_NAS_BACKUP, TaskPayload());
    {
        std::unique_lock<std::mutex> lk(own.m);
        ASSERT_TRUE(own.cv.wait_for(lk, kEngineLimit, [&] { return own.started; }));
    }
    ASSERT_TRUE(engine->stopAndJoin(kEngineLimit));
    EXPECT_EQ(own.notices, 1);
    EXPECT_TRUE(own.stoppedWhenTold);
    ASSERT_TRUE(engine->reset());
    ASSERT_TRUE(engine->stopAndJoin(kEngineLimit));
    EXPECT_EQ(own.notices, 1);
    wait = nullptr;
}

// Every worker names its thread after its kind and queue, so a profile
// tells a download from its hash and one device's queue from another's.
TEST_F(TaskEngineTest, WorkersNameTheirThreadsByKindAndQueue) {
    static std::mutex m;
    static std::vector<std::pair<int, std::string>> seen;
    seen.clear();
    const TaskHandler record = [](TaskEngine&, int taskId, TaskPayload&) {
        std::lock_guard<std::mutex> g(m);
        seen.emplace_back(taskId, qmtest::thisThreadName());
    };
    for (int base : {TASK_DOWNLOAD_FILE, TASK_LIST_FOLDERS, TASK_BACKUP_UPLOAD_FILE}) engine->setHandler(base, record);
    const int first = engine->registerTaskQueue("vkh1_download_file", TASK_DOWNLOAD_FILE);
    for (int i = 0; i < 12; ++i) engine->registerTaskQueue("filler" + std::to_string(i), TASK_LIST_FOLDERS);
    const int backup = engine->registerTaskQueue("vkh1_12_backup_upload_file", TASK_BACKUP_UPLOAD_FILE);
    const std::map<int, std::string> expected = {{TASK_DOWNLOAD_FILE, "download"},
                                                 {TASK_LIST_FOLDERS, "task6040"},
                                                 {first, "download:0"},
                                                 {backup, "backup-uploa:13"}};
    for (const auto& [id, name] : expected) engine->postTask(id, probe(0));
    ASSERT_TRUE(qmtest::pollUntil([&] {
        std::lock_guard<std::mutex> g(m);
        return seen.size() == expected.size();
    }));
    for (const auto& [id, name] : seen) {
        EXPECT_EQ(name, expected.at(id)) << id;
        EXPECT_EQ(engine->workerName(id), name);
    }
}

// Something of a worker's thread that goes only as the thread ends, after
// its work (its thread-local objects), and takes a while.
std::atomic<int> g_threadEnds{0};
struct ThreadEnd {
    ~ThreadEnd() {
        std::this_thread::sleep_for(20ms);
        ++g_threadEnds;
    }
};
void threadEndHandler(TaskEngine& e, int taskId, TaskPayload& payload) {
    thread_local ThreadEnd end;
    (void)end;
    probeHandler(e, taskId, payload);
}

// The workers' threads are joined, never left to end on their own: once the
// stop returned, every one of them has ended whole.
TEST_F(TaskEngineTest, EveryWorkerThreadHasEndedWhenTheStopReturns) {
    g_threadEnds = 0;
    engine->setFallbackHandler(&threadEndHandler);
    std::vector<int> queues;
    for (int i = 0; i < 16; ++i)
        queues.push_back(engine->registerTaskQueue("dev" + std::to_string(i) + "_upload_file", TASK_UPLOAD_FILE));
    world.gateOpen = false;
    for (int i = 0; i < 16; ++i) engine->postTask(queues[i], probe(i));
    ASSERT_TRUE(world.waitFor([&] { return world.inHandler == 16; }));
    world.open();
    ASSERT_TRUE(engine->stopAndJoin(kEngineLimit));
    EXPECT_EQ(g_threadEnds.load(), 16);
}

// A server that accepts connections and never answers.
struct SilentServer {
    std::atomic<int> accepted{0};
    qmsim::RawListener listener{[this](int c) {
        ++accepted;
        qmsim::RawListener::holdUnread(c);
    }};
};

std::atomic<int> g_silentPort{0};
std::atomic<int> g_requestEnded{0};
std::atomic<bool> g_requestStopped{false};
void slowRequestHandler(TaskEngine& e, int taskId, TaskPayload&) {
    WinHttpClient* client;
    std::mutex* lock;
    e.getQueueClient(taskId, client, lock);
    std::lock_guard<std::mutex> g(*lock);
    client->setUrl(L"http://127.0.0.1:" + std::to_wstring(g_silentPort.load()) + L"/slow");
    client->sendRequest(L"GET");
    g_requestStopped = client->wasStopped();
    g_requestEnded++;
}

TEST_F(TaskEngineTest, StopAllEndsARequestInProgress) {
    SilentServer server;
    g_silentPort = server.listener.port();
    g_requestEnded = 0;
    engine->setHandler(TASK_DOWNLOAD_FILE, &slowRequestHandler);
    engine->postTask(TASK_DOWNLOAD_FILE, TaskPayload());
    ASSERT_TRUE(qmtest::pollUntil([&] { return server.accepted.load() != 0; }));
    ASSERT_EQ(server.accepted.load(), 1);
    engine->postTask(TASK_STOP_ALL, TaskPayload());
    // Well before the 30 s receive time-out, the request ends and stop-all
    // reports back.
    ASSERT_TRUE(world.waitFor([&] { return !world.delivered.empty(); }));
    EXPECT_EQ(world.delivered[0].first, TASK_STOP_ALL);
    EXPECT_EQ(g_requestEnded.load(), 1);
    EXPECT_TRUE(g_requestStopped.load());
    EXPECT_TRUE(engine->isTaskStopped(TASK_DOWNLOAD_FILE));
}

TEST(TaskPayloadTest, OwnsItsRecordAndRefusesWrongCasts) {
    Probe::destroyed = 0;
    {
        TaskPayload p(new Probe{3});
        EXPECT_EQ(p.as<ResultProbe>(), nullptr);
        ASSERT_NE(p.as<Probe>(), nullptr);
        TaskPayload q = std::move(p);
        EXPECT_TRUE(p.empty());
        EXPECT_EQ(q.as<Probe>()->value, 3);
    }
    EXPECT_EQ(Probe::destroyed.load(), 1);
    {
        // A value in the slot (a backup id) is never freed.
        TaskPayload v = TaskPayload::value(42);
        EXPECT_TRUE(v.isValue());
        EXPECT_EQ(v.intValue(), 42);
        EXPECT_EQ(v.as<Probe>(), nullptr);
    }
    auto text = TaskPayload::make<std::string>("vkh123");
    EXPECT_EQ(*text.as<std::string>(), "vkh123");
}

}  // namespace
