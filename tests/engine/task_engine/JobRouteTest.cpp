// Typed job routes: a post only compiles with the record its route declares,
// a post to a device's queue is checked against the route's id, and a route
// installs its own handler.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "engine/BackupRoutes.h"
#include "engine/EngineRoutes.h"
#include "engine/FileServiceRoutes.h"
#include "engine/TaskEngine.h"
#include "support/PollUntil.h"

using namespace std::chrono_literals;

namespace job_route_test {

// The requires-expression only asks whether the call compiles, so each static_assert below turns a
// wrong record into a false concept rather than a build error.
template <class Route, class Job>
concept Posts = requires(TaskEngine& e, const Route& r, Job* job) { e.post(r, job); };
template <class Route, class Job>
concept PostsFifo = requires(TaskEngine& e, const Route& r, Job* job) { e.postFifo(r, job); };
// The queue argument is never evaluated, so its value does not matter here; only the route's type
// decides whether a post to a queue compiles.
template <class Route, class Job>
concept PostsToQueue = requires(TaskEngine& e, const Route& r, Job* job) { e.post(r, 7100, job); };
// This checks for a post that takes no record at all.
template <class Route>
concept PostsNothing = requires(TaskEngine& e, const Route& r) { e.post(r); };
// This checks for a FIFO post that carries a JobValue instead of a record pointer.
template <class Route>
concept PostsValue = requires(TaskEngine& e, const Route& r) { e.postFifo(r, JobValue{3}); };

using DeleteBackupTasks = decltype(kDeleteBackupTasks);
static_assert(PostsFifo<DeleteBackupTasks, BackupTaskIdsJob>);
static_assert(!PostsFifo<DeleteBackupTasks, FileTaskIdsJob>, "another route's record");
static_assert(!PostsFifo<DeleteBackupTasks, BackupTaskPauseJob>);
// Records are told apart by type and not by layout, so a record shaped like another route's still
// fails.
static_assert(!Posts<decltype(kGetToken), DeviceArgJob>, "a record of the same shape is still another record");
static_assert(PostsToQueue<decltype(kGetToken), DeviceJob>);
// kHello takes no post to a queue, while kGetToken does.
static_assert(!PostsToQueue<decltype(kHello), DeviceJob>);
static_assert(PostsNothing<decltype(kRefreshDeviceList)> && !Posts<decltype(kRefreshDeviceList), DeviceJob>);
static_assert(!PostsNothing<decltype(kNavigate)>, "a record route needs its record");
static_assert(PostsValue<decltype(kBackupTaskCreated)> && !PostsValue<decltype(kLogin)>);
// The route carries its id as a compile-time member, which can be compared with the task constant.
static_assert(kDeleteBackupTasks.id == TASK_DELETE_BACKUP_TASKS);

// Every record, whether served or refused, ends up destroyed, so the count of destructions tells
// when all four posts are settled.
struct Probe {
    int value = 0;
    static std::atomic<int> destroyed;
    ~Probe() { destroyed++; }
};
std::atomic<int> Probe::destroyed{0};

std::mutex servedLock;
std::vector<std::pair<int, int>> served;  // (queue id, value)

// This records the id the handler ran under: the route's own id for a plain post, or the queue's
// id for a post to a named queue. A payload that is not a Probe is ignored.
void probeStep(TaskEngine&, int taskId, TaskPayload& payload) {
    if (Probe* p = payload.as<Probe>()) {
        std::lock_guard<std::mutex> g(servedLock);
        served.emplace_back(taskId, p->value);
    }
}

// Installing this route sets probeStep as the handler for TASK_GET_TOKEN and for the queues
// registered on that id.
inline constexpr JobRoute<TASK_GET_TOKEN, Probe, &probeStep> kProbe{};

class JobRouteTest : public ::testing::Test {
protected:
    // The served list and the counter are globals, so each test clears them first.
    void SetUp() override {
        std::lock_guard<std::mutex> g(servedLock);
        served.clear();
        Probe::destroyed = 0;
    }
    // Returns a copy taken under the lock, so the caller can sort it while workers may still push.
    std::vector<std::pair<int, int>> servedNow() {
        std::lock_guard<std::mutex> g(servedLock);
        return served;
    }
};

TEST_F(JobRouteTest, InstalledRouteServesItsIdAndTheQueuesRegisteredOnIt) {
    TaskEngine engine(ResultHandOff::process());
    engine.install(kProbe);
    const int queue = engine.registerTaskQueue("dev1_token", TASK_GET_TOKEN);
    const int other = engine.registerTaskQueue("dev1_hello", TASK_HELLO);

    engine.post(kProbe, new Probe{1});
    engine.postFifo(kProbe, queue, new Probe{2});
    // A queue of another id is refused at the post: its record is destroyed
    // and no handler sees it.
    engine.post(kProbe, other, new Probe{3});
    // An id that was never registered is refused in the same way.
    engine.postFifo(kProbe, 999999, new Probe{4});

    // Refused records die at the post and served ones after their handler, so four destructions
    // mean every post is settled.
    ASSERT_TRUE(qmtest::pollUntil([&] { return Probe::destroyed.load() == 4; }, 20s));
    ASSERT_TRUE(engine.waitIdle(20s));
    auto got = servedNow();
    // The plain post and the queue post run on separate workers, so their order is not fixed.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{TASK_GET_TOKEN, 1}, {queue, 2}}));
    // The refused post started no worker on that queue.
    EXPECT_FALSE(engine.isQueueBusy(other));
}

}  // namespace job_route_test
