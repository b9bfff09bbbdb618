// The device details window against the simulated devices: its rows by
// device kind and channel, the device information that fills the loading
// rows, one window per device, its close paths, and results that find no
// window.
#include "DeviceTestSupport.h"

#include "menu/FileFolderMenuUI.h"
#include "platform/ui/UIControls.h"

#include <json/reader.h>

namespace devicetest {
namespace {

// Parses JSON for the hand-made answers below; a text that fails to parse records a non-fatal
// failure naming it, and whatever was read into v is still returned.
Json::Value J(const std::string& text)
{
    Json::Value v;
    EXPECT_TRUE(Json::Reader().parse(text, v)) << text;
    return v;
}

void deliverInfo(const std::string& deviceId, const Json::Value& cloud, const Json::Value& answer)
{
    // Builds the result the device-information task would produce and routes it through the UI
    // dispatcher directly, so tests can feed any answer without a request to the simulated cloud
    // or device.
    TaskPayload payload(new DeviceInfoResult{deviceId, cloud, answer});
    ProcessUIHelper::getInstance().dispatch(TASK_GET_DEVICE_INFO, payload);
}

std::vector<std::wstring> loadingRows(DeviceDetailUI* w)
{
    // Manufacturer, model and MAC are the three rows that start as 加载中...; only hardware windows
    // have them, and on a PC-hosted window these members are null (see the first test), so this
    // must only be given a hardware window.
    return {w->manufacturerValue->GetText(), w->modelValue->GetText(), w->macValue->GetText()};
}

bool filledFromDevice(DeviceDetailUI* w)
{
    // The MAC row stands for all three: waits up to 60000 ms until it leaves the placeholder,
    // which also counts a 获取失败 text as done.
    return shelltest::WaitFor([w] { return std::wstring(w->macValue->GetText()) != L"加载中..."; }, 60000);
}

using DeviceDetailTest = DeviceWindowTest;

TEST_F(DeviceDetailTest, RowsFollowTheDeviceKindAndOnlyHardwareIsAskedForItsInformation)
{
    struct Case {
        std::string device;
        std::vector<std::wstring> captions;
        std::vector<std::wstring> values;
    };
    // The hardware layout adds manufacturer, model and MAC to the PC layout's seven rows (seven
    // captions against ten), and those three start as placeholders until the device's answer
    // arrives.
    const Case cases[] = {
        {kPc,
         {L"昵称 :", L"设备ID :", L"固件版本:", L"类型:", L"连接状态:", L"内网IP:", L"外网IP:"},
         {L"QuillMere PC", Utf8ToWide(kPc), L"1.2.3", L"存储设备", L"局域网直连", L"127.0.0.1", L"localhost"}},
        {kHw,
         {L"昵称 :", L"设备ID :", L"制造商 :", L"型号:", L"固件版本:", L"类型:", L"连接状态:", L"MAC地址:", L"内网IP:",
          L"外网IP:"},
         {L"QuillMere Box", Utf8ToWide(kHw), L"加载中...", L"加载中...", L"1.2.3", L"存储设备", L"局域网直连", L"加载中...",
          L"127.0.0.1", L"localhost"}},
    };
    // Baseline taken before any window opens, so the difference checked at the end counts only
    // requests made by this test's two windows.
    const int asked = dstest::sim().world.cloud.requestCount("api/nas/nasInfo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        DeviceDetailUI::open(c.device);
        DeviceDetailUI* w = DeviceDetailUI::findWindow(c.device);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(IsWindowVisible(w->GetHWND()));
        EXPECT_EQ(texts(w->infoCaptions), c.captions);
        EXPECT_EQ(texts(w->infoValues), c.values);
        EXPECT_EQ(w->titleLabel->GetText(), std::wstring(L"详细信息"));
        EXPECT_EQ(w->card->faccid(), c.device);
        EXPECT_TRUE(w->card->isOnline());
        // The device card at the top of the window shows the device as online but is disabled.
        EXPECT_TRUE(w->card->disabled);
    }
    DeviceDetailUI* pc = DeviceDetailUI::findWindow(kPc);
    // PC-hosted windows never create the loading rows, which is why loadingRows and
    // filledFromDevice are used only on the hardware window.
    EXPECT_EQ(pc->manufacturerValue, nullptr);
    EXPECT_EQ(pc->macValue, nullptr);

    // The hardware device's answer fills its three rows; the PC-hosted
    // window (opened first, on the same first-in-first-out queue) asked
    // nothing.
    DeviceDetailUI* hw = DeviceDetailUI::findWindow(kHw);
    ASSERT_TRUE(filledFromDevice(hw));
    EXPECT_EQ(loadingRows(hw), (std::vector<std::wstring>{L"QuillMere Labs", L"QM-Box 1", L"02:00:00:00:00:01"}));
    // Exactly one nasInfo request across both windows: the hardware window's, since the PC-hosted
    // one asks nothing.
    EXPECT_EQ(dstest::sim().world.cloud.requestCount("api/nas/nasInfo") - asked, 1);
}

TEST_F(DeviceDetailTest, ConnectionTextIsTheFirstUsableChannel)
{
    const std::pair<int, const wchar_t*> cases[] = {
        {CHANNEL_LAN, L"局域网直连"},      {CHANNEL_WAN, L"公网直连"},  {CHANNEL_P2P_80, L"内网穿透"},
        {CHANNEL_P2P_81, L"局域网直连[p2p]"}, {CHANNEL_P2P_82, L"节点转发"}, {CHANNEL_P2P_83, L"服务器转发"},
    };
    for (const auto& [channel, text] : cases) {
        SCOPED_TRACE(channel);
        useOnly(kPc, channel);
        // A lower channel wins over a higher one.
        if (channel < CHANNEL_LAST) ProcessHelper::getInstance().setChannelUsable(kPc, CHANNEL_LAST, true);
        // Each pass opens anew; a second open for the same device replaces the window, so
        // findWindow returns the one built under this pass's channels.
        DeviceDetailUI::open(kPc);
        DeviceDetailUI* w = DeviceDetailUI::findWindow(kPc);
        ASSERT_NE(w, nullptr);
        // Index 4 is the connection row in the PC layout from the first test (nickname, ID,
        // firmware, type, connection, …).
        EXPECT_EQ(std::wstring(w->infoCaptions[4]->GetText()), L"连接状态:");
        EXPECT_EQ(std::wstring(w->infoValues[4]->GetText()), text);
    }
}

TEST_F(DeviceDetailTest, KindAndNamesComeFromTheDevicesCloudEntry)
{
    ProcessHelper& ph = ProcessHelper::getInstance();
    // Captures the friend list on construction and stores it back on destruction, so the edited
    // lists never outlive this test even when an ASSERT below returns early.
    struct Restore {
        Json::Value list = ProcessHelper::getInstance().getFriendList();
        ~Restore() { ProcessHelper::getInstance().storeFriendList(list); }
    } restore;
    Json::Value otherKind(Json::arrayValue), without(Json::arrayValue);
    for (const Json::Value& entry : restore.list) {
        // Every other device's entry is copied to both lists unchanged; only the PC entry differs:
        // retyped in one list, dropped from the other.
        if (entry["faccid"].asString() != kPc) {
            otherKind.append(entry);
            without.append(entry);
            continue;
        }
        Json::Value changed = entry;
        changed["accountType"] = 7;
        otherKind.append(changed);
    }
    struct Case {
        const char* name;
        Json::Value list;
        std::vector<std::wstring> shown;  // 昵称, 设备ID, 类型
    };
    const Case cases[] = {
        {"another account type", otherKind, {L"QuillMere PC", Utf8ToWide(kPc), L"未知"}},
        {"no cloud entry", without, {L"", L"", L"未知"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ph.storeFriendList(c.list);
        DeviceDetailUI::open(kPc);
        DeviceDetailUI* w = DeviceDetailUI::findWindow(kPc);
        ASSERT_NE(w, nullptr);
        const std::vector<std::wstring> values = texts(w->infoValues);
        // Picks nickname, device ID and type (indexes 0, 1, 3 of the PC layout); an unknown
        // account type keeps the names but shows 未知, and a missing entry leaves the names empty.
        EXPECT_EQ((std::vector<std::wstring>{values[0], values[1], values[3]}), c.shown);
    }
}

TEST_F(DeviceDetailTest, InformationReachesOnlyTheWindowOfItsDevice)
{
    DeviceDetailUI::open(kHw);
    DeviceDetailUI::open(kPc);
    DeviceDetailUI* hw = DeviceDetailUI::findWindow(kHw);
    ASSERT_NE(hw, nullptr);
    // The window's own first answer must land before the hand-made ones, or it could arrive later
    // and overwrite them.
    ASSERT_TRUE(filledFromDevice(hw));

    deliverInfo(kHw, J(R"({"manufacturer":"厂商 A","productModel":"X-1"})"), J(R"({"mac":"aa:bb"})"));
    EXPECT_EQ(loadingRows(hw), (std::vector<std::wstring>{L"厂商 A", L"X-1", L"aa:bb"}));
    // Another device's answer, or one for a device without a window,
    // changes nothing here.
    deliverInfo(kPc, J(R"({"manufacturer":"P","productModel":"P"})"), J(R"({"mac":"pp"})"));
    // An id with no open window: the result must be dropped without creating or touching any
    // window.
    deliverInfo("vkh-no-window", J(R"({"manufacturer":"N"})"), J(R"({"mac":"nn"})"));
    EXPECT_EQ(loadingRows(hw), (std::vector<std::wstring>{L"厂商 A", L"X-1", L"aa:bb"}));

    // Missing, null or structured members give empty texts; a number is
    // written out.
    deliverInfo(kHw, J(R"({"productModel":null,"manufacturer":{"name":"x"}})"), J(R"({"mac":12})"));
    EXPECT_EQ(loadingRows(hw), (std::vector<std::wstring>{L"", L"", L"12"}));
    // A null cloud value and a non-object device answer both clear all three rows, including MAC.
    deliverInfo(kHw, Json::Value(), Json::Value("not an object"));
    EXPECT_EQ(loadingRows(hw), (std::vector<std::wstring>{L"", L"", L""}));

    // After its window closed, an answer finds nothing to fill.
    const HWND closed = hw->GetHWND();
    // The close button removes the window from the registry at once, before its HWND is destroyed,
    // which is why findWindow is already null on the next line.
    DeviceDetailUI::onCloseClicked(hw);
    EXPECT_EQ(DeviceDetailUI::findWindow(kHw), nullptr);
    ASSERT_TRUE(shelltest::WaitFor([&] { return !IsWindow(closed); }));
    dstest::Settle();
    // Sent after the window is gone and pending UI work has settled; it must not reopen a window
    // or affect the PC one.
    deliverInfo(kHw, J(R"({"manufacturer":"late"})"), J(R"({"mac":"late"})"));
    EXPECT_EQ(DeviceDetailUI::findWindow(kHw), nullptr);
    EXPECT_NE(DeviceDetailUI::findWindow(kPc), nullptr);
}

// A details request that failed says so in the rows it could not fill,
// instead of 加载中... for good: the cloud's part (manufacturer, model) or
// the device's part (MAC).
TEST_F(DeviceDetailTest, ARequestThatFailedSaysSoInTheRowsItCouldNotFill)
{
    struct Case {
        const char* what;
        qmsim::SimHttpServer* peer;
        const char* endpoint;
        std::vector<std::wstring> rows;
    };
    const Case cases[] = {
        {"the cloud refuses", &dstest::sim().world.cloud, "api/nas/nasInfo",
         {L"获取失败", L"获取失败", L"获取失败"}},
        {"the device refuses", &dstest::sim().world.hardware, "getDeviceInfo",
         {L"QuillMere Labs", L"QM-Box 1", L"获取失败"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fault is set before the window opens, so the window's own request meets an answer
        // with error code 2011.
        c.peer->setFault(c.endpoint, {qmsim::FaultKind::ErrorCode, 2011, 0, 1});
        DeviceDetailUI::open(kHw);
        DeviceDetailUI* w = DeviceDetailUI::findWindow(kHw);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(shelltest::WaitFor([w] { return std::wstring(w->macValue->GetText()) != L"加载中..."; }, 20000));
        // A cloud failure marks all three rows failed, because its request comes first; a device
        // failure still shows the cloud's manufacturer and model and fails only MAC.
        EXPECT_EQ(loadingRows(w), c.rows);
        if (&c == &cases[0])
            dstest::Shoot(w, ScreenshotDir("device") + "/device_details_failed_dpi" + std::to_string(getDpiScaleIndex()) +
                                 ".png");
        // Faults cleared and windows closed so the next case opens a fresh window that makes a
        // fresh request.
        c.peer->clearFaults();
        closeAll<DeviceDetailUI>();
    }
}

TEST_F(DeviceDetailTest, OneWindowPerDeviceAndEveryCloseLeavesTheRegistry)
{
    DeviceDetailUI::open(kHw);
    DeviceDetailUI* first = DeviceDetailUI::findWindow(kHw);
    ASSERT_NE(first, nullptr);
    const HWND firstHwnd = first->GetHWND();
    // Opening the same device again builds a new window and destroys the first rather than reusing
    // it; the registry keeps one entry.
    DeviceDetailUI::open(kHw);
    DeviceDetailUI* second = DeviceDetailUI::findWindow(kHw);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(shelltest::WaitFor([&] { return !IsWindow(firstHwnd); }));
    EXPECT_TRUE(IsWindowVisible(second->GetHWND()));
    EXPECT_EQ(DeviceDetailUI::registry.size(), 1u);

    // Two devices, two windows side by side.
    DeviceDetailUI::open(kPc);
    DeviceDetailUI* pc = DeviceDetailUI::findWindow(kPc);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(DeviceDetailUI::registry.size(), 2u);

    // The system's close (Alt+F4) and the close button.
    const HWND pcHwnd = pc->GetHWND();
    // SendMessageW handles WM_CLOSE before returning, so the registry entry is already gone for
    // the check right after it.
    SendMessageW(pcHwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(DeviceDetailUI::findWindow(kPc), nullptr);
    EXPECT_TRUE(shelltest::WaitFor([&] { return !IsWindow(pcHwnd); }));
    const HWND hwHwnd = second->GetHWND();
    DeviceDetailUI::onCloseClicked(second);
    EXPECT_EQ(DeviceDetailUI::findWindow(kHw), nullptr);
    EXPECT_TRUE(shelltest::WaitFor([&] { return !IsWindow(hwHwnd); }));
    EXPECT_EQ(DeviceDetailUI::registry.size(), 0u);

    // The remote-desktop window follows the same rule with its own registry.
    DeviceRemoteUI::open(kPc);
    DeviceRemoteUI* remote = DeviceRemoteUI::findWindow(kPc);
    ASSERT_NE(remote, nullptr);
    DeviceRemoteUI::open(kPc);
    EXPECT_NE(DeviceRemoteUI::findWindow(kPc), remote);
    EXPECT_EQ(DeviceRemoteUI::registry.size(), 1u);
    EXPECT_EQ(DeviceDetailUI::registry.size(), 0u);
}

TEST_F(DeviceDetailTest, DisconnectedDeviceGetsOnlyTheToast)
{
    DeviceDetailUI::open(kPc);
    ASSERT_NE(DeviceDetailUI::findWindow(kPc), nullptr);
    // An unbound id gets 未设置名称 plus the id in the toast, no window, and no change to the PC window
    // already open.
    DeviceDetailUI::open("vkh-not-bound");
    EXPECT_TRUE(toastShows(L"未设置名称[vkh-not-bound] 设备未连接"));
    EXPECT_EQ(DeviceDetailUI::findWindow("vkh-not-bound"), nullptr);
    EXPECT_EQ(DeviceDetailUI::registry.size(), 1u);

    // A bound device with no usable channel is not connected either; its
    // open window stays.
    useOnly(kPc, 0);
    // Clears the toast text so the check below can only match a toast raised by this open.
    WeakHintUI::getMainInstance()->label->SetText(L"");
    DeviceRemoteUI::open(kPc);
    EXPECT_TRUE(toastShows(L"QuillMere PC 设备未连接"));
    EXPECT_EQ(DeviceRemoteUI::registry.size(), 0u);
    EXPECT_NE(DeviceDetailUI::findWindow(kPc), nullptr);
}

TEST_F(DeviceDetailTest, MenuRowsOpenTheDeviceWindows)
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    // The menu remembers the device it was shown for; the static handlers then act on that device,
    // so no sender control is needed and nullptr is passed.
    menu->showForHomeDevice(kHw);
    FileFolderMenuUI::onDeviceDetails(nullptr);
    EXPECT_NE(DeviceDetailUI::findWindow(kHw), nullptr);
    menu->showForTreeDevice(kPc);
    FileFolderMenuUI::onRemoteDesktop(nullptr);
    EXPECT_NE(DeviceRemoteUI::findWindow(kPc), nullptr);
}

}  // namespace
}  // namespace devicetest
