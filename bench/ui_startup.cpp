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
//   taskset -c 6,7 build/rel/bench/bench_ui_startup [rounds]
// A third side in every round: the device list's own round trip, the cloud
// request the client sends for the list ("api/im/refreshFriendLists"),
// sent by the client's own HTTP client to the same simulator after a login
// of its own (untimed; it also shows the login request's time).
// Goals: start to login window within 1.2x the bare window; login press to
// home page within 1.5x the device list's round trip (the last line).
#include "e2e/E2eSession.h"
#include "net/WinHttpClient.h"
#include "platform/ui/UIProbe.h"
#include "quillmerecommon/TextConvert.h"
#include "peers/SimCrypto.h"
#include "peers/SimSecrets.h"

#include <json/json.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace {

using namespace e2e;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty()) return {};
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

const QString kBareTitle = QStringLiteral("bare");

// The bare side: what any Qt program shows first, seen by the same probe.
int bareWindow(int argc, char** argv)
{
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QApplication app(argc, argv);
    StartUiProbeFromEnvironment();
    QWidget window;
    window.setWindowTitle(kBareTitle);
    auto* edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("mobile"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    window.resize(420, 560);
    window.show();
    return app.exec();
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
    Json::Value answer;
    if (!client.setRequestBody(bytes.data(), bytes.size()) || !client.sendRequest(L"POST")) return answer;
    const std::string text = WideToUtf8(client.getResponseContent());
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &answer, &errors)) answer = Json::Value();
    return answer;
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
    Json::Value login(Json::objectValue);
    login["idc"] = "+86";
    login["lang"] = "zh_CN";
    login["mobile"] = kMobile;
    login["password"] = kPassword;
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    auto started = Clock::now();
    const Json::Value logged = cloudPost(client, base, "api/user/login", Json::writeString(compact, login), "");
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

[[noreturn]] void fail(World& world, const char* what)
{
    std::printf("FAILED: %s\n", what);
    std::fflush(stdout);
    world.close(true);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    // Both sides' probes (inherited by the processes started) look every
    // 5 ms, so each figure is late by a few milliseconds alike.
    setenv("QUILLMERE_PROBE_MS", "5", 1);
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bareWindow(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<double> bare, toLogin, toHome, loginTrip, listTrip;
    for (int round = 0; round < rounds; ++round) {
        World world(96);
        world.pollMs = 2;
        std::string error;
        if (!world.open(error)) {
            std::printf("FAILED: %s\n", error.c_str());
            return 1;
        }
        for (int side = 0; side < 3; ++side) {
            std::error_code ec;
            fs::remove(world.probe, ec);
            const int which = (side + round) % 3;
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
                world.client.stop();
                continue;
            }
            world.clientCommand.clear();
            const QString login = kLoginTitle;
            const auto started = Clock::now();
            if (!world.startClient()) fail(world, "the client did not start");
            std::optional<Rect> mobile =
                world.waitFor([&](const Screen& s) { return s.named(login, QStringLiteral("mobile")); });
            if (!mobile) fail(world, "no login window");
            toLogin.push_back(msSince(started));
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
            const auto pressed = Clock::now();
            world.click(*button);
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
            world.client.stop();
        }
        std::printf("round %d: bare window %.0f ms, login window %.0f ms, home page %.0f ms; login request %.2f ms, "
                    "device list request %.2f ms\n",
                    round + 1, bare.back(), toLogin.back(), toHome.back(), loginTrip.back(), listTrip.back());
        std::fflush(stdout);
    }
    const Spread b = spreadOf(bare), l = spreadOf(toLogin), h = spreadOf(toHome), li = spreadOf(loginTrip),
                 d = spreadOf(listTrip);
    std::printf("start to first window (min / median / max of %d rounds): bare Qt window %.0f / %.0f / %.0f ms, "
                "login window %.0f / %.0f / %.0f ms; ratio %.2f (goal <= 1.2)\n",
                rounds, b.min, b.median, b.max, l.min, l.median, l.max, l.median / b.median);
    std::printf("login request alone (min / median / max): %.2f / %.2f / %.2f ms\n", li.min, li.median, li.max);
    std::printf("login press to home page filled vs the device list's own round trip (min / median / max of %d "
                "rounds): device list %.2f / %.2f / %.2f ms, home page %.0f / %.0f / %.0f ms; ratio %.1f (goal <= "
                "1.5)\n",
                rounds, d.min, d.median, d.max, h.min, h.median, h.max, h.median / d.median);
    return 0;
}
