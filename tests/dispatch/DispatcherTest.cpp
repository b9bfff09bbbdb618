// The result dispatcher: every result a worker sends reaches the handlers
// routed to its kind (one per window family that follows it) on the UI
// thread and is freed there, also when the record is not the kind's; an id
// no handler follows, or a result that finds no routes, is left to its
// sender.
#include "ShellTestSupport.h"

#include "engine/BackupRecords.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "engine/ResultKinds.h"
#include "platform/ui/UIWin32.h"
#include "ui/common/WeakHintUI.h"
#include "shell/ShellStart.h"
#include "support/ResultFakes.h"
#include "support/TestShell.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Seen {
    int taskId;
    std::string handler;
    std::thread::id thread;
    const void* record;
};
std::mutex g_lock;
std::vector<Seen> g_seen;

void observe(const ResultRoute& route, const TaskPayload& payload)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_seen.push_back({route.taskId, route.name, std::this_thread::get_id(), payload.get()});
}

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::App();
        ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
        ProcessUIHelper::setRouteObserver(&observe);
        std::lock_guard<std::mutex> g(g_lock);
        g_seen.clear();
    }
    void TearDown() override { ProcessUIHelper::setRouteObserver(nullptr); }
    std::vector<Seen> seen()
    {
        std::lock_guard<std::mutex> g(g_lock);
        return g_seen;
    }
};

TEST_F(DispatcherTest, ARecordOfAnotherTypeThanItsKindsReachesNoHandlerAndIsFreed)
{
    // Results are sent by their kind, so a record always is the kind's; one
    // sent by a raw id under every result id with a record no kind names is
    // handed to no handler (none is told), and freed by the dispatcher where
    // a handler follows the id (the leak checker watches), left to its
    // sender where none does.
    const ResultRoutes& routes = qmtest::windowShell().results();
    int routed = 0;
    for (int id = FIRST_FIXED_TASK_ID; id <= LAST_FIXED_TASK_ID; ++id) {
        SCOPED_TRACE(id);
        TaskPayload wrong(new P2pInitJob{"vkh1", "peer"});
        const void* record = wrong.get();
        shelltest::SendFromWorker(id, wrong);
        for (const Seen& s : seen()) EXPECT_NE(s.record, record);
        if (routes.handlerCount(id) == 0) {
            ASSERT_FALSE(wrong.empty());
            EXPECT_EQ(wrong.as<P2pInitJob>()->peerId, "peer");
            continue;
        }
        ++routed;
        EXPECT_TRUE(wrong.empty());
    }
    // The results of every window family, not a few.
    EXPECT_GT(routed, 40);
}

TEST_F(DispatcherTest, AResultTwoFamiliesFollowReachesEachOnceInTheOrderRouted)
{
    // The transfer lists and the backup tasks window both drop a deleted
    // backup task, the lists first; the observer is told each handler by
    // its own name, on the UI thread.
    TaskPayload p(new BackupTaskIdsJob{"vkh-none", {7}});
    const void* record = p.get();
    shelltest::SendFromWorker(TASK_DELETE_BACKUP_TASKS, p);
    EXPECT_TRUE(p.empty());
    std::vector<std::string> handlers;
    for (const Seen& s : seen())
        if (s.record == record) {
            handlers.push_back(s.handler);
            EXPECT_EQ(s.thread, std::this_thread::get_id());
        }
    EXPECT_EQ(handlers, (std::vector<std::string>{"removeBackupTaskRows", "removeBackupTaskCards"}));
}

// Records which of its handlers a deleted backup task reached.
struct BackupTaskRecorder {
    std::vector<std::string> order;
    void rows(BackupTaskIdsJob& job) { order.push_back("rows " + std::to_string(job.backup_ids.at(0))); }
    void cards(BackupTaskIdsJob& job) { order.push_back("cards " + std::to_string(job.backup_ids.at(0))); }
};

TEST_F(DispatcherTest, ATestsRoutesTakeResultsWhileTheyAreInFront)
{
    BackupTaskRecorder recorder;
    ResultRoutes routes;
    routes.route<&BackupTaskRecorder::rows>(kBackupTasksDeleted, recorder);
    routes.route<&BackupTaskRecorder::cards>(kBackupTasksDeleted, recorder);
    {
        qmtest::RoutesInFront inFront(&routes);
        TaskPayload p(new BackupTaskIdsJob{"vkh-none", {7}});
        shelltest::SendFromWorker(TASK_DELETE_BACKUP_TASKS, p);
        EXPECT_TRUE(p.empty());
    }
    EXPECT_EQ(recorder.order, (std::vector<std::string>{"rows 7", "cards 7"}));
    // The shell's routes come back: the recorder hears no more.
    TaskPayload again(new BackupTaskIdsJob{"vkh-none", {8}});
    shelltest::SendFromWorker(TASK_DELETE_BACKUP_TASKS, again);
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(recorder.order.size(), 2u);
}

TEST_F(DispatcherTest, AResultThatFindsNoRoutesIsLeftToItsSender)
{
    // Before the shell is made or after it is gone: no handler is called,
    // nothing is freed twice, and the sender's payload frees its record.
    qmtest::RoutesInFront none(nullptr);
    TaskPayload p(new BackupTaskIdsJob{"vkh-none", {7}});
    const void* record = p.get();
    shelltest::SendFromWorker(TASK_DELETE_BACKUP_TASKS, p);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.as<BackupTaskIdsJob>()->backup_ids, std::vector<int>{7});
    for (const Seen& s : seen()) EXPECT_NE(s.record, record);
}

TEST_F(DispatcherTest, ResultsReachTheirHandlerAndAreFreed)
{
    // The name the observer is told is the handler's own, read from the
    // handler the route calls: a kind routed to another handler, or to none,
    // fails here.
    struct Case {
        int taskId;
        const char* handler;
        std::function<TaskPayload()> make;
    };
    const Case cases[] = {
        {TASK_DEVICE_OFFLINE, "showDeviceOffline", [] { return TaskPayload(new DeviceText{"vkh-none", L""}); }},
        {TASK_DEVICE_CONNECT_TIMEOUT, "showDeviceTimeout", [] { return TaskPayload(new DeviceText{"vkh-none", L""}); }},
        {TASK_DEVICE_CONNECT_ERROR, "showDeviceError", [] { return TaskPayload(new DeviceText{"vkh-none", L"x"}); }},
        {TASK_DEVICE_STORAGE_INFO, "showDeviceStorage",
         [] { return TaskPayload(new DeviceJsonNotice{"vkh-none", Json::Value(Json::objectValue)}); }},
        {TASK_LOGIN_FAILED, "showLoginError", [] { return TaskPayload(new LoginFailure{}); }},
        {TASK_WEAKHINT, "showToast", [] { return TaskPayload(new ToastJob{0, 3, L"nowhere", 1}); }},
        {TASK_PREPARE_MEDIA, "playMedia", [] { return TaskPayload(new PreparedMedia{0}); }},
        {TASK_GET_DEVICE_INFO, "showDeviceInfo",
         [] { return TaskPayload(new DeviceInfoResult{"vkh-closed", {}, {}, false, false}); }},
        {TASK_REMOVE_FILE, "removeBrowseItems", [] { return TaskPayload(new RemoveFileJob{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        TaskPayload p = c.make();
        const void* record = p.get();
        shelltest::SendFromWorker(c.taskId, p);
        EXPECT_TRUE(p.empty());
        std::vector<std::string> reached;
        for (const Seen& s : seen())
            if (s.record == record && s.taskId == c.taskId) reached.push_back(s.handler);
        EXPECT_EQ(reached, std::vector<std::string>{c.handler});
    }
}

TEST_F(DispatcherTest, IdsWithoutARowAreLeftToTheirSender)
{
    // 6025 names a queue whose results come under another id; 7024 is a
    // named queue id, which never carries a result.
    for (int id : {TASK_LOGIN, TASK_HEARTBEAT, FIRST_NAMED_TASK_ID}) {
        TaskPayload p(new DeviceText{"vkh1", L"x"});
        shelltest::SendFromWorker(id, p);
        ASSERT_FALSE(p.empty()) << id;
        EXPECT_EQ(p.as<DeviceText>()->text, L"x");
        for (const Seen& s : seen()) EXPECT_NE(s.record, p.get()) << id;
    }
}

TEST_F(DispatcherTest, ToastResultShowsTheMainBarAndAnUnknownBarIsIgnored)
{
    WeakHintUI* bar = WeakHintUI::getMainInstance();
    bar->SetVisible(false);
    TaskPayload show(new ToastJob{0, 1, L"已复制", 1});
    shelltest::SendFromWorker(TASK_WEAKHINT, show);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(std::wstring(bar->label->GetText()), L"已复制");

    TaskPayload other(new ToastJob{0, 3, L"elsewhere", 1});
    shelltest::SendFromWorker(TASK_WEAKHINT, other);
    EXPECT_EQ(std::wstring(bar->label->GetText()), L"已复制");

    TaskPayload hide(new ToastJob{0, 1, L"", 0});
    shelltest::SendFromWorker(TASK_WEAKHINT, hide);
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(std::wstring(bar->label->GetText()), L"已复制");
}

TEST_F(DispatcherTest, TheEngineDeliversThroughTheDispatcherUntilItsWindowIsGone)
{
    // A worker of the real engine sends a result; after the window was
    // destroyed the engine frees results itself and never blocks.
    std::atomic<bool> sent{false};
    std::thread worker([&]() {
        ProcessHelper::getInstance().send(kDeviceOffline, new DeviceText{"vkh-none", L""});
        sent = true;
    });
    ASSERT_TRUE(shelltest::WaitFor([&]() { return sent.load(); }));
    worker.join();
    auto connecting = [&] {
        int n = 0;
        for (const Seen& s : seen()) n += s.taskId == TASK_DEVICE_OFFLINE;
        return n;
    };
    ASSERT_EQ(connecting(), 1);

    ProcessUIHelper::getInstance().destroyResultWindow();
    std::thread late([]() {
        ProcessHelper::getInstance().send(kDeviceOffline, new DeviceText{"vkh-none", L"late"});
    });
    late.join();  // returns without the UI thread pumping
    EXPECT_EQ(connecting(), 1);
}

}  // namespace

#include "store/DBHelper.h"

namespace {

TEST_F(DispatcherTest, LogoutAsksForARestartThatSkipsOneAutomaticLogin)
{
    DBHelper& db = DBHelper::getInstance();
    if (db.createMainTables()) db.upgradeMainTables();
    db.checkRestartFlag(true);
    ProcessUIHelper& dispatcher = ProcessUIHelper::getInstance();
    dispatcher.restartRequested = 0;
    TaskPayload none;
    shelltest::SendFromWorker(TASK_LOGOUT, none);
    EXPECT_EQ(dispatcher.restartRequested.load(), 1);
    EXPECT_TRUE(db.checkRestartFlag(true));
    dispatcher.restartRequested = 0;
    // The quit request this left behind is taken by the next loop; drain it.
    CPaintManagerUI::MessageLoop();
}

}  // namespace
