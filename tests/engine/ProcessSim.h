#pragma once
// One simulated cloud with its devices for the whole test program, a private
// data folder, and a recorder of every result the engine delivers.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "engine/ProcessHelper.h"
#include "peers/DeadPort.h"
#include "peers/SimWorld.h"

namespace simtest {

using qmsim::deadPort;

struct Delivery {
    int taskId = 0;
    std::string deviceId;
    std::wstring text;
    Json::Value answer;
    bool hadPayload = false;
};

class Recorder {
public:
    void add(Delivery d);
    std::vector<Delivery> all();
    // Waits until `pred` holds for the deliveries so far (at most 60 s).
    bool waitFor(const std::function<bool(const std::vector<Delivery>&)>& pred);
    // Waits for a delivery of `taskId` (for `deviceId` when not empty) and
    // returns it; a delivery with taskId 0 when none came in time.
    Delivery waitForId(int taskId, const std::string& deviceId = std::string());
    int count(int taskId, const std::string& deviceId = std::string());
    void clear();

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Delivery> items_;
};

// Polls `pred` every 10 ms until it holds, at most 60 s; its last answer.
bool pollUntil(const std::function<bool()>& pred);

// Programs with windows set the routine that runs the UI thread's pending
// events (on the UI thread; elsewhere it does nothing). Every wait here then
// runs them, and the engine is stopped after each test while they run, so a
// worker handing a result to the windows is served and no wait runs out its
// limit. Set before the first test starts.
void setUiEventPump(void (*pump)());
// Runs the UI thread's pending events once (nothing without windows); for
// the polling waits of the fixtures.
void runUiEvents();

Recorder& recorder();
qmsim::SimWorld& world();
// The private application data folder of this test program.
const std::string& homeDir();
// Keeps the data folder (the day log, the stores, what tests left in it)
// when the program ends, and says where (as QM_KEEP_TEST_HOME does).
void keepHomeAtEnd();
// Logs the simulated account in (again) and waits for the result.
bool login();

// A further simulated device with its own id and peer id, bound to the
// account and registered with the rendezvous.
struct ExtraDevice {
    std::unique_ptr<qmsim::SimDevice> device;
    std::string id;
    std::string peerId;
};
ExtraDevice makeDevice(bool pcHosted, const std::string& suffix);
// Announces the device to the cloud with the given address port (0: its
// own port) and registers its peer (type 0x80, ready at once).
void announce(ExtraDevice& d, int cloudPort = 0);
// Runs `stop` when the program's tests are over, once the engine has let go
// of its connections (a server that serves until then stops there).
void stopAtEnd(std::function<void()> stop);
// Keeps a device serving until the program's tests are over (stopping a
// server waits for the client's kept-alive connections); it is stopped, its
// threads joined, before the program exits.
void keepAlive(ExtraDevice& d);
// Refreshes the device list and waits until the client has it.
bool refreshDeviceList();
// Posts a connection attempt for the device.
void connect(const std::string& deviceId);

}  // namespace simtest
