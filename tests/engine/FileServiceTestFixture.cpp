// Shared set-up of the device file service tests.

#include "engine/ResultKinds.h"
#include "store/DBHelper.h"
#include "FileServiceTestFixture.h"

#include <atomic>

#include "peers/SimCrypto.h"
#include "peers/SimJson.h"
#include "quillmerecommon/TextConvert.h"

using namespace std::chrono_literals;

namespace fstest {

void Outbox::addResult(int taskId, TaskPayload& payload) {
    std::lock_guard<std::mutex> g(m_);
    results_.push_back(Result{taskId, std::make_shared<TaskPayload>(std::move(payload))});
    cv_.notify_all();
}

void Outbox::addToast(const std::wstring& text, bool error) {
    std::lock_guard<std::mutex> g(m_);
    toasts_.push_back(Toast{text, error});
    cv_.notify_all();
}

void Outbox::addTreeReload(const std::string& device, const std::wstring& node) {
    std::lock_guard<std::mutex> g(m_);
    reloads_.emplace_back(device, node);
    cv_.notify_all();
}

std::vector<Result> Outbox::results(int taskId) {
    std::lock_guard<std::mutex> g(m_);
    std::vector<Result> out;
    for (const Result& r : results_)
        if (r.taskId == taskId) out.push_back(r);
    return out;
}

std::vector<Toast> Outbox::toasts() {
    std::lock_guard<std::mutex> g(m_);
    return toasts_;
}

std::vector<std::pair<std::string, std::wstring>> Outbox::treeReloads() {
    std::lock_guard<std::mutex> g(m_);
    return reloads_;
}

// The predicate runs with m_ released because predicates such as the one in waitResults call
// results(), which locks m_ again. The loop checks the deadline only after a false predicate, so
// it gives up and returns false after about 60 s.
bool Outbox::waitFor(const std::function<bool()>& pred) {
    // Woken by every result and toast; conditions on the simulated devices
    // are looked at again every 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        lk.unlock();
        const bool done = pred();
        lk.lock();
        if (done) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        cv_.wait_for(lk, 20ms);
    }
}

// The outcome of waitFor is dropped, so after a timeout this returns fewer than n results; callers
// must check the size.
std::vector<Result> Outbox::waitResults(int taskId, std::size_t n) {
    waitFor([&] { return results(taskId).size() >= n; });
    return results(taskId);
}

// This is called in both SetUp and TearDown, so no test sees the results, toasts or reloads of an
// earlier one.
void Outbox::clear() {
    std::lock_guard<std::mutex> g(m_);
    results_.clear();
    toasts_.clear();
    reloads_.clear();
}

// This single process-wide Outbox is built on first use and shared by every test and by the
// engine's delivery path.
Outbox& outbox() {
    static Outbox o;
    return o;
}

namespace {

// The player hook reports success until a test calls setPlayerOpens(false); SetUp sets it back to
// true.
std::atomic<bool> g_playerOpens{true};
std::mutex g_playerMutex;
std::vector<std::string> g_playerUrls;

// SetUp installs this as the dispatcher for the running test through results_.
void deliver(int taskId, TaskPayload& payload) {
    // The engine's toasts, each one raised.
    if (taskId == kEngineToast.id) {
        if (const EngineToast* t = payload.as<EngineToast>()) outbox().addToast(t->text, t->error);
        return;
    }
    // The shared recorder still sees device-state messages (connect waits).
    simtest::Delivery d;
    d.taskId = taskId;
    d.hadPayload = !payload.empty();
    if (auto* t = payload.as<DeviceText>()) {
        d.deviceId = t->deviceId;
        d.text = t->text;
    }
    simtest::recorder().add(d);
    // Every result, not only device-state messages, lands in the outbox, which is what waitResults
    // waits on.
    outbox().addResult(taskId, payload);
}

// The engine's tree listing, for the reloads to hand on to.
TaskHandler g_treeListing = nullptr;
// A tree node's children asked for again (a request no tree made: requester
// 0) is recorded; every request is then served as the engine serves it.
void treeReload(TaskEngine& engine, int taskId, TaskPayload& payload) {
    // Only requests with requester 0 are recorded. The path is used when it is set; otherwise the
    // label id is converted from UTF-8. For example, an empty path with label "12" records node
    // L"12".
    if (const TreeChildrenRequest* rq = payload.as<TreeChildrenRequest>(); rq && rq->requester == 0)
        outbox().addTreeReload(rq->faccId, rq->path.empty() ? Utf8ToWide(rq->labelId) : rq->path);
    // If no engine handler was captured, the request is recorded here but never served.
    if (g_treeListing) g_treeListing(engine, taskId, payload);
}
bool playerOpen(const std::string& url) {
    std::lock_guard<std::mutex> g(g_playerMutex);
    g_playerUrls.push_back(url);
    return g_playerOpens.load();
}

// Success is judged by the task id of the delivery returned by the recorder's wait for this
// device.
bool connectDevice(const std::string& id) {
    simtest::connect(id);
    return simtest::recorder().waitForId(TASK_DEVICE_CONNECTED, id).taskId == TASK_DEVICE_CONNECTED;
}

// Signs in and connects both devices on the engine of the running test
// (every test starts on a clean one).
void signInAndConnect(const Devices& d) {
    ProcessHelper& ph = ProcessHelper::getInstance();
    // The sign-in is done only when the engine holds no token.
    if (ph.getToken().empty()) {
        ASSERT_TRUE(simtest::login());
    }
    // If both devices are already connected, the device-list refresh and the token checks are
    // skipped.
    if (ph.isDeviceConnected(d.hwId) && ph.isDeviceConnected(d.pcId)) return;
    ASSERT_TRUE(simtest::refreshDeviceList());
    for (const std::string& id : {d.hwId, d.pcId})
        if (!ph.isDeviceConnected(id)) {
            ASSERT_TRUE(connectDevice(id)) << id;
        }
    // Each channel whose hello answers asks for a token again and a device
    // keeps only its newest: work starts once the client holds that one.
    ASSERT_TRUE(ph.engine().waitIdle(90s));
    for (const auto& [id, device] : {std::pair{d.hwId, d.hw}, std::pair{d.pcId, d.pc}}) {
        EXPECT_TRUE(simtest::pollUntil([&] {
            std::string token, key;
            // The client's stored token must equal the simulated device's current access token,
            // which is the one that device still accepts.
            return ph.getDeviceToken(id, token, key) && token == device->accessToken();
        })) << id;
    }
}

}  // namespace

void setPlayerOpens(bool opens) { g_playerOpens.store(opens); }
std::vector<std::string> playerUrls() {
    std::lock_guard<std::mutex> g(g_playerMutex);
    return g_playerUrls;
}

Devices& devices() {
    // The Devices object is heap-allocated and never freed, so it lasts for every test. The pid
    // suffix keeps ids apart across test programs running at once: pid 4321 gives "vkhtestfs4321"
    // and "vkptestfs4321".
    static Devices* made = [] {
        auto* d = new Devices;
        std::string suffix = "fs" + std::to_string(getpid());
        auto hw = simtest::makeDevice(false, suffix);
        auto pc = simtest::makeDevice(true, suffix);
        d->hwId = hw.id;
        d->pcId = pc.id;
        // These raw pointers stay valid after keepAlive moves the unique_ptrs into its parked
        // list, because that list is never destroyed.
        d->hw = hw.device.get();
        d->pc = pc.device.get();
        d->hwTree = qmsim::installHardwareFiles(*d->hw);
        d->pcTree = qmsim::installPcFiles(*d->pc);
        // freshFolder creates its folders under this "Q:\" root.
        d->pcTree->addPcRoot("Q:\\");
        d->pcTree->addPcRoot("R:\\share");
        simtest::announce(hw);
        simtest::announce(pc);
        simtest::keepAlive(hw);
        simtest::keepAlive(pc);
        return d;
    }();
    return *made;
}

void FileServiceTest::SetUp() {
    signInAndConnect(devices());
    if (HasFatalFailure()) return;
    // Tests start in label mode, whatever an earlier test left in the
    // signed-in user's settings.
    if (!DBHelper::getInstance().isLabelMode()) DBHelper::getInstance().toggleLabelMode();
    // The hooks are saved so TearDown can restore them; only the video player hook is replaced.
    saved_ = GetUiHooks();
    UiHooks hooks = saved_;
    hooks.videoPlayerInitNetMedia = &playerOpen;
    SetUiHooks(hooks);
    results_.emplace(&deliver);
    // Listings the engine sorts by the user's label-view sort: by time, oldest first.
    DBHelper::getInstance().setLabelSortType(SORT_TYPE_TIME);
    DBHelper::getInstance().setLabelSortAsc(true);
    // The handler is captured only while null, so a later SetUp never stores treeReload itself as
    // the handler to forward to.
    if (!g_treeListing) g_treeListing = ph().engine().handler(TASK_LIST_TREE_CHILDREN);
    ph().engine().setHandler(TASK_LIST_TREE_CHILDREN, &treeReload);
    setPlayerOpens(true);
    // Records are cleared so that lastPcParams and lastQueryValue see only this test's requests.
    devices().hw->clearFaults();
    devices().pc->clearFaults();
    devices().hw->clearRecords();
    devices().pc->clearRecords();
    outbox().clear();
}

void FileServiceTest::TearDown() {
    // The test waits for the engine to go idle before detaching deliver, so late results are still
    // captured. Then the handler and hooks are restored in the reverse order of SetUp.
    EXPECT_TRUE(ph().engine().waitIdle(90s));
    results_.reset();
    ph().engine().setHandler(TASK_LIST_TREE_CHILDREN, g_treeListing);
    SetUiHooks(saved_);
    outbox().clear();
}

long long FileServiceTest::freshLabel(const std::string& stem) {
    static std::atomic<int> n{0};
    // The counter is static and shared across tests, so names never repeat within a run:
    // freshLabel("a") gives "a0", then "a1".
    return devices().hwTree->addLabel(2, stem + std::to_string(n++));
}

std::string FileServiceTest::freshFolder(const std::string& stem) {
    static std::atomic<int> n{0};
    // For example, the first freshFolder("x") makes "Q:\x0".
    std::string path = "Q:\\" + stem + std::to_string(n++);
    devices().pcTree->addPcFolder(path);
    return path;
}

Json::Value lastPcParams(const std::string& endpoint) {
    auto recs = devices().pc->records(endpoint);
    // This returns a null Json::Value when there is no record or no data= parameter. Errors from
    // opening the envelope are ignored.
    if (recs.empty()) return Json::Value();
    const qmsim::SimRecord& r = recs.back();
    Json::Value params;
    std::string error;
    if (r.method == "POST") {
        devices().pc->openEnvelope(r.body, params, error);
    } else {
        std::string raw = r.rawQuery;
        // For a GET request, the envelope is the value of data= up to the next '&', in base64.
        auto pos = raw.find("data=");
        if (pos == std::string::npos) return Json::Value();
        std::string value = raw.substr(pos + 5);
        auto amp = value.find('&');
        if (amp != std::string::npos) value.resize(amp);
        devices().pc->openEnvelopeBase64(value, params, error);
    }
    return params;
}

std::string lastQueryValue(const std::string& endpoint, const std::string& name) {
    auto recs = devices().hw->records(endpoint);
    if (recs.empty()) return "<none>";
    // A leading '&' lets the first parameter match "&name=". With rawQuery "a=1&b=2" and name "b",
    // pos is 4 and the substring starts at 7, giving "2". The value is returned undecoded.
    const std::string raw = "&" + recs.back().rawQuery;
    auto pos = raw.find("&" + name + "=");
    if (pos == std::string::npos) return "<absent>";
    std::string value = raw.substr(pos + name.size() + 2);
    auto amp = value.find('&');
    if (amp != std::string::npos) value.resize(amp);
    return value;
}

}  // namespace fstest
