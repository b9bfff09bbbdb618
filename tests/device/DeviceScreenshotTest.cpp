// Pictures of the device details and remote-desktop windows of both device
// kinds, for people to look at (QM_SHOT_DPI=192 draws them at DPI index 4).
#include "DeviceTestSupport.h"

#include "support/ScreenshotDir.h"
#include "ui/common/CommonMessageBox.h"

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
    dstest::Shoot(hw, shotPath("device_details_hardware"));
    // A long manufacturer name wraps onto a second line.
    Json::Value cloud;
    cloud["manufacturer"] = "深圳市羽毛河网络存储设备制造有限公司 QuillMere Storage Equipment Co., Ltd.";
    cloud["productModel"] = "QM-Box 1 Pro Max 家庭版";
    hw->setDeviceInfo(cloud, Json::Value());
    dstest::Shoot(hw, shotPath("device_details_long_names"));

    DeviceDetailUI::open(kPc);
    dstest::Shoot(DeviceDetailUI::findWindow(kPc), shotPath("device_details_pc"));

    DeviceRemoteUI::open(kHw);
    dstest::Shoot(DeviceRemoteUI::findWindow(kHw), shotPath("remote_desktop_hardware"));

    // A PC-hosted device reached through the tunnel whose address could not
    // be had.
    useOnly(kPc, CHANNEL_P2P_80);
    dstest::sim().world.cloud.removePeer(qmsim::kPcPeerId);
    DeviceRemoteUI::open(kPc);
    DeviceRemoteUI* pc = DeviceRemoteUI::findWindow(kPc);
    ASSERT_NE(pc, nullptr);
    ASSERT_TRUE(shelltest::WaitFor([pc] { return std::wstring(pc->addressValue->GetText()) == L"获取失败"; }, 60000));
    dstest::Shoot(pc, shotPath("remote_desktop_pc_failed"));

    // The message box of a remote-desktop program that is not installed,
    // pictured and closed once it is up.
    DeviceRemoteUI* remote = DeviceRemoteUI::findWindow(kHw);
    SetProgramLauncher(nullptr);
    SetImplementerSetting(qm_settings::kRemoteDesktopProgramKey, "qm-no-such-remote-desktop");
    // Pictured from inside the box's own wait once it is laid out, then
    // closed with its 确定; its text names the program.
    bool pictured = false;
    std::wstring text;
    auto* timer = new QTimer();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, &pictured, &text] {
        CommonMessageBox* box = CommonMessageBox::current();
        if (!box || !IsWindowVisible(box->GetHWND()) || box->messageText->GetPos().right <= 0) return;
        text = box->messageText->GetText();
        pictured = SaveWindowImage(box->GetHWND(), shotPath("remote_desktop_program_missing"));
        timer->stop();
        timer->deleteLater();
        CommonMessageBox::onOk(box->okButton);
    });
    timer->start();
    remote->startButton->OnClick();
    SetImplementerSetting(qm_settings::kRemoteDesktopProgramKey, "");
    EXPECT_TRUE(pictured);
    EXPECT_NE(text.find(L"qm-no-such-remote-desktop"), std::wstring::npos);
}

}  // namespace
}  // namespace devicetest
