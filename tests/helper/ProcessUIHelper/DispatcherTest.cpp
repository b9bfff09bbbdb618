// The result dispatcher: every result a worker sends reaches the family
// operations its id is routed to (one per window that follows it) on the UI
// thread and is freed there, also when no window takes it or the payload is
// not what the id carries; an id no family follows, or a result that finds
// no families, is left to its sender.
#include "ShellTestSupport.h"

#include "helper/ProcessHelper/BackupRecords.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/tasks/TaskIds.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "helper/ProcessUIHelper/ResultFamilies.h"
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

// Results that carry no payload run their handler whatever the slot holds;
// they are exercised by the tests of their windows.
const std::set<int> kNoPayload = {TASK_REFRESH_DEVICE_LIST, TASK_LOGIN_SUCCEEDED, TASK_PLAYER_IDLE_TIMER,
                                  TASK_USER_INFO,           TASK_INSTALLER_DOWNLOAD_FAILED, TASK_LOGOUT};

TEST_F(DispatcherTest, EveryRoutedIdRunsOnTheUiThreadAndFreesWhatItGetsEvenOfTheWrongType)
{
    // A payload of a type no family expects, and an integer in the slot, sent
    // under every result id: a routed id must leave nothing behind (the leak
    // checker watches) and must not misread the record; an id no family
    // follows must leave the payload to its sender untouched. Results that
    // workers of other tests still deliver meanwhile are told apart by their
    // record.
    auto reached = [&](int taskId, const void* record, bool* onUiThread) {
        bool found = false;
        for (const Seen& s : seen())
            if (s.record == record && s.taskId == taskId) {
                found = true;
                *onUiThread = s.thread == std::this_thread::get_id();
                EXPECT_FALSE(s.handler.empty()) << taskId;
            }
        return found;
    };
    int routed = 0;
    for (int id = FIRST_FIXED_TASK_ID; id <= LAST_FIXED_TASK_ID; ++id) {
        if (kNoPayload.count(id)) continue;
        SCOPED_TRACE(id);
        TaskPayload wrong(new P2pInitJob{"vkh1", "peer"});
        const void* record = wrong.get();
        shelltest::SendFromWorker(id, wrong);
        bool onUiThread = false;
        if (!reached(id, record, &onUiThread)) {
            ASSERT_FALSE(wrong.empty());
            EXPECT_EQ(wrong.as<P2pInitJob>()->peerId, "peer");
            continue;
        }
        ++routed;
        EXPECT_TRUE(onUiThread);
        EXPECT_TRUE(wrong.empty());
        TaskPayload value = TaskPayload::value(1);
        shelltest::SendFromWorker(id, value);
        EXPECT_TRUE(value.empty());
        EXPECT_TRUE(reached(id, reinterpret_cast<const void*>(1), &onUiThread));
        EXPECT_TRUE(onUiThread);
    }
    // The results of every window family, not a few.
    EXPECT_GT(routed, 40);
}

// A transfer list and a backup window that record what reached them, and
// hand it on to the shell's.
struct RecordingTaskList final : qmtest::ForwardingTaskList {
    explicit RecordingTaskList(std::vector<std::string>& order) : order(order) {}
    void removeBackupTaskRows(TaskPayload& p) override
    {
        order.push_back(p.as<BackupTaskIdsJob>() ? "rows" : "rows without the job");
        if (takes) {
            // Taken, and freed as a window that kept it would free it.
            std::unique_ptr<BackupTaskIdsJob> taken = p.take<BackupTaskIdsJob>();
        }
        ForwardingTaskList::removeBackupTaskRows(p);
    }
    std::vector<std::string>& order;
    bool takes = false;
};
struct RecordingBackup final : qmtest::ForwardingBackup {
    explicit RecordingBackup(std::vector<std::string>& order) : order(order) {}
    void removeBackupTaskCards(TaskPayload& p) override
    {
        order.push_back(p.as<BackupTaskIdsJob>() ? "cards" : "cards without the job");
        ForwardingBackup::removeBackupTaskCards(p);
    }
    std::vector<std::string>& order;
};

TEST_F(DispatcherTest, AResultTwoWindowsFollowReachesEachOnceInTheOrderRegistered)
{
    // The transfer lists and the backup tasks window both drop a deleted
    // backup task, the lists first; the observer is told each step by name.
    std::vector<std::string> order;
    RecordingTaskList taskList(order);
    RecordingBackup backup(order);
    const ResultFamilies families = qmtest::shellResultsWith({.taskList = &taskList, .backup = &backup});
    qmtest::ResultsInFront inFront(&families);
    TaskPayload p(new BackupTaskIdsJob{"vkh-none", {7}});
    const void* record = p.get();
    shelltest::SendFromWorker(TASK_DELETE_BACKUP_TASKS, p);
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(order, (std::vector<std::string>{"rows", "cards"}));
    std::vector<std::string> handlers;
    for (const Seen& s : seen())
        if (s.record == record) handlers.push_back(s.handler);
    EXPECT_EQ(handlers, (std::vector<std::string>{"removeBackupTaskRows", "removeBackupTaskCards"}));
}

TEST_F(DispatcherTest, APayloadTheFirstWindowTookIsFreedOnceAndTheNextSeesNone)
{
    // The first family takes the record (and frees it): the second is handed
    // an empty payload, and the dispatcher frees nothing twice (the address
    // checker watches).
    std::vector<std::string> order;
    RecordingTaskList taskList(order);
    taskList.takes = true;
    RecordingBackup backup(order);
    const ResultFamilies families = qmtest::shellResultsWith({.taskList = &taskList, .backup = &backup});
    qmtest::ResultsInFront inFront(&families);
    TaskPayload p(new BackupTaskIdsJob{"vkh-none", {7}});
    shelltest::SendFromWorker(TASK_DELETE_BACKUP_TASKS, p);
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(order, (std::vector<std::string>{"rows", "cards without the job"}));
}

TEST_F(DispatcherTest, AResultThatFindsNoFamiliesIsLeftToItsSender)
{
    // After the shell (or a test's families) is gone: no window is called,
    // nothing is freed twice, and the sender's payload frees its record.
    std::vector<std::string> order;
    {
        RecordingTaskList taskList(order);
        RecordingBackup backup(order);
        const ResultFamilies families = qmtest::shellResultsWith({.taskList = &taskList, .backup = &backup});
        qmtest::ResultsInFront inFront(&families);
        qmtest::ResultsInFront none(nullptr);
        TaskPayload p(new BackupTaskIdsJob{"vkh-none", {7}});
        const void* record = p.get();
        shelltest::SendFromWorker(TASK_DELETE_BACKUP_TASKS, p);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.as<BackupTaskIdsJob>()->backup_ids, std::vector<int>{7});
        for (const Seen& s : seen()) EXPECT_NE(s.record, record);
    }
    EXPECT_TRUE(order.empty());
    // The families before come back in turn: the shell's take the next one.
    TaskPayload again(new BackupTaskIdsJob{"vkh-none", {8}});
    shelltest::SendFromWorker(TASK_DELETE_BACKUP_TASKS, again);
    EXPECT_TRUE(again.empty());
    EXPECT_TRUE(order.empty());
}

TEST_F(DispatcherTest, ResultsReachTheirHandlerAndAreFreed)
{
    struct Case {
        int taskId;
        const char* handler;
        std::function<TaskPayload()> make;
    };
    const Case cases[] = {
        {TASK_DEVICE_CONNECTING, "inline", [] { return TaskPayload(new DeviceText{"vkh1", L"..."}); }},
        {TASK_DEVICE_OFFLINE, "showDeviceOffline", [] { return TaskPayload(new DeviceText{"vkh-none", L""}); }},
        {TASK_DEVICE_STORAGE_INFO, "showDeviceStorage",
         [] { return TaskPayload(new DeviceJsonNotice{"vkh-none", Json::Value(Json::objectValue)}); }},
        {TASK_LOGIN_FAILED, "showLoginError", [] { return TaskPayload(new LoginFailure{}); }},
        {TASK_WEAKHINT, "showToast", [] { return TaskPayload(new ToastJob{0, 3, L"nowhere", 1}); }},
        {TASK_PREPARE_MEDIA, "playMedia", [] { return TaskPayload::value(1); }},
        {TASK_GET_DEVICE_INFO, "showDeviceInfo", [] { return TaskPayload(new DeviceText{"vkh-closed", L""}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        TaskPayload p = c.make();
        const void* record = p.get();
        shelltest::SendFromWorker(c.taskId, p);
        EXPECT_TRUE(p.empty());
        bool found = false;
        for (const Seen& s : seen())
            if (s.record == record && s.taskId == c.taskId) {
                found = true;
                EXPECT_EQ(s.handler, c.handler);
            }
        EXPECT_TRUE(found);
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
    TaskPayload p(new DeviceText{"vkh1", L"connecting"});
    std::atomic<bool> sent{false};
    std::thread worker([&]() {
        ProcessHelper::getInstance().sendTaskResult(TASK_DEVICE_CONNECTING, std::move(p));
        sent = true;
    });
    ASSERT_TRUE(shelltest::WaitFor([&]() { return sent.load(); }));
    worker.join();
    auto connecting = [&] {
        int n = 0;
        for (const Seen& s : seen()) n += s.taskId == TASK_DEVICE_CONNECTING;
        return n;
    };
    ASSERT_EQ(connecting(), 1);

    ProcessUIHelper::getInstance().destroyResultWindow();
    std::thread late([]() {
        ProcessHelper::getInstance().sendTaskResult(TASK_DEVICE_CONNECTING, new DeviceText{"vkh1", L"late"});
    });
    late.join();  // returns without the UI thread pumping
    EXPECT_EQ(connecting(), 1);
}

}  // namespace

#include "helper/dbhelper/DBHelper.h"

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
