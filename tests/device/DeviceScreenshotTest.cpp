// Pictures of the device details and remote-desktop windows of both device
// kinds, for people to look at (QM_SHOT_DPI=192 draws them at DPI index 4).
#include "DeviceTestSupport.h"

#include "support/ScreenshotDir.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace devicetest {
namespace {

std::string shotPath(const std::string& name)
{
    return ScreenshotDir("device") + "/" + name + "_dpi" + std::to_string(getDpiScaleIndex()) + ".png";
}

using DeviceScreenshotTest = DeviceWindowTest;

TEST_F(DeviceScreenshotTest, DetailsAndRemoteDesktopWindows)
{
    DeviceDetailUI::open(kHw);
    DeviceDetailUI* hw = DeviceDetailUI::findWindow(kHw);
    ASSERT_NE(hw, nullptr);
    ASSERT_TRUE(shelltest::WaitFor([hw] { return std::wstring(hw->macValue->GetText()) != L"加载中..."; }, 60000));
    dstest::Settle();
    EXPECT_TRUE(SaveWindowImage(hw->GetHWND(), shotPath("device_details_hardware")));
    // A long manufacturer name wraps onto a second line.
    Json::Value cloud;
    cloud["manufacturer"] = "深圳市羽毛河网络存储设备制造有限公司 QuillMere Storage Equipment Co., Ltd.";
    cloud["productModel"] = "QM-Box 1 Pro Max 家庭版";
    hw->setDeviceInfo(cloud, Json::Value());
    dstest::Settle();
    EXPECT_TRUE(SaveWindowImage(hw->GetHWND(), shotPath("device_details_long_names")));

    DeviceDetailUI::open(kPc);
    dstest::Settle();
    EXPECT_TRUE(SaveWindowImage(DeviceDetailUI::findWindow(kPc)->GetHWND(), shotPath("device_details_pc")));

    DeviceRemoteUI::open(kHw);
    dstest::Settle();
    EXPECT_TRUE(SaveWindowImage(DeviceRemoteUI::findWindow(kHw)->GetHWND(), shotPath("remote_desktop_hardware")));

    // A PC-hosted device reached through the tunnel whose address could not
    // be had.
    useOnly(kPc, CHANNEL_P2P_80);
    dstest::sim().world.cloud.removePeer(qmsim::kPcPeerId);
    DeviceRemoteUI::open(kPc);
    DeviceRemoteUI* pc = DeviceRemoteUI::findWindow(kPc);
    ASSERT_NE(pc, nullptr);
    ASSERT_TRUE(shelltest::WaitFor([pc] { return std::wstring(pc->addressValue->GetText()) == L"获取失败"; }, 60000));
    dstest::Settle();
    EXPECT_TRUE(SaveWindowImage(pc->GetHWND(), shotPath("remote_desktop_pc_failed")));

    // The message box of a remote-desktop program that is not installed,
    // pictured and closed once it is up.
    DeviceRemoteUI* remote = DeviceRemoteUI::findWindow(kHw);
    SetProgramLauncher(nullptr);
    SetImplementerSetting(qm_settings::kRemoteDesktopProgramKey, "qm-no-such-remote-desktop");
    bool pictured = false;
    QTimer::singleShot(300, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            pictured = box->grab().save(QString::fromStdString(shotPath("remote_desktop_program_missing")), "PNG");
            box->close();
        }
    });
    remote->startButton->OnClick();
    SetImplementerSetting(qm_settings::kRemoteDesktopProgramKey, "");
    EXPECT_TRUE(pictured);
}

}  // namespace
}  // namespace devicetest
