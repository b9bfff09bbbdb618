#include "ProcessSim.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/FileServiceRecords.h"
#include "engine/UiHooks.h"
#include "support/ResultSinks.h"
#include "platform/win/ImplementerSettings.h"
#include "peers/SimSecrets.h"
#include "quillmerecommon/TextConvert.h"
#include "support/PollUntil.h"
#include "support/TempDir.h"

namespace simtest {

using namespace std::chrono_literals;

void Recorder::add(Delivery d) {
    std::lock_guard<std::mutex> g(m_);
    items_.push_back(std::move(d));
    cv_.notify_all();
}

std::vector<Delivery> Recorder::all() {
    std::lock_guard<std::mutex> g(m_);
    return items_;
}

namespace {
void (*g_uiPump)() = nullptr;
}  // namespace

void runUiEvents() {
    if (g_uiPump) g_uiPump();
}

bool Recorder::waitFor(const std::function<bool(const std::vector<Delivery>&)>& pred) {
    std::unique_lock<std::mutex> lk(m_);
    if (!g_uiPump) return cv_.wait_for(lk, 60s, [&] { return pred(items_); });
    // The UI thread's events run meanwhile: a result may be on its way to
    // the windows before it is recorded.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!pred(items_)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        lk.unlock();
        g_uiPump();
        lk.lock();
        cv_.wait_for(lk, 5ms);
    }
    return true;
}

Delivery Recorder::waitForId(int taskId, const std::string& deviceId) {
    Delivery found;
    waitFor([&](const std::vector<Delivery>& items) {
        for (const Delivery& d : items)
            if (d.taskId == taskId && (deviceId.empty() || d.deviceId == deviceId)) {
                found = d;
                return true;
            }
        return false;
    });
    return found;
}

int Recorder::count(int taskId, const std::string& deviceId) {
    std::lock_guard<std::mutex> g(m_);
    int n = 0;
    for (const Delivery& d : items_)
        if (d.taskId == taskId && (deviceId.empty() || d.deviceId == deviceId)) ++n;
    return n;
}

void Recorder::clear() {
    std::lock_guard<std::mutex> g(m_);
    items_.clear();
}

bool pollUntil(const std::function<bool()>& pred) { return qmtest::pollUntil(pred, 60s, 10ms, runUiEvents); }

Recorder& recorder() {
    static Recorder r;
    return r;
}

namespace {

// The dispatcher of the tests: records what it receives; the payload is
// destroyed by its own type when this returns.
void recordResult(int taskId, TaskPayload& payload) {
    Delivery d;
    d.taskId = taskId;
    d.hadPayload = !payload.empty();
    if (auto* t = payload.as<DeviceText>()) {
        d.deviceId = t->deviceId;
        d.text = t->text;
    } else if (auto* n = payload.as<DeviceJsonNotice>()) {
        d.deviceId = n->deviceId;
        d.answer = n->answer;
    } else if (auto* f = payload.as<LoginFailure>()) {
        d.answer = f->answer;
    } else if (auto* u = payload.as<UpgradeCheckResult>()) {
        d.answer = u->answer;
    } else if (auto* i = payload.as<InstallerDownloadResult>()) {
        d.text = i->localPath;
    } else if (auto* j = payload.as<FileTaskIdsJob>()) {
        d.deviceId = j->deviceId;
        d.answer["listKind"] = j->listKind;
        d.answer["count"] = static_cast<Json::UInt64>(j->fileIds.size());
    } else if (auto* r = payload.as<RemoteAddressResult>()) {
        d.deviceId = r->deviceId;
        d.text = Utf8ToWide(r->address);
    } else if (auto* u = payload.as<FileTaskUpdate>()) {
        d.deviceId = u->deviceId;
        d.answer["kind"] = u->kind;
        d.answer["fileId"] = static_cast<Json::Int64>(u->fileId);
        d.answer["status"] = u->status;
        d.answer["fileBytes"] = static_cast<Json::Int64>(u->fileBytes);
        d.answer["transferred"] = static_cast<Json::Int64>(u->transferredBytes);
    }
    recorder().add(std::move(d));
}

std::string g_home;
std::atomic<bool> g_keepHome{false};
qmsim::SimWorld* g_world = nullptr;
// Stops of the servers that serve until the program's tests are over.
std::mutex g_endLock;
std::vector<std::function<void()>> g_atEnd;

// Starts the process engine afresh, with the recording dispatcher and the
// short waits of the tests.
void startCleanEngine() {
    ProcessHelper& ph = ProcessHelper::getInstance();
    ASSERT_TRUE(ph.start()) << "the engine of the test before did not stop";
    SetUiHooks(UiHooks{});
    qmtest::AttachResultsForProcess(&recordResult);
    ph.setP2pPollWaitMs(50);
    ph.setAutoReuploadWaitMs(300);
    // Tunnel mappings on ports the system chooses, so that test programs
    // running at once never meet on a numbered port.
    ph.setP2pLocalPortsFromSystem(true);
    recorder().clear();
}

// Stops the engine; with a UI thread (this one) its events run meanwhile,
// while the stop joins the workers on a thread of its own.
bool stopEngine(std::chrono::milliseconds limit) {
    ProcessHelper& ph = ProcessHelper::getInstance();
    if (!g_uiPump) return ph.stop(limit);
    std::atomic<int> result{-1};
    std::thread stopper([&] { result.store(ph.stop(limit) ? 1 : 0); });
    while (result.load() < 0) g_uiPump();
    stopper.join();
    return result.load() == 1;
}

// Every test runs on an engine of its own: started before the fixture's
// set-up, stopped (every worker joined) after its tear-down.
class CleanEngine : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { startCleanEngine(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        EXPECT_TRUE(stopEngine(std::chrono::seconds(90))) << "workers left running";
    }
};

class SimEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_home = qmtest::makeTempDir("qm-process-test-");
        ASSERT_FALSE(g_home.empty());
        setenv("QUILLMERE_HOME", g_home.c_str(), 1);
        setenv("QUILLMERE_TUNNEL_DIR", g_home.c_str(), 1);
        g_world = new qmsim::SimWorld();
        ASSERT_TRUE(g_world->start());
        ASSERT_FALSE(g_world->writeTunnelConfig(g_home).empty());
        SetCloudBaseUrl(g_world->cloud.baseUrl());
        // No engine runs outside a test.
        ASSERT_TRUE(ProcessHelper::getInstance().stop());
        ::testing::UnitTest::GetInstance()->listeners().Append(new CleanEngine);
    }
    void TearDown() override {
        // The engine of the last test was stopped, but its queues' HTTP
        // clients still hold kept-alive connections to the simulated peers
        // (until the next start). A start and stop lets go of them, so that
        // every server stops at once and no server thread is left running
        // while the program exits.
        ProcessHelper& ph = ProcessHelper::getInstance();
        EXPECT_TRUE(ph.start());
        EXPECT_TRUE(ph.stop());
        std::vector<std::function<void()>> stops;
        {
            std::lock_guard<std::mutex> g(g_endLock);
            stops.swap(g_atEnd);
        }
        for (auto& stop : stops) stop();
        if (g_world) g_world->stop();
        // QM_KEEP_TEST_HOME keeps the data folder (the day log, the
        // databases) for a look.
        if (std::getenv("QM_KEEP_TEST_HOME") || g_keepHome.load()) {
            std::fprintf(stderr, "data folder kept: %s\n", g_home.c_str());
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(g_home, ec);
    }
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

}  // namespace

void setUiEventPump(void (*pump)()) { g_uiPump = pump; }

qmsim::SimWorld& world() { return *g_world; }
const std::string& homeDir() { return g_home; }
void keepHomeAtEnd() { g_keepHome.store(true); }

bool login() {
    int before = recorder().count(TASK_LOGIN_SUCCEEDED);
    ProcessHelper::getInstance().postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(qmsim::kMobile),
                                                                       Utf8ToWide(qmsim::kPassword)});
    return recorder().waitFor([&](const std::vector<Delivery>& items) {
        int n = 0;
        for (const Delivery& d : items)
            if (d.taskId == TASK_LOGIN_SUCCEEDED) ++n;
        return n > before;
    });
}

ExtraDevice makeDevice(bool pcHosted, const std::string& suffix) {
    ExtraDevice d;
    d.id = std::string(pcHosted ? "vkp" : "vkh") + "test" + suffix;
    d.peerId = "peer_" + d.id;
    d.device = std::make_unique<qmsim::SimDevice>(
        pcHosted ? qmsim::SimDeviceKind::PcHosted : qmsim::SimDeviceKind::Hardware, d.id);
    EXPECT_TRUE(d.device->start());
    d.device->setCloud(&world().cloud);
    return d;
}

void announce(ExtraDevice& d, int cloudPort) {
    qmsim::SimCloudDevice entry;
    entry.faccid = d.id;
    entry.nickname = "Test " + d.id;
    entry.port = cloudPort ? cloudPort : d.device->port();
    entry.peerId = d.peerId;
    world().cloud.addDevice(entry);
    qmsim::SimPeer peer;
    peer.peerId = d.peerId;
    peer.type = 0x80;
    peer.services["127.0.0.1:18315"] = "127.0.0.1:" + std::to_string(d.device->port());
    world().cloud.registerPeer(peer);
}

void stopAtEnd(std::function<void()> stop) {
    std::lock_guard<std::mutex> g(g_endLock);
    g_atEnd.push_back(std::move(stop));
}

void keepAlive(ExtraDevice& d) {
    // The object stays to the end: a device's transfer state is keyed by its
    // address, which no later device may reuse.
    static auto* parked = new std::vector<std::unique_ptr<qmsim::SimDevice>>();
    static std::mutex m;
    qmsim::SimDevice* device = d.device.get();
    {
        std::lock_guard<std::mutex> g(m);
        parked->push_back(std::move(d.device));
    }
    stopAtEnd([device] { device->stop(); });
}

bool refreshDeviceList() {
    int before = recorder().count(TASK_REFRESH_DEVICE_LIST);
    ProcessHelper::getInstance().postTask(TASK_REFRESH_DEVICE_LIST, TaskPayload(), LINK_GROUP_MAIN_VIEW);
    return recorder().waitFor([&](const std::vector<Delivery>& items) {
        int n = 0;
        for (const Delivery& d : items)
            if (d.taskId == TASK_REFRESH_DEVICE_LIST) ++n;
        return n > before;
    });
}

void connect(const std::string& deviceId) {
    ProcessHelper& ph = ProcessHelper::getInstance();
    int q = ph.registerTaskQueue(deviceId + QueueSuffix::CONNECT_INFO, TASK_CONNECT_INFO);
    ph.postTask(q, new DeviceJob{deviceId, q});
}

}  // namespace simtest
