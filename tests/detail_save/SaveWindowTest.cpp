// The save window against the simulated devices: the destination tree is
// expanded row by row as a user does it, 确定 queues the copy or the
// transfer, and the device ends up holding the bytes. Also the refusals
// and the ways of closing the window, which always give the main window
// back.
#include "DetailSaveTestSupport.h"

#include "engine/FileServiceRecords.h"
#include "results/TaskIds.h"
#include "results/TaskRecords.h"
#include "save/NasTreeUI.h"
#include "save/SaveWindow.h"
#include "SaveTreeRows.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonImage.h"
#include "ui/common/WeakHintUI.h"
#include "support/QtTestApp.h"
#include "support/KeyPress.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace {

std::atomic<int> g_treeAnswers{0};

// Expands a row (as its expander does), waits for the answer to that
// expansion and returns the child named (rows listed before are replaced by
// the answer, so they are not looked at).
CommonTreeItem* expandTo(CommonTreeItem* row, const std::wstring& name)
{
    if (!row) return nullptr;
    ProcessUIHelper::setRouteObserver([](const ResultRoute& route, const TaskPayload& payload) {
        const TreeChildrenResult* r = payload.as<TreeChildrenResult>();
        if (route.taskId == TASK_LIST_TREE_CHILDREN && r && r->requester == 1) ++g_treeAnswers;
    });
    const int before = g_treeAnswers.load();
    if (row->isExpanded()) row->setExpanded(false);
    row->setExpanded(true);
    CommonTreeItem* found = nullptr;
    shelltest::WaitFor(
        [&] {
            if (g_treeAnswers.load() == before) return false;
            for (CommonTreeItem* child : tree()->items[row].children)
                if (name == child->label->GetText()) found = child;
            return found != nullptr;
        },
        60000);
    ProcessUIHelper::setRouteObserver(nullptr);
    return found;
}

bool mainEnabled() { return IsWindowEnabled(MainWindow::getInstance()->GetHWND()); }

// The main window's toasts as they are shown, in order, and whether the
// copy was on the device when "操作成功" first showed.
std::mutex g_toastLock;
std::vector<std::wstring> g_toasts;
std::function<bool()> g_arrived;
bool g_arrivedAtSuccess = false;
void recordToast(const ResultRoute& route, const TaskPayload& payload)
{
    const ToastJob* job = payload.as<ToastJob>();
    if (route.taskId != TASK_WEAKHINT || !job || job->which != 1 || job->visible != 1) return;
    std::lock_guard<std::mutex> g(g_toastLock);
    if (job->text == L"操作成功" && std::count(g_toasts.begin(), g_toasts.end(), L"操作成功") == 0)
        g_arrivedAtSuccess = g_arrived && g_arrived();
    g_toasts.push_back(job->text);
}
std::vector<std::wstring> toastsShown()
{
    std::lock_guard<std::mutex> g(g_toastLock);
    return g_toasts;
}

std::wstring toastText() { return WeakHintUI::getMainInstance()->label->GetText(); }

int g_unique = 0;

// No copy or transfer the save window sent is queued or running, nor the
// main window's toast that such work posts when it ends (looked at last: a
// finished copy has posted its toast by then).
bool saveWorkDone()
{
    ProcessHelper& ph = ProcessHelper::getInstance();
    for (const char* device : {qmsim::kHardwareDeviceId, qmsim::kPcDeviceId}) {
        const int queue = ph.registerTaskQueue(std::string(device) + "_nas_file_or_label_operation",
                                               TASK_NAS_FILE_OR_LABEL_OPERATION);
        if (ph.engine().isQueueBusy(queue)) return false;
    }
    if (ph.engine().isQueueBusy(TASK_TRANSFER_TO_DEVICE)) return false;
    return !ph.engine().isQueueBusy(ph.registerTaskQueue(std::string("1") + QueueSuffix::WEAKHINT, TASK_WEAKHINT));
}

class SaveWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedBox_ = SaveWindow::messageBox;
        dstest::SignIn();
        n = std::to_string(g_unique++);
    }
    // A copy or transfer ends with its toast, handed to the windows after
    // the device has the bytes: a test that stopped once the bytes were there
    // left its 操作成功 to the next test's toast records. The process-wide
    // seams a test set (the message box, the route observer, the devices'
    // faults) are put back here, also after a failed assertion ended it.
    void TearDown() override
    {
        EXPECT_TRUE(qmtest::waitFor(saveWorkDone, 60000)) << "a copy or transfer still runs";
        SaveWindow::messageBox = savedBox_;
        ProcessUIHelper::setRouteObserver(nullptr);
        dstest::sim().world.hardware.clearFaults();
        dstest::sim().world.pc.clearFaults();
        std::lock_guard<std::mutex> g(g_toastLock);
        g_arrived = nullptr;
    }
    std::string n;
    decltype(SaveWindow::messageBox) savedBox_ = nullptr;
};

TEST_F(SaveWindowTest, SavesWithinOneDeviceAndToTheOtherDevice)
{
    if (HasFatalFailure()) return;
    qmsim::SimFileTree& hw = *dstest::sim().hw;
    qmsim::SimFileTree& pc = *dstest::sim().pc;
    const long long source = hw.addLabel(2, "转存源" + n);
    const long long fileId = hw.addFile(source, "拷贝" + n + ".txt", qmsim::SimBytes("bytes from the hardware device"));
    const std::string destName = "转存目标" + n;
    const long long dest = hw.addLabel(2, destName);
    ASSERT_TRUE(pc.addPcFolder("D:\\收件" + n));
    ASSERT_TRUE(pc.addPcFile("D:\\源" + n + "\\b.txt", qmsim::SimBytes("bytes from the PC")));

    SaveWindow* w = SaveWindow::getInstance();
    ASSERT_NE(deviceRow(qmsim::kHardwareDeviceId), nullptr);
    ASSERT_NE(deviceRow(qmsim::kPcDeviceId), nullptr);
    EXPECT_TRUE(shelltest::WaitFor([] { return deviceRow(qmsim::kPcDeviceId)->icon->active; }));

    Json::Value file(Json::objectValue);
    file["file_id"] = Json::Int64(fileId);
    file["file_name"] = "拷贝" + n + ".txt";
    file["file_size"] = 30;
    file["user_id"] = 1;

    // Within the hardware device.
    w->open(qmsim::kHardwareDeviceId, {file}, false);
    EXPECT_TRUE(IsWindowVisible(w->GetHWND()));
    EXPECT_FALSE(mainEnabled());
    EXPECT_EQ(tree()->currentItem, tree()->root);
    CommonTreeItem* shared = expandTo(deviceRow(qmsim::kHardwareDeviceId), L"共享空间");
    ASSERT_NE(shared, nullptr);
    CommonTreeItem* target = expandTo(shared, Utf8ToWide(destName));
    ASSERT_NE(target, nullptr);
    tree()->OnItemClick(target);
    EXPECT_TRUE(w->okButton->IsEnabled());
    w->onOkClick();
    EXPECT_FALSE(IsWindowVisible(w->GetHWND()));
    EXPECT_TRUE(mainEnabled());
    EXPECT_TRUE(shelltest::WaitFor([] { return toastText() == L"操作成功"; }));
    EXPECT_TRUE(shelltest::WaitFor(
        [&] {
            auto copy = hw.findFile(dest, "拷贝" + n + ".txt");
            return copy && copy->bytes.str() == "bytes from the hardware device";
        },
        60000));

    // From the hardware device to a folder of the PC-hosted one.
    w->open(qmsim::kHardwareDeviceId, {file}, false);
    CommonTreeItem* drive = expandTo(deviceRow(qmsim::kPcDeviceId), L"D:\\");
    ASSERT_NE(drive, nullptr);
    CommonTreeItem* inbox = expandTo(drive, L"收件" + Utf8ToWide(n));
    ASSERT_NE(inbox, nullptr);
    tree()->OnItemClick(inbox);
    EXPECT_EQ(w->destinationId, L"D:\\收件" + Utf8ToWide(n));
    w->onOkClick();
    EXPECT_TRUE(shelltest::WaitFor(
        [&] { return pc.readPc("D:\\收件" + n + "\\拷贝" + n + ".txt") == "bytes from the hardware device"; }, 60000));

    // From the PC-hosted device to the hardware label; the hardware row was
    // folded by the opening and lists its labels afresh, once.
    Json::Value pcFile(Json::objectValue);
    pcFile["name"] = "b.txt";
    pcFile["path"] = "D:\\\\源" + n + "\\\\b.txt";
    pcFile["is_dir"] = 0;
    pcFile["size"] = 17;
    w->open(qmsim::kPcDeviceId, {pcFile}, false);
    EXPECT_FALSE(deviceRow(qmsim::kHardwareDeviceId)->isExpanded());
    shared = expandTo(deviceRow(qmsim::kHardwareDeviceId), L"共享空间");
    ASSERT_NE(shared, nullptr);
    target = expandTo(shared, Utf8ToWide(destName));
    ASSERT_NE(target, nullptr);
    int named = 0;
    for (CommonTreeItem* child : tree()->items[shared].children)
        named += Utf8ToWide(destName) == child->label->GetText();
    EXPECT_EQ(named, 1);
    tree()->OnItemClick(target);
    w->onOkClick();
    EXPECT_TRUE(shelltest::WaitFor(
        [&] {
            auto copy = hw.findFile(dest, "b.txt");
            return copy && copy->bytes.str() == "bytes from the PC";
        },
        60000));

    // Opened again and confirmed at once: the destination chosen before.
    w->open(qmsim::kPcDeviceId, {pcFile}, false);
    EXPECT_TRUE(w->okButton->IsEnabled());
    w->onOkClick();
    EXPECT_TRUE(shelltest::WaitFor(
        [&] {
            int copies = 0;
            for (const auto& f : hw.filesIn(dest)) copies += f.name == "b.txt";
            return copies == 2;
        },
        60000));
}

std::atomic<int> g_boxes{0};
std::wstring g_boxText;

TEST_F(SaveWindowTest, RefusalsAndEveryWayOfClosingGiveTheMainWindowBack)
{
    if (HasFatalFailure()) return;
    SaveWindow* w = SaveWindow::getInstance();
    SaveWindow::messageBox = [](const std::wstring& text, const std::wstring& caption) {
        ++g_boxes;
        g_boxText = caption + L":" + text;
    };
    Json::Value item(Json::objectValue);
    item["file_id"] = 1;
    struct Case {
        const char* what;
        std::size_t count;
        const char* destination;
        std::function<void()> close;  // null: 确定
        const wchar_t* toast;         // null: none expected
        int boxes;
    };
    const Case cases[] = {
        {"101 items", 101, qmsim::kHardwareDeviceId, nullptr, L"单次最多只能操作100个文件/目录", 0},
        {"two hardware devices", 1, "vkh-another-box", nullptr, nullptr, 1},
        {"取消", 1, qmsim::kHardwareDeviceId, [] { SaveWindow::getInstance()->cancel(); }, nullptr, 0},
        {"a close from the system", 1, qmsim::kHardwareDeviceId,
         [] { SendMessageW(SaveWindow::getInstance()->GetHWND(), WM_CLOSE, 0, 0); }, nullptr, 0},
        {"Esc", 1, qmsim::kHardwareDeviceId,
         [] { ASSERT_TRUE(qmtest::pressKey(SaveWindow::getInstance()->GetHWND(), Qt::Key_Escape)); }, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_boxes = 0;
        w->open(qmsim::kHardwareDeviceId, std::vector<Json::Value>(c.count, item), false);
        w->setDestination(c.destination, L"2", L"0", Json::Value());
        ASSERT_FALSE(mainEnabled());
        if (c.close) c.close();
        else w->onOkClick();
        EXPECT_TRUE(IsWindow(w->GetHWND()));
        EXPECT_FALSE(IsWindowVisible(w->GetHWND()));
        EXPECT_TRUE(mainEnabled());
        EXPECT_EQ(g_boxes.load(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(g_boxText, L"温馨提示:暂不支持在硬件Nas之间进行文件互拷");
        }
        if (c.toast) {
            EXPECT_TRUE(shelltest::WaitFor([&] { return toastText() == c.toast; }));
        }
    }
}

// A destination on a device that has left the account is cleared and 确定
// disabled; a destination on a device still bound stays.
TEST_F(SaveWindowTest, ADestinationWhoseDeviceLeftIsCleared)
{
    if (HasFatalFailure()) return;
    SaveWindow* w = SaveWindow::getInstance();
    Json::Value gone(Json::objectValue);
    gone["faccid"] = "vkhleaving" + n;
    gone["name"] = "leaving";
    const std::string goneId = gone["faccid"].asString();
    Json::Value item(Json::objectValue);
    item["name"] = "b.txt";
    item["path"] = "D:\\b.txt";
    item["is_dir"] = 0;
    for (const bool destinationOnGone : {true, false}) {
        SCOPED_TRACE(destinationOnGone ? "destination on the device that left" : "destination elsewhere");
        w->addDevice(gone);
        w->open(qmsim::kPcDeviceId, {item}, false);
        // The user picks a place of one device or the other.
        tree()->onDestination(destinationOnGone ? goneId : std::string(qmsim::kHardwareDeviceId), L"2", L"0",
                              Json::Value());
        ASSERT_TRUE(w->okButton->IsEnabled());
        WeakHintUI::getMainInstance()->label->SetText(L"");
        w->removeDevice(goneId);
        EXPECT_EQ(w->okButton->IsEnabled(), !destinationOnGone);
        if (destinationOnGone) {
            EXPECT_TRUE(w->destinationDeviceId.empty());
            EXPECT_TRUE(w->destinationId.empty());
            w->onOkClick();
            EXPECT_NE(toastText(), L"操作成功") << "a transfer was posted to the device that left";
        } else {
            EXPECT_EQ(w->destinationDeviceId, qmsim::kHardwareDeviceId);
        }
        w->cancel();
    }
}

// However the window learns that the destination's device is gone (its
// card goes offline, the device is not connected when the window opens,
// or not any more when 确定 is pressed), the destination is cleared and 确定
// is disabled: nothing is sent to a device that cannot take it.
TEST_F(SaveWindowTest, ADestinationWhoseDeviceIsOfflineIsClearedHoweverTheWindowLearnsIt)
{
    if (HasFatalFailure()) return;
    SaveWindow* w = SaveWindow::getInstance();
    Json::Value item(Json::objectValue);
    item["name"] = "b.txt";
    item["path"] = "D:\\b.txt";
    item["is_dir"] = 0;
    const std::string hw = qmsim::kHardwareDeviceId;
    const std::string pc = qmsim::kPcDeviceId;
    Json::Value absent(Json::objectValue);
    absent["faccid"] = "vkhabsent" + n;
    absent["name"] = "absent";
    w->addDevice(absent);
    struct Case {
        const char* what;
        std::string destination;
        std::function<void()> learn;
    };
    const Case cases[] = {
        {"the destination's card goes offline", hw, [&] { SaveWindow::onDeviceCardState(hw, false); }},
        {"the source device, also the destination, goes offline", pc,
         [&] { SaveWindow::onDeviceCardState(pc, false); }},
        {"opened again while the destination's device is not connected", absent["faccid"].asString(),
         [&] { w->open(pc, {item}, false); }},
        {"确定 while the destination's device is not connected", absent["faccid"].asString(),
         [&] { w->onOkClick(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->open(pc, {item}, false);
        tree()->onDestination(c.destination, L"2", L"", Json::Value());
        ASSERT_TRUE(w->okButton->IsEnabled());
        const int posted = dstest::sim().world.pc.requestCount("transferWinNASToNas") +
                           dstest::sim().world.pc.requestCount("copyFileInBatch");
        c.learn();
        EXPECT_TRUE(w->destinationDeviceId.empty());
        EXPECT_TRUE(w->destinationId.empty());
        EXPECT_TRUE(w->okButton->isDisabled());
        EXPECT_EQ(w->okButton->GetBkColor(), 0xFFEFEFEFu);  // drawn disabled
        if (&c == &cases[0]) dstest::Shoot(w, dstest::ShotPath("save_destination_cleared"));
        w->onOkClick();
        EXPECT_EQ(dstest::sim().world.pc.requestCount("transferWinNASToNas") +
                      dstest::sim().world.pc.requestCount("copyFileInBatch"),
                  posted);
        w->cancel();
        SaveWindow::onDeviceCardState(hw, true);
        SaveWindow::onDeviceCardState(pc, true);
    }
    w->removeDevice(absent["faccid"].asString());
}

// A destination's device that stops answering is let go as soon as a
// request to it fails (here the user opening its row of the tree), not at
// the next heartbeat: the failed request has the device's connection tried
// at once, the device is told offline and its card goes grey.
TEST_F(SaveWindowTest, ADestinationIsLetGoOnceARequestFindsItsDeviceGone)
{
    if (HasFatalFailure()) return;
    SaveWindow* w = SaveWindow::getInstance();
    const std::string hw = qmsim::kHardwareDeviceId;
    qmsim::SimWorld& world = dstest::sim().world;
    Json::Value item(Json::objectValue);
    item["name"] = "b.txt";
    item["path"] = "D:\\b.txt";
    item["is_dir"] = 0;
    w->open(qmsim::kPcDeviceId, {item}, false);
    tree()->onDestination(hw, L"2", L"0", Json::Value());
    ASSERT_TRUE(w->okButton->IsEnabled());
    // The device goes: the cloud sees it offline and it answers no more.
    world.cloud.setDeviceOnline(hw, false);
    world.hardware.refuseLan();
    world.hardware.refuseWan();
    CommonTreeItem* row = deviceRow(hw);
    ASSERT_NE(row, nullptr);
    if (row->isExpanded()) row->setExpanded(false);
    row->setExpanded(true);
    EXPECT_TRUE(shelltest::WaitFor([&] { return w->destinationDeviceId.empty(); }, 60000))
        << "the destination on the device that stopped answering was kept";
    EXPECT_TRUE(w->destinationId.empty());
    EXPECT_TRUE(w->okButton->isDisabled());
    EXPECT_FALSE(dstest::deviceOnline(hw.c_str()));
    w->cancel();
    // Back again for the tests that follow.
    world.cloud.setDeviceOnline(hw, true);
    world.hardware.refuseLan(false);
    world.hardware.refuseWan(false);
    ProcessHelper::getInstance().checkDeviceConnection(hw);
    EXPECT_TRUE(shelltest::WaitFor([&] { return dstest::deviceOnline(hw.c_str()); }, 90000));
}

// 确定 says 操作成功 only once the device carried the work out, and a
// refusal in the device's own words, never 操作成功.
TEST_F(SaveWindowTest, SuccessIsToldOnceTheDeviceAnsweredAndARefusalInTheDevicesTerms)
{
    if (HasFatalFailure()) return;
    qmsim::SimFileTree& hw = *dstest::sim().hw;
    qmsim::SimFileTree& pc = *dstest::sim().pc;
    SaveWindow* w = SaveWindow::getInstance();
    const long long dest = hw.addLabel(2, "答复后" + n);
    const long long source = hw.addLabel(2, "答复源" + n);
    const long long fileId = hw.addFile(source, "内" + n + ".txt", qmsim::SimBytes("inside"));
    ASSERT_TRUE(pc.addPcFile("D:\\答复" + n + "\\p.txt", qmsim::SimBytes("from the PC")));
    Json::Value hwFile(Json::objectValue);
    hwFile["file_id"] = Json::Int64(fileId);
    hwFile["file_name"] = "内" + n + ".txt";
    Json::Value pcFile(Json::objectValue);
    pcFile["name"] = "p.txt";
    pcFile["path"] = "D:\\答复" + n + "\\p.txt";
    pcFile["is_dir"] = 0;
    pcFile["size"] = 11;
    struct Case {
        const char* what;
        std::string source;
        Json::Value item;
        qmsim::SimDevice* asked;
        std::string endpoint;
        std::string arrived;  // name of the copy in the destination label
    };
    const Case cases[] = {
        {"copy inside the hardware device", qmsim::kHardwareDeviceId, hwFile, &dstest::sim().world.hardware,
         "mountFileInBatch", "内" + n + ".txt"},
        {"transfer from the PC-hosted device", qmsim::kPcDeviceId, pcFile, &dstest::sim().world.pc,
         "transferWinNASToNas", "p.txt"},
    };
    for (const Case& c : cases) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (refused ? ", refused" : ", done"));
            for (const auto& f : hw.filesIn(dest)) hw.removeFile(f.id);
            {
                std::lock_guard<std::mutex> g(g_toastLock);
                g_toasts.clear();
                g_arrivedAtSuccess = false;
                g_arrived = [&hw, dest, name = c.arrived] { return hw.findFile(dest, name).has_value(); };
            }
            if (refused) c.asked->setFault(c.endpoint, {qmsim::FaultKind::Unbound, 0, 0, 1});
            else c.asked->setFault(c.endpoint, {qmsim::FaultKind::Slow, 0, 1500, 1});
            ProcessUIHelper::setRouteObserver(&recordToast);
            w->open(c.source, {c.item}, false);
            w->setDestination(qmsim::kHardwareDeviceId, std::to_wstring(dest), L"2", Json::Value());
            w->okButton->enable(true);
            w->onOkClick();
            const std::wstring expected = refused ? std::wstring(c.source == qmsim::kPcDeviceId ? L"该用户已解绑" : L"用户尚未绑定设备")
                                                  : std::wstring(L"操作成功");
            EXPECT_TRUE(shelltest::WaitFor(
                [&] {
                    const auto seen = toastsShown();
                    return std::find(seen.begin(), seen.end(), expected) != seen.end();
                },
                60000));
            ProcessUIHelper::setRouteObserver(nullptr);
            const auto seen = toastsShown();
            if (refused) {
                EXPECT_EQ(std::count(seen.begin(), seen.end(), L"操作成功"), 0);
            } else {
                EXPECT_TRUE(g_arrivedAtSuccess) << "操作成功 was shown before the device had the copy";
            }
            c.asked->clearFaults();
        }
    }
}

}  // namespace
