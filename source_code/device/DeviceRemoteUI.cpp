/*
 * Builds the remote-desktop window of a device and starts the remote-desktop client from it. init
 * fixes the address from the first usable channel. Channel 1 uses the local address and channel 2
 * the internet address. Otherwise it uses an address the engine remembers, or it disables the
 * start button and posts kGetRemoteDesktopAddress. setP2pAddress takes that answer, through
 * DeviceResultHandlers::showRemoteAddress, and enables the button once an address is known. The
 * button's static handler finds its window in the registry and starts the program. Any failure
 * goes through the replaceable showError pointer.
 */
#include "engine/FileServiceRoutes.h"
#include "device/DeviceFamily.h"
#include "device/DeviceRemoteUI.h"

#include "engine/HttpResult.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "results/TaskRecords.h"
#include "platform/win/ImplementerSettings.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/ProgramStart.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonMessageBox.h"

#include <cerrno>

namespace {

// The last four fields per DPI index are the button width and height, the left inset of the button
// row, and its height.
struct RemoteSizes {
    int width, height;
    DeviceInfoRowSizes row;
    int buttonW, buttonH, buttonInset, buttonRow;
};
constexpr RemoteSizes kRemoteSizes[9] = {
    {390, 520, {22, 125, 21}, 138, 40, 200, 80},   {488, 620, {28, 134, 28}, 173, 50, 250, 90},
    {585, 740, {34, 163, 31}, 200, 60, 300, 100},  {685, 860, {40, 203, 36}, 230, 70, 350, 110},
    {785, 980, {46, 233, 41}, 260, 80, 400, 120},  {885, 1100, {52, 263, 46}, 290, 90, 450, 130},
    {985, 1120, {58, 293, 51}, 320, 100, 500, 140}, {1085, 1300, {64, 323, 56}, 350, 110, 550, 150},
    {1285, 1500, {76, 383, 66}, 230, 70, 350, 170},
};

// The default target of showError.
void showInOwnWindow(HWND owner, const std::wstring& text)
{
    CommonMessageBox::show(owner, text, L"远程桌面");
}

// Why the program did not start, in words a user can act on.
std::wstring startFailureText(const std::string& program, int error)
{
    // The program name arrives as UTF-8 and is shown between curly quotes.
    const std::wstring name = L"\u201c" + Utf8ToWide(program) + L"\u201d";
    std::wstring why;
    // error is the errno value reported by StartRemoteDesktop. ENOENT and EACCES get their own
    // wording; any other value, including 0, gets the general one.
    if (error == ENOENT)
        why = L"未找到远程桌面程序 " + name + L"。请安装该程序，";
    else if (error == EACCES)
        why = L"远程桌面程序 " + name + L" 无法执行（没有执行权限）。请检查该程序，";
    else
        why = L"无法启动远程桌面程序 " + name + L"。请检查该程序，";
    // Every variant ends by pointing to the remote_desktop_program setting, so the user knows
    // where to choose another program.
    return why + L"或在 quillmere.conf 的 remote_desktop_program 设置中指定要使用的远程桌面程序。";
}

void setButtonEnabled(CommonMainButton* button, bool enabled) { button->enable(enabled); }

}  // namespace

DeviceRemoteUI::DeviceRemoteUI() = default;

void DeviceRemoteUI::init(const std::string& deviceId)
{
    // If the window is not registered, nothing is built.
    if (!registerConnected(deviceId)) return;
    const DeviceWindowInputs in = readInputs(deviceId);
    const RemoteSizes& s = dpiValueAt(kRemoteSizes, m_dpiIndex);

    CContainerUI* layout = buildFrame(L"远程桌面", s.width, s.height, L"远程桌面", &DeviceRemoteUI::onCloseClicked, in);
    if (!layout) return;

    const int channel = FirstUsableChannel(in.connection);
    // Only channels 1 and 2 are named; any other nonzero channel counts as P2P and 0 shows
    // nothing. For example, channel 5 shows the P2P text here, not the detail window's wording.
    const wchar_t* connection = channel == 1 ? L"局域网直连" : channel == 2 ? L"公网IP直连" : channel ? L"P2P连接" : L"";
    addInfoRow(layout, L"昵称 :", DeviceValueText(in.cloud, "nickname"));
    addInfoRow(layout, L"设备ID :", DeviceValueText(in.cloud, "barCodeGarble"));
    addSeparator(layout);

    // The button row is made here but added to the layout only after the address row, so the
    // button sits below all info rows.
    auto* buttonRow = new CHorizontalLayoutUI();
    buttonRow->SetFixedHeight(s.buttonRow);
    buttonRow->SetInset(MakeRect(s.buttonInset, 0, 0, 0));
    startButton = addCenteredInColumn<CommonMainButton>(buttonRow, s.buttonW, s.buttonH);
    startButton->SetName(L"start");
    startButton->label->SetFont(2);
    startButton->label->SetText(L"开启远程");
    // The handler is static and receives only the button, so it must look up the owning window
    // itself.
    startButton->onClick = &DeviceRemoteUI::startRemoteDesktop;

    addInfoRow(layout, L"连接状态:", connection);
    const Json::Value& info = in.connection.connectionInfo;
    if (channel == 1) {
        // Direct-channel addresses are read from the connection info as UTF-8.
        address = JsonText(info, "lanIp");
        addInfoRow(layout, L"局域网远程地址:", Utf8ToWide(address));
    } else if (channel == 2) {
        address = JsonText(info, "ip");
        addInfoRow(layout, L"公网IP远程地址:", Utf8ToWide(address));
    } else if (const std::string remembered = DeviceFamily::context().engine.remoteDesktopAddress(deviceId);
               !remembered.empty()) {
        address = remembered;
        addInfoRow(layout, L"P2P远程地址:", AnsiToWide(address));
    } else {
        // Only this branch sets addressValue and disables the button; setP2pAddress enables it
        // again once a non-empty address arrives.
        addressValue = addInfoRow(layout, L"P2P远程地址:", L"正在获取穿透地址...");
        setButtonEnabled(startButton, false);
        DeviceFamily::context().engine.postFifo(kGetRemoteDesktopAddress, new DeviceJob{deviceId, 0});
    }
    layout->Add(buttonRow);
    buttonRow->Add(newSpacer());
    showNormal();
}

CLabelUI* DeviceRemoteUI::addInfoRow(CContainerUI* container, const std::wstring& caption, const std::wstring& value)
{
    return DeviceWindowBase::addInfoRow(container, caption, value, dpiValueAt(kRemoteSizes, m_dpiIndex).row);
}

void DeviceRemoteUI::setP2pAddress(const std::string& tunnelAddress)
{
    // A window that showed a remembered address asked for nothing.
    if (!addressValue) return;
    // An empty answer means the address could not be had. The row says so in another colour, the
    // button stays disabled and address stays empty.
    if (tunnelAddress.empty()) {
        addressValue->SetText(L"获取失败");
        addressValue->SetToolTip(L"获取失败");
        addressValue->SetTextColor(0xFFFF0000);
        return;
    }
    const std::wstring shown = AnsiToWide(tunnelAddress);
    addressValue->SetText(shown.c_str());
    addressValue->SetToolTip(shown.c_str());
    // address is set only on success, so the button never starts the client with a failed value.
    address = tunnelAddress;
    setButtonEnabled(startButton, true);
}

// Points to the message box by default; tests swap in their own function.
void (*DeviceRemoteUI::showError)(HWND owner, const std::wstring& text) = &showInOwnWindow;

void DeviceRemoteUI::startRemoteDesktop(CommonMainButton* button)
{
    DeviceRemoteUI* window = nullptr;
    // The clicked button is matched against each registered window's start button.
    for (DeviceRemoteUI* w : registry.windows())
        if (w->startButton == button) window = w;
    // No registered window owns the button, so the click does nothing.
    if (!window) return;
    // Failures are told at once, over the window that was clicked.
    if (window->address.empty()) {
        showError(window->GetHWND(), L"远程地址为空，无法开启远程");
        return;
    }
    int error = 0;
    // A successful start shows no message.
    if (StartRemoteDesktop(window->address, &error)) return;
    std::string program = GetRemoteDesktopProgram();
    // An empty setting falls back to the default program name, so the message always names a
    // program.
    if (program.empty()) program = qm_settings::kDefaultRemoteDesktopProgram;
    showError(window->GetHWND(), startFailureText(program, error));
}
