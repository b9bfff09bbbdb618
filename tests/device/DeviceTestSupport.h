// Shared set-up of the device window tests: the signed-in client with both
// simulated devices connected (through the details tests' fixture), the
// tunnel's configuration for remote-desktop addresses, the channels each
// test chooses for a device, a recorder in place of the remote-desktop
// client, and the results each test sees.
#pragma once

#include "detail_save/DetailSaveTestSupport.h"

#include "device/DeviceDetailUI.h"
#include "device/DeviceRemoteUI.h"
#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "platform/win/ImplementerSettings.h"
#include "platform/win/ProgramStart.h"
#include "dispatch/ResultRoutes.h"
#include "results/TaskIds.h"
#include "ui/common/CommonButton.h"
#include "ui/common/WeakHintUI.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace devicetest {

inline const std::string kHw = qmsim::kHardwareDeviceId;
inline const std::string kPc = qmsim::kPcDeviceId;

inline std::vector<std::wstring> texts(const std::vector<CLabelUI*>& labels)
{
    std::vector<std::wstring> out;
    for (CLabelUI* l : labels) out.push_back(l->GetText());
    return out;
}

// The programs started (program, then its arguments), in place of
// starting them.
inline std::vector<std::vector<std::string>>& started()
{
    static std::vector<std::vector<std::string>> starts;
    return starts;
}
inline bool recordStart(const std::string& program, const std::vector<std::string>& args, int*)
{
    std::vector<std::string> start{program};
    start.insert(start.end(), args.begin(), args.end());
    started().push_back(start);
    return true;
}

// Remote-desktop addresses the engine delivered, per device.
inline std::mutex& resultLock()
{
    static std::mutex m;
    return m;
}
inline std::vector<std::string>& addressResults()
{
    static std::vector<std::string> seen;
    return seen;
}
inline void observeResult(const ResultRoute& route, const TaskPayload& payload)
{
    if (route.taskId != TASK_GET_REMOTE_DESKTOP_ADDRESS) return;
    const RemoteAddressResult* result = payload.as<RemoteAddressResult>();
    if (!result) return;
    std::lock_guard<std::mutex> g(resultLock());
    addressResults().push_back(result->deviceId + " " + result->address);
}
inline std::vector<std::string> addressResultsSeen()
{
    std::lock_guard<std::mutex> g(resultLock());
    return addressResults();
}

inline bool toastShows(const std::wstring& text)
{
    WeakHintUI* bar = WeakHintUI::getMainInstance();
    return shelltest::WaitFor([&] { return bar->IsVisible() && std::wstring(bar->label->GetText()) == text; });
}

// No step of connecting either device is queued or running.
inline bool connectionSettled()
{
    ProcessHelper& ph = ProcessHelper::getInstance();
    const std::pair<const char*, int> steps[] = {
        {QueueSuffix::CONNECT_INFO, TASK_CONNECT_INFO}, {QueueSuffix::HELLO_LAN, TASK_HELLO},
        {QueueSuffix::HELLO_WAN, TASK_HELLO},           {QueueSuffix::HELLO_P2P, TASK_HELLO},
        {QueueSuffix::INIT_P2P, TASK_INIT_P2P},          {QueueSuffix::TOKEN, TASK_GET_TOKEN},
    };
    for (const std::string& id : {kHw, kPc})
        for (const auto& [suffix, base] : steps)
            if (ph.engine().isQueueBusy(ph.registerTaskQueue(id + suffix, base))) return false;
    return true;
}

// Makes `channel` the device's only usable channel.
inline void useOnly(const std::string& deviceId, int channel)
{
    ProcessHelper& ph = ProcessHelper::getInstance();
    for (int c = CHANNEL_FIRST; c <= CHANNEL_LAST; ++c) ph.setChannelUsable(deviceId, c, c == channel);
}

// The PC-hosted device's peer as the rendezvous knows it, serving its
// remote desktop too (the simulated device stands in for it).
inline void serveRemoteDesktop()
{
    qmsim::SimWorld& world = dstest::sim().world;
    qmsim::SimPeer peer;
    peer.peerId = qmsim::kPcPeerId;
    const std::string device = "127.0.0.1:" + std::to_string(world.pc.port());
    peer.services["127.0.0.1:18315"] = device;
    peer.services["127.0.0.1:3389"] = device;
    world.cloud.registerPeer(peer);
}

template <class W>
void closeAll()
{
    std::vector<HWND> open;
    for (W* w : W::registry.windows()) {
        open.push_back(w->GetHWND());
        W::onCloseClicked(w);
    }
    shelltest::WaitFor([&] {
        for (HWND h : open)
            if (IsWindow(h)) return false;
        return true;
    });
}

class DeviceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dstest::SignIn();
        if (HasFatalFailure()) return;
        // The tests choose the devices' channels: no connection step may be
        // under way meanwhile (a hello that fails while a test has taken a
        // device's channels would report the device offline).
        ASSERT_TRUE(shelltest::WaitFor(connectionSettled, 90000));
        static const bool once = [] {
            // The tunnel finds the simulated rendezvous through this file
            // (written once the sign-in's connections are made, which thus
            // go over the direct channels only).
            const char* home = std::getenv("QUILLMERE_HOME");
            setenv("QUILLMERE_TUNNEL_DIR", home, 1);
            dstest::sim().world.writeTunnelConfig(home);
            return true;
        }();
        (void)once;
        // Tunnel mappings listen on ports the system picks.
        ProcessHelper::getInstance().setP2pPollWaitMs(10);
        ProcessHelper::getInstance().setP2pLocalPortsFromSystem(true);
        ProcessHelper& ph = ProcessHelper::getInstance();
        for (const std::string& id : {kHw, kPc}) ph.getDeviceConnection(id, m_saved[id]);
        useOnly(kHw, CHANNEL_LAN);
        useOnly(kPc, CHANNEL_LAN);
        ph.fileServices().reset();
        started().clear();
        SetProgramLauncher(&recordStart);
        SetImplementerSetting(qm_settings::kRemoteDesktopProgramKey, "");
        {
            std::lock_guard<std::mutex> g(resultLock());
            addressResults().clear();
        }
        ProcessUIHelper::setRouteObserver(&observeResult);
        WeakHintUI::getMainInstance()->label->SetText(L"");
    }

    void TearDown() override
    {
        // Answers to this test's requests arrive now, not in the next test.
        TaskEngine& engine = ProcessHelper::getInstance().engine();
        EXPECT_TRUE(shelltest::WaitFor(
            [&] {
                return !engine.isQueueBusy(TASK_GET_DEVICE_INFO) &&
                       !engine.isQueueBusy(TASK_GET_REMOTE_DESKTOP_ADDRESS);
            },
            60000));
        closeAll<DeviceDetailUI>();
        closeAll<DeviceRemoteUI>();
        ProcessUIHelper::setRouteObserver(nullptr);
        // A test may have taken the device's peer from the rendezvous.
        dstest::sim().world.announce(dstest::sim().world.pc);
        SetProgramLauncher(nullptr);
        ProcessHelper& ph = ProcessHelper::getInstance();
        for (auto& [id, record] : m_saved)
            for (auto [channel, usable] : record.usable) ph.setChannelUsable(id, channel, usable);
    }

    std::map<std::string, DeviceConnection> m_saved;
};

}  // namespace devicetest
