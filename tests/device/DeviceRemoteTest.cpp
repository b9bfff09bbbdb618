// The remote-desktop window against the simulated devices: the address by
// channel, the tunnel address asked of the engine (failure, success, then
// remembered), each window's button starting the client with its own
// address, and a client that cannot be started.
#include "DeviceTestSupport.h"

#include <filesystem>
#include <fstream>


namespace devicetest {
namespace {

struct Shown {
    std::wstring connection, addressCaption, address;
};

Shown shownBy(DeviceRemoteUI* w)
{
    // Rows: name, id, connection, address.
    return {w->infoValues.at(2)->GetText(), w->infoCaptions.at(3)->GetText(), w->infoValues.at(3)->GetText()};
}

// The address the button started the remote-desktop program with.
std::string click(DeviceRemoteUI* w)
{
    started().clear();
    w->startButton->OnClick();
    if (started().size() != 1) return "(" + std::to_string(started().size()) + " starts)";
    const std::vector<std::string>& start = started().back();
    EXPECT_EQ(start.size(), 2u);
    EXPECT_EQ(start[0], "xfreerdp");
    return start.size() == 2 && start[1].rfind("/v:", 0) == 0 ? start[1].substr(3) : "(argument " + start.back() + ")";
}

using DeviceRemoteTest = DeviceWindowTest;

TEST_F(DeviceRemoteTest, AddressFollowsTheChannelAndTheButtonStartsTheClientWithIt)
{
    // A tunnel address made earlier is shown for the tunnel channels and
    // nothing is asked.
    ProcessHelper::getInstance().fileServices().rememberRemoteDesktopAddress(kPc, "127.0.0.1:40001");
    struct Case {
        int channel;
        Shown shown;
        std::string started;
    };
    const Case cases[] = {
        {CHANNEL_LAN, {L"局域网直连", L"局域网远程地址:", L"127.0.0.1"}, "127.0.0.1"},
        {CHANNEL_WAN, {L"公网IP直连", L"公网IP远程地址:", L"localhost"}, "localhost"},
        {CHANNEL_P2P_80, {L"P2P连接", L"P2P远程地址:", L"127.0.0.1:40001"}, "127.0.0.1:40001"},
        {CHANNEL_P2P_83, {L"P2P连接", L"P2P远程地址:", L"127.0.0.1:40001"}, "127.0.0.1:40001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        useOnly(kPc, c.channel);
        DeviceRemoteUI::open(kPc);
        DeviceRemoteUI* w = DeviceRemoteUI::findWindow(kPc);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(texts(w->infoCaptions), (std::vector<std::wstring>{L"昵称 :", L"设备ID :", L"连接状态:", c.shown.addressCaption}));
        EXPECT_EQ(texts(w->infoValues)[0], L"QuillMere PC");
        const Shown s = shownBy(w);
        EXPECT_EQ(s.connection, c.shown.connection);
        EXPECT_EQ(s.address, c.shown.address);
        EXPECT_EQ(w->addressValue, nullptr);
        EXPECT_FALSE(w->startButton->disabled);
        EXPECT_EQ(std::wstring(w->startButton->label->GetText()), L"开启远程");
        EXPECT_EQ(click(w), c.started);
    }
    EXPECT_TRUE(addressResultsSeen().empty());
}

TEST_F(DeviceRemoteTest, EachWindowStartsTheClientWithItsOwnDevicesAddress)
{
    useOnly(kHw, CHANNEL_WAN);
    DeviceRemoteUI::open(kHw);
    DeviceRemoteUI::open(kPc);
    DeviceRemoteUI* hw = DeviceRemoteUI::findWindow(kHw);
    DeviceRemoteUI* pc = DeviceRemoteUI::findWindow(kPc);
    ASSERT_TRUE(hw && pc);
    EXPECT_EQ(click(hw), "localhost");
    EXPECT_EQ(click(pc), "127.0.0.1");
    // A window opened later, also one that stops at the connection check,
    // changes neither.
    DeviceRemoteUI::open("vkp-not-bound");
    EXPECT_EQ(click(hw), "localhost");
    EXPECT_EQ(click(pc), "127.0.0.1");
}

TEST_F(DeviceRemoteTest, TunnelAddressIsAskedOnceThenRemembered)
{
    qmsim::SimWorld& world = dstest::sim().world;
    useOnly(kPc, CHANNEL_P2P_81);

    // The device's peer cannot be reached: the answer is empty.
    world.cloud.removePeer(qmsim::kPcPeerId);
    DeviceRemoteUI::open(kPc);
    DeviceRemoteUI* w = DeviceRemoteUI::findWindow(kPc);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->addressValue, nullptr);
    EXPECT_EQ(shownBy(w).connection, L"P2P连接");
    EXPECT_EQ(shownBy(w).address, L"正在获取穿透地址...");
    EXPECT_TRUE(w->startButton->disabled);
    EXPECT_TRUE(shelltest::WaitFor([&] { return !addressResultsSeen().empty(); }, 60000));
    EXPECT_EQ(shownBy(w).address, L"获取失败");
    EXPECT_EQ(w->addressValue->GetTextColor(), 0xFFFF0000u);
    EXPECT_TRUE(w->startButton->disabled);
    EXPECT_EQ(ProcessHelper::getInstance().remoteDesktopAddress(kPc), "");

    // Reachable again: a new window asks again and gets a local port.
    serveRemoteDesktop();
    DeviceRemoteUI::open(kPc);
    w = DeviceRemoteUI::findWindow(kPc);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->startButton->disabled);
    ASSERT_TRUE(shelltest::WaitFor([&] { return addressResultsSeen().size() == 2; }, 60000));
    const std::string address = ProcessHelper::getInstance().remoteDesktopAddress(kPc);
    ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
    EXPECT_GT(std::atoi(address.c_str() + 10), 0) << address;
    EXPECT_EQ(addressResultsSeen().back(), kPc + " " + address);
    EXPECT_EQ(shownBy(w).address, Utf8ToWide(address));
    EXPECT_FALSE(w->startButton->disabled);
    EXPECT_EQ(click(w), address);

    // The next window shows the remembered address at once and asks nothing.
    DeviceRemoteUI::open(kPc);
    w = DeviceRemoteUI::findWindow(kPc);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->addressValue, nullptr);
    EXPECT_EQ(shownBy(w).address, Utf8ToWide(address));
    EXPECT_FALSE(w->startButton->disabled);
    EXPECT_FALSE(ProcessHelper::getInstance().engine().isQueueBusy(TASK_GET_REMOTE_DESKTOP_ADDRESS));
    dstest::Settle();
    EXPECT_EQ(addressResultsSeen().size(), 2u);

    // An answer for a window that asked nothing, or for a device without a
    // window, is dropped.
    TaskPayload late(new RemoteAddressResult{kPc, "127.0.0.1:1"});
    ProcessUIHelper::getInstance().dispatch(TASK_GET_REMOTE_DESKTOP_ADDRESS, late);
    TaskPayload stray(new RemoteAddressResult{"vkp-no-window", "127.0.0.1:2"});
    ProcessUIHelper::getInstance().dispatch(TASK_GET_REMOTE_DESKTOP_ADDRESS, stray);
    EXPECT_EQ(click(w), address);
}

// The failures the window showed, with the window they were shown over.
std::vector<std::pair<HWND, std::wstring>>& shownErrors()
{
    static std::vector<std::pair<HWND, std::wstring>> v;
    return v;
}
void recordError(HWND owner, const std::wstring& text) { shownErrors().emplace_back(owner, text); }

TEST_F(DeviceRemoteTest, TheConfiguredProgramStartsAndAFailureIsToldAtOnceInTheClickedWindow)
{
    DeviceRemoteUI::open(kPc);
    DeviceRemoteUI* w = DeviceRemoteUI::findWindow(kPc);
    ASSERT_NE(w, nullptr);
    auto* const savedShow = DeviceRemoteUI::showError;
    DeviceRemoteUI::showError = &recordError;
    shownErrors().clear();
    SetImplementerSetting(qm_settings::kRemoteDesktopProgramKey, "/opt/rdp/my client");
    started().clear();
    w->startButton->OnClick();
    EXPECT_EQ(started(), (std::vector<std::vector<std::string>>{{"/opt/rdp/my client", "/v:127.0.0.1"}}));
    EXPECT_TRUE(shownErrors().empty());

    // A device whose answer named no address: nothing is started.
    const std::string address = w->address;
    w->address.clear();
    started().clear();
    w->startButton->OnClick();
    EXPECT_TRUE(started().empty());
    ASSERT_EQ(shownErrors().size(), 1u);
    EXPECT_EQ(shownErrors()[0], std::make_pair(w->GetHWND(), std::wstring(L"远程地址为空，无法开启远程")));
    w->address = address;

    // Programs that cannot be started: the reason, the program and the
    // setting that chooses it, before the click returns, over this window;
    // the main window's toast stays hidden.
    SetProgramLauncher(nullptr);
    const std::string noExec = (std::filesystem::temp_directory_path() / ("qm-rdp-" + std::to_string(getpid()))).string();
    std::ofstream(noExec) << "#!/bin/sh\n";
    std::filesystem::permissions(noExec, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::pair<std::string, std::wstring> cases[] = {
        {"/nonexistent/qm-remote-desktop", L"未找到远程桌面程序"},
        {"qm-no-such-remote-desktop", L"未找到远程桌面程序"},
        {noExec, L"没有执行权限"},
    };
    for (const auto& [program, reason] : cases) {
        SCOPED_TRACE(program);
        shownErrors().clear();
        SetImplementerSetting(qm_settings::kRemoteDesktopProgramKey, program);
        w->startButton->OnClick();
        ASSERT_EQ(shownErrors().size(), 1u);
        EXPECT_EQ(shownErrors()[0].first, w->GetHWND());
        const std::wstring& text = shownErrors()[0].second;
        EXPECT_NE(text.find(reason), std::wstring::npos);
        EXPECT_NE(text.find(Utf8ToWide(program)), std::wstring::npos);
        EXPECT_NE(text.find(L"remote_desktop_program"), std::wstring::npos);
    }
    std::filesystem::remove(noExec);
    SetImplementerSetting(qm_settings::kRemoteDesktopProgramKey, "");
    EXPECT_EQ(std::wstring(WeakHintUI::getMainInstance()->label->GetText()).find(L"远程桌面程序"), std::wstring::npos);
    DeviceRemoteUI::showError = savedShow;
}

}  // namespace
}  // namespace devicetest
