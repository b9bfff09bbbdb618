// How soon the user sees the client: from starting the process to the login
// window on screen, beside a bare Qt window (a line edit in a window of the
// login window's size, nothing else) started the same way on the same
// display; and from the press on the login button to the home page with
// both simulated devices online. The real client and quillmere-sim on Xvfb
// with openbox, driven by xdotool as the end-to-end test does; both windows
// are seen through the same probe (looking every 5 ms here, read every 2 ms),
// so each figure is late by up to 7 ms alike. The two take turns in every round (the order
// alternates); every round has a display, simulator and folder of its own
// (under TMPDIR), removed at its end, also when it fails. Run by hand
// (Release, on quiet cores):
//   QM_BENCH_ROUNDS=5 taskset -c 4,5 build/bench/bench/bench_ui_startup
// A third side in every round: the device list's own round trip, the cloud
// request the client sends for the list ("api/im/refreshFriendLists"),
// sent by the client's own HTTP client to the same simulator after a login
// of its own (untimed; it also shows the login request's time).
// Beside each window's time: the processor time its process had used when
// the window was seen (all its threads), for both sides of the first start.
// A fifth side: the client started again on the store an earlier start
// made, as every start after the first finds it (the first start also
// builds the store: written without waiting for the disk, then one sync of
// the file and one of its folder as it is renamed into place).
// Goal: login press to home page filled within 1 s at the median of the
// rounds (the user's train of thought is not broken); the benchmark says
// FAILED otherwise. The home page is also given against the device list's
// round trip and against the protocol's least chain for it (login, list,
// every device's requests up to online), and the start against the bare
// window, as figures: no window can be drawn within a multiple of one
// request, and the start's goal is bench_ui_first_paint's, against a bare
// program of its own rather than this benchmark's binary. Every ratio is
// taken round by round (min / median / max of them); the last line is the
// home page's goal.
#include "BenchSupport.h"
#include "ThreadCounters.h"
#include "e2e/E2eSession.h"
#include "engine/HttpResult.h"
#include "net/WinHttpClient.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/DataEnvelope.h"
#include "quillmerecommon/SystemInfo.h"
#include "platform/ui/UIProbe.h"
#include "quillmerecommon/TextConvert.h"
#include "peers/SimCrypto.h"
#include "peers/SimSecrets.h"

#include <json/json.h>

#include <dlfcn.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

using bench::Spread;
using bench::spreadOf;

// One side over another, round by round.
std::vector<double> perRound(const std::vector<double>& side, const std::vector<double>& base)
{
    std::vector<double> out;
    for (size_t i = 0; i < side.size() && i < base.size(); ++i) out.push_back(side[i] / base[i]);
    return out;
}

std::string ratios(const std::vector<double>& v, const char* format = "%.2f")
{
    return bench::spreadText(spreadOf(v), format);
}

const QString kBareTitle = QStringLiteral("bare");

// Names the line edit "mobile" once its first paint is done. The probe sees
// the client's login controls only after the login window's first paint
// (the control library lays a window out when it first paints it), so the
// bare side is seen at the same moment of its life: painted, not merely
// shown (counted at show(), it was seen 30-40 ms before its first paint).
class NameWhenPainted : public QObject {
public:
    explicit NameWhenPainted(QLineEdit* edit) : QObject(edit), edit_(edit) { edit->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == edit_ && event->type() == QEvent::Paint) {
            edit_->removeEventFilter(this);
            // Queued: runs once this paint pass has been drawn and flushed.
            QMetaObject::invokeMethod(
                edit_, [e = edit_] { e->setObjectName(QStringLiteral("mobile")); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QLineEdit* edit_;
};

// The bare side: what any Qt program shows first, seen by the same probe.
int bareWindow(int argc, char** argv)
{
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QApplication app(argc, argv);
    StartUiProbeFromEnvironment();
    QWidget window;
    window.setWindowTitle(kBareTitle);
    auto* edit = new QLineEdit(&window);
    new NameWhenPainted(edit);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    window.resize(420, 560);
    window.show();
    return app.exec();
}

// The JSON of the answer the client received, or null.
Json::Value answerOf(WinHttpClient& client)
{
    const std::string text = WideToUtf8(client.getResponseContent());
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    Json::Value answer;
    if (!reader->parse(text.data(), text.data() + text.size(), &answer, &errors)) answer = Json::Value();
    return answer;
}

// One signed cloud request as the client sends it; the answer's JSON, or
// null when there is none.
Json::Value cloudPost(WinHttpClient& client, const std::string& base, const std::string& path,
                      const std::string& body, const std::string& token)
{
    const std::string timestamp = std::to_string(static_cast<long long>(std::time(nullptr)));
    const std::string sign = qmsim::md5Hex(std::string("appid=") + qmsim::kAppId + "&platform=PC&timestamp=" +
                                           timestamp + "&token=" + token + "&appSecret=" + qmsim::kAppSecret);
    std::string headers = "Content-Type: application/json; charset=utf-8\r\n";
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"appid", qmsim::kAppId},
                                      {"platform", "PC"},
                                      {"timestamp", timestamp},
                                      {"token", token},
                                      {"sign", sign}})
        headers += std::string(name) + ": " + value + "\r\n";
    client.setUrl(Utf8ToWide(base + path));
    client.setExtraHeaders(Utf8ToWide(headers));
    const std::string bytes = body + "\n";
    if (!client.setRequestBody(bytes.data(), bytes.size()) || !client.sendRequest(L"POST")) return Json::Value();
    return answerOf(client);
}

// The login request's body for the simulator's account, as the client
// writes it.
std::string loginBody()
{
    Json::Value login(Json::objectValue);
    login["idc"] = "+86";
    login["lang"] = "zh_CN";
    login["mobile"] = kMobile;
    login["password"] = kPassword;
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    return Json::writeString(compact, login);
}

struct ListTrip {
    double loginMs = 0, listMs = 0;
    size_t devices = 0;
    bool ok = false;
};

// A login (for the token), then the device list, on one connection as the
// client's requests go.
ListTrip deviceListTrip(const std::string& cloudUrl)
{
    ListTrip trip;
    const std::string base = cloudUrl.back() == '/' ? cloudUrl : cloudUrl + "/";
    WinHttpClient client;
    client.setTimeouts(0, 10000, 10000, 10000);
    auto started = Clock::now();
    const Json::Value logged = cloudPost(client, base, "api/user/login", loginBody(), "");
    trip.loginMs = msSince(started);
    const Json::Value& token = logged.isObject() ? logged["data"]["token"] : Json::Value::nullSingleton();
    if (!token.isString()) return trip;
    started = Clock::now();
    const Json::Value list =
        cloudPost(client, base, "api/im/refreshFriendLists", "{\"refreshTime\":0}", token.asString());
    trip.listMs = msSince(started);
    const Json::Value& update = list.isObject() ? list["data"]["update"] : Json::Value::nullSingleton();
    if (!update.isArray()) return trip;
    trip.devices = update.size();
    trip.ok = true;
    return trip;
}

// A GET to a device as the client sends it; the answer's JSON, or null.
Json::Value deviceGet(WinHttpClient& client, const std::string& host, int port, const std::string& endpoint)
{
    client.setUrl(Utf8ToWide("http://" + host + ":" + std::to_string(port) + "/" + endpoint));
    client.clearRequestBody();
    client.setExtraHeaders(std::wstring());
    if (!client.sendRequest(L"GET")) return Json::Value();
    return answerOf(client);
}

int codeOf(const Json::Value& answer)
{
    const Json::Value& code = answer.isObject() ? answer["code"] : Json::Value::nullSingleton();
    return code.isIntegral() ? code.asInt() : (code.isNull() ? 0 : -1);
}

// The requests the protocol orders before a device's card shows online, on
// connections of their own: where the cloud sees the device, one hello (the
// channels race; one is the least), the device token, then the storage
// information. True when the device answered every step.
bool deviceChain(const std::string& base, const std::string& cloudToken, const std::string& id)
{
    WinHttpClient cloud, device;
    cloud.setTimeouts(0, 10000, 10000, 10000);
    device.setTimeouts(0, 10000, 10000, 10000);
    Json::Value body(Json::objectValue);
    body["barCode"] = id;
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    const Json::Value where =
        cloudPost(cloud, base, "api/nas/getNasAddressOnlineInfo", Json::writeString(compact, body), cloudToken);
    const Json::Value& data = where.isObject() ? where["data"] : Json::Value::nullSingleton();
    if (!data.isObject() || !data["lanIp"].isString() || !data["port"].isString()) return false;
    const std::string host = data["lanIp"].asString();
    const int port = std::atoi(data["port"].asString().c_str());
    const Json::Value hello =
        deviceGet(device, host, port, "helloQZ?device_flag=" + QueryValueEscape(id) + "&platform=DesktopWindows");
    if (!hello.isObject() || codeOf(hello) != 0) return false;
    const Json::Value token = deviceGet(
        device, host, port,
        "getToken?grant_type=cookie&cookie=" + QueryValueEscape(cloudToken) + "&device_type=3&device_name=" +
            UrlEncode(GetLocalHostName()) + "&device_info=" + QueryValueEscape(WideToUtf8(GetMachineId())) +
            "&client_id=" + QueryValueEscape(GetDeviceClientId()) + "&client_pwd=" +
            QueryValueEscape(GetDeviceClientPassword()) + "&platform=DesktopWindows");
    if (!token.isObject() || codeOf(token) != 0) return false;
    const std::string access = token["access_token"].isString() ? token["access_token"].asString() : std::string();
    Json::Value info;
    if (id.rfind("vkp", 0) == 0) {
        const std::string key = token["key"].isString() ? DesDecryptFromBase64(token["key"].asString(), GetDeviceDesKey())
                                                        : std::string();
        if (key.empty()) return false;
        Json::Value params(Json::objectValue);
        params["access_token"] = access;
        params["device_flag"] = id;
        info = deviceGet(device, host, port,
                         "getDeviceInfo?data=" + MakeDataEnvelope(DesEncryptToBase64(JsonCompact(params) + "\n", key)));
    } else {
        info = deviceGet(device, host, port, "getMyUsedSpace?access_token=" + QueryValueEscape(access));
    }
    return info.isObject() && codeOf(info) == 0 && info["all_space"].isNumeric();
}

// The protocol's own least chain for the home page: login, the device
// list, then every listed device's chain, the devices in parallel (each has
// queues of its own). Milliseconds, or a negative value when a step failed.
double leastHomeChain(const std::string& cloudUrl)
{
    const std::string base = cloudUrl.back() == '/' ? cloudUrl : cloudUrl + "/";
    WinHttpClient client;
    client.setTimeouts(0, 10000, 10000, 10000);
    const auto started = Clock::now();
    const Json::Value logged = cloudPost(client, base, "api/user/login", loginBody(), "");
    const Json::Value& token = logged.isObject() ? logged["data"]["token"] : Json::Value::nullSingleton();
    if (!token.isString()) return -1;
    const Json::Value list =
        cloudPost(client, base, "api/im/refreshFriendLists", "{\"refreshTime\":0}", token.asString());
    const Json::Value& update = list.isObject() ? list["data"]["update"] : Json::Value::nullSingleton();
    if (!update.isArray()) return -1;
    std::vector<std::string> ids;
    for (const Json::Value& entry : update)
        if (entry.isObject() && entry["accountType"].isIntegral() && entry["accountType"].asInt() == 100 &&
            entry["faccid"].isString())
            ids.push_back(entry["faccid"].asString());
    if (ids.size() < 2) return -1;
    std::vector<char> ok(ids.size(), 0);
    std::vector<std::thread> chains;
    for (size_t i = 0; i < ids.size(); ++i)
        chains.emplace_back([&, i] { ok[i] = deviceChain(base, token.asString(), ids[i]); });
    for (std::thread& t : chains) t.join();
    const double ms = msSince(started);
    return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; }) ? ms : -1;
}

// Milliseconds since local midnight, as the simulator's request log writes
// its times.
double msOfDay(std::chrono::system_clock::time_point t)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sub = std::chrono::duration<double, std::milli>(t - std::chrono::system_clock::from_time_t(seconds));
    return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000.0 + sub.count();
}

// Where the time between the press and the home page went: the requests the
// simulator answered in between (its log: "HH:MM:SS.mmm peer METHOD /path
// ..."), each as milliseconds after the press. The log's times are those of
// the answers, to the millisecond.
std::string roadOf(const fs::path& simLog, double pressMs, double homeMs)
{
    std::ifstream in(simLog);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        int h = 0, m = 0, sec = 0, milli = 0;
        char peer[32] = {}, method[16] = {}, path[160] = {};
        if (std::sscanf(line.c_str(), "%d:%d:%d.%d %31s %15s %159s", &h, &m, &sec, &milli, peer, method, path) != 7)
            continue;
        const double at = ((h * 60 + m) * 60 + sec) * 1000.0 + milli - pressMs;
        if (at < -1 || at > homeMs + 1) continue;
        std::string name = path;
        const size_t cut = name.find_last_of('/');
        if (cut != std::string::npos && cut > 0) name = name.substr(name.find_last_of('/', cut - 1) + 1);
        char stop[96];
        std::snprintf(stop, sizeof stop, " %s %s %.0f", peer, name.c_str(), at);
        out += stop;
    }
    return out;
}

// The release of the mouse button, sent straight to the X server through
// the XTest extension (the libraries xdotool itself uses, loaded here), on a
// connection opened beforehand: the clock starts at the release itself, not
// at the start of a program that would send it.
class ButtonRelease {
public:
    explicit ButtonRelease(const std::string& display)
    {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return;
        open_ = reinterpret_cast<OpenFn>(dlsym(x11_, "XOpenDisplay"));
        flush_ = reinterpret_cast<FlushFn>(dlsym(x11_, "XFlush"));
        close_ = reinterpret_cast<FlushFn>(dlsym(x11_, "XCloseDisplay"));
        fake_ = reinterpret_cast<FakeFn>(dlsym(xtst_, "XTestFakeButtonEvent"));
        if (open_ && flush_ && close_ && fake_) display_ = open_(display.c_str());
    }
    ~ButtonRelease()
    {
        if (display_) close_(display_);
        if (xtst_) dlclose(xtst_);
        if (x11_) dlclose(x11_);
    }
    bool ready() const { return display_ != nullptr; }
    // Button 1 goes up now.
    bool release() { return display_ && fake_(display_, 1, 0, 0) && flush_(display_); }

private:
    using OpenFn = void* (*)(const char*);
    using FlushFn = int (*)(void*);
    using FakeFn = int (*)(void*, unsigned, int, unsigned long);
    void *x11_ = nullptr, *xtst_ = nullptr, *display_ = nullptr;
    OpenFn open_ = nullptr;
    FlushFn flush_ = nullptr, close_ = nullptr;
    FakeFn fake_ = nullptr;
};

[[noreturn]] void fail(World& world, const char* what)
{
    std::printf("FAILED: %s\n", what);
    std::fflush(stdout);
    world.close(true);
    std::_Exit(1);
}

}  // namespace

// The home page's goal: filled within a second of the press.
constexpr double kHomeGoalMs = 1000;

int main(int argc, char** argv)
{
    // Both sides' probes (inherited by the processes started) look every
    // 5 ms, so each figure is late by a few milliseconds alike.
    setenv("QUILLMERE_PROBE_MS", "5", 1);
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bareWindow(argc, argv);
    const int rounds = std::max(5, bench::rounds(5));
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<double> bare, toLogin, toLoginAgain, toHome, loginTrip, listTrip, chain, bareCpu, loginCpu;
    constexpr int kSides = 5;
    for (int round = 0; round < rounds; ++round) {
        World world(96);
        world.pollMs = 2;
        std::string error;
        if (!world.open(error)) {
            std::printf("FAILED: %s\n", error.c_str());
            return 1;
        }
        std::string road;
        for (int side = 0; side < kSides; ++side) {
            std::error_code ec;
            fs::remove(world.probe, ec);
            const int which = (side + round) % kSides;
            if (which == 4) {
                // A start on a store an earlier start made (every start but
                // the first after installing): the first start's one-time
                // work (the store's creation and its first disk syncs) is
                // done untimed unless this round's signed-in start did it.
                world.clientCommand.clear();
                auto loginShown = [&] {
                    return world.waitFor([](const Screen& s) { return s.named(kLoginTitle, QStringLiteral("mobile")); })
                        .has_value();
                };
                if (!fs::exists(world.root / "home" / "quillmere.db")) {
                    if (!world.startClient()) fail(world, "the client did not start");
                    if (!loginShown()) fail(world, "no login window");
                    world.client.stop();
                    fs::remove(world.probe, ec);
                }
                if (!fs::exists(world.root / "home" / "quillmere.db")) fail(world, "the client made no store");
                const auto started = Clock::now();
                if (!world.startClient()) fail(world, "the client did not start again");
                if (!loginShown()) fail(world, "no login window on the second start");
                toLoginAgain.push_back(msSince(started));
                world.client.stop();
                continue;
            }
            if (which == 3) {
                const double ms = leastHomeChain(world.cloudUrl);
                if (ms < 0) fail(world, "the protocol's chain for the home page did not bring both devices online");
                chain.push_back(ms);
                continue;
            }
            if (which == 2) {
                const ListTrip trip = deviceListTrip(world.cloudUrl);
                if (!trip.ok) fail(world, "the device list request got no list");
                // The simulator's account holds the hardware device and the PC.
                if (trip.devices < 2) fail(world, "the device list holds fewer than the two devices");
                loginTrip.push_back(trip.loginMs);
                listTrip.push_back(trip.listMs);
                continue;
            }
            if (which == 0) {
                world.clientCommand = {self, "--bare-window"};
                const auto started = Clock::now();
                if (!world.startClient()) fail(world, "the bare window did not start");
                if (!world.waitFor([&](const Screen& s) { return s.named(kBareTitle, QStringLiteral("mobile")); }))
                    fail(world, "the bare window did not show");
                bare.push_back(msSince(started));
                bareCpu.push_back(bench::processorMsOf(world.client.pid()));
                if (bareCpu.back() < 0) fail(world, "the bare window's processor time could not be read");
                world.client.stop();
                continue;
            }
            world.clientCommand.clear();
            // A first start: whatever an earlier side of this round left in
            // the data folder (the store of a second start) goes first.
            for (const auto& entry : fs::directory_iterator(world.root / "home", ec)) fs::remove_all(entry.path(), ec);
            if (!fs::is_empty(world.root / "home", ec)) fail(world, "the data folder could not be emptied");
            // QUILLMERE_BENCH_CLIENT=<program>: another build of the client
            // in its place (a before and after of a change, run in turns).
            const char* other = std::getenv("QUILLMERE_BENCH_CLIENT");
            const std::string client = other && *other ? other : CLIENT_PATH;
            if (other && *other) world.clientCommand = {client};
            // QUILLMERE_BENCH_PERF=<file>: the client runs under perf (with
            // steady-clock times, which the press and home lines give).
            const char* perf = std::getenv("QUILLMERE_BENCH_PERF");
            const bool underPerf = perf && *perf;
            if (underPerf)
                world.clientCommand = {"/usr/bin/perf", "record", "-q", "-F", "3000", "--call-graph", "dwarf,16384",
                                       "-k", "CLOCK_MONOTONIC", "-o", perf, "--", client};
            const QString login = kLoginTitle;
            const auto started = Clock::now();
            if (!world.startClient()) fail(world, "the client did not start");
            std::optional<Rect> mobile =
                world.waitFor([&](const Screen& s) { return s.named(login, QStringLiteral("mobile")); });
            if (!mobile) fail(world, "no login window");
            toLogin.push_back(msSince(started));
            // Under perf the process started is perf, not the client.
            loginCpu.push_back(underPerf ? 0 : bench::processorMsOf(world.client.pid()));
            if (loginCpu.back() < 0) fail(world, "the client's processor time could not be read");
            world.click(*mobile);
            world.type(kMobile);
            std::optional<Rect> password =
                world.waitFor([&](const Screen& s) { return s.named(login, QStringLiteral("password")); });
            if (!password) fail(world, "no password field");
            world.click(*password);
            world.type(kPassword);
            std::optional<Rect> button =
                world.waitFor([&](const Screen& s) { return s.named(login, QStringLiteral("login")); });
            if (!button) fail(world, "no login button");
            // The pointer rests on the button and the button is held down
            // before the clock starts: the press is its release (where a
            // click acts), not xdotool's way there (--sync polls the pointer
            // every 30 ms), its 12 ms between down and up, nor its start.
            ButtonRelease up(world.display);
            if (!up.ready()) fail(world, "no XTest connection to the display");
            if (!world.xdo({"mousemove", "--sync", std::to_string(button->cx()), std::to_string(button->cy()),
                            "mousedown", "1"}))
                fail(world, "no press on the login button");
            const auto pressedWall = std::chrono::system_clock::now();
            const auto pressed = Clock::now();
            if (!up.release()) fail(world, "no release of the login button");
            const bool home = world.waitFor(
                                       [](const Screen& s) {
                                           return OnlineCard(s, kMainTitle, "vkh000000000001")
                                                      ? OnlineCard(s, kMainTitle, "vkp000000000001")
                                                      : std::nullopt;
                                       },
                                       120000)
                                  .has_value();
            if (!home) fail(world, "the home page did not show both devices online");
            toHome.push_back(msSince(pressed));
            if (underPerf)
                std::printf("perf: press at %.6f s, home page at %.6f s (CLOCK_MONOTONIC)\n",
                            std::chrono::duration<double>(pressed.time_since_epoch()).count(),
                            std::chrono::duration<double>(pressed.time_since_epoch()).count() + toHome.back() / 1000);
            road = roadOf(world.root / "logs" / "sim.log", msOfDay(pressedWall), toHome.back());
            world.client.stop();
        }
        std::printf("round %d: bare window %.0f ms, login window %.0f ms (again %.0f ms), home page %.0f ms; "
                    "login request %.2f ms, device list request %.2f ms, least chain for the home page %.2f ms; "
                    "login/bare %.2f (again %.2f), home/list %.1f, home/chain %.1f; processor time to the first "
                    "window: bare %.0f ms, login %.0f ms, login/bare %.2f\n",
                    round + 1, bare.back(), toLogin.back(), toLoginAgain.back(), toHome.back(), loginTrip.back(),
                    listTrip.back(), chain.back(), toLogin.back() / bare.back(), toLoginAgain.back() / bare.back(),
                    toHome.back() / listTrip.back(), toHome.back() / chain.back(), bareCpu.back(), loginCpu.back(),
                    loginCpu.back() / bareCpu.back());
        std::printf("  answers after the press (ms):%s\n", road.c_str());
        std::fflush(stdout);
    }
    const Spread b = spreadOf(bare), l = spreadOf(toLogin), a = spreadOf(toLoginAgain), h = spreadOf(toHome),
                 li = spreadOf(loginTrip), d = spreadOf(listTrip), c = spreadOf(chain);
    std::printf("login request alone (min / median / max): %.2f / %.2f / %.2f ms\n", li.min, li.median, li.max);
    std::printf("login press to home page filled vs the device list's own round trip (min / median / max of %d "
                "rounds): device list %.2f / %.2f / %.2f ms, home page %.0f / %.0f / %.0f ms; ratio per round %s\n",
                rounds, d.min, d.median, d.max, h.min, h.median, h.max, ratios(perRound(toHome, listTrip), "%.1f").c_str());
    // The same home page against the least the protocol asks of any client
    // (login, list, every device's chain to online, devices in parallel),
    // without a window. What is left is the client's own.
    std::printf("login press to home page filled vs the protocol's least chain for it (min / median / max of %d "
                "rounds): chain %.2f / %.2f / %.2f ms, home page %.0f / %.0f / %.0f ms; ratio per round %s\n",
                rounds, c.min, c.median, c.max, h.min, h.median, h.max, ratios(perRound(toHome, chain), "%.1f").c_str());
    std::printf("start to first window on an existing store (min / median / max of %d rounds): bare Qt window %.0f / "
                "%.0f / %.0f ms, login window %.0f / %.0f / %.0f ms; ratio per round %s\n",
                rounds, b.min, b.median, b.max, a.min, a.median, a.max, ratios(perRound(toLoginAgain, bare)).c_str());
    // The same first start as work done: the processor time each side's
    // threads had run when its window was seen (less stretched by a loaded
    // machine than the clock).
    const Spread bc = spreadOf(bareCpu), lc = spreadOf(loginCpu);
    std::printf("processor time to first window, first start (min / median / max of %d rounds): bare Qt window %.0f / "
                "%.0f / %.0f ms, login window %.0f / %.0f / %.0f ms; ratio per round %s\n",
                rounds, bc.min, bc.median, bc.max, lc.min, lc.median, lc.max, ratios(perRound(loginCpu, bareCpu)).c_str());
    // The headline: a first start (which also creates the store) against a
    // bare Qt window.
    std::printf("start to first window, first start (min / median / max of %d rounds): bare Qt window %.0f / %.0f / "
                "%.0f ms, login window %.0f / %.0f / %.0f ms; ratio per round %s\n",
                rounds, b.min, b.median, b.max, l.min, l.median, l.max, ratios(perRound(toLogin, bare)).c_str());
    const bool met = h.median <= kHomeGoalMs;
    std::printf("login press to home page filled (min / median / max of %d rounds): %.0f / %.0f / %.0f ms (goal <= "
                "%.0f ms at the median)%s\n",
                rounds, h.min, h.median, h.max, kHomeGoalMs, met ? "" : " FAILED");
    return met ? 0 : 1;
}
