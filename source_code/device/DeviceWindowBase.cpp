/*
 * Shared base of the device details and remote-desktop windows. readInputs gathers the device's
 * cloud entry and connection. checkConnected reports a disconnected device through the main hint
 * bar. buildFrame creates the fixed-size window with its title bar, device card and a separator,
 * and returns the layout the subclass adds its rows to. Every size is read from tables with the
 * DPI index taken once at construction. The free helpers turn JSON members into display text and
 * pick the first usable channel. OnFinalMessage delays deletion until the current event has
 * finished.
 */
#include "device/DeviceWindowBase.h"

#include "engine/HttpResult.h"
#include "engine/ProcessHelper.h"
#include "device/DeviceFamily.h"
#include "ui/common/HomeDeviceItem.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/ItemJson.h"
#include "ui/common/WeakHintUI.h"
#include "ui/common/WindowTitleBar.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr DWORD kBaseText = 0xFF1F1C1B;

// Title bar and header card, shared by both device windows.
struct FrameSizes {
    // Per DPI index: title-bar height, title icon width and height, button size, and header card
    // width and height.
    int titleBar, titleIconW, titleIconH, button, cardW, cardH;
};
constexpr FrameSizes kFrame[9] = {
    {60, 13, 16, 40, 300, 90},   {65, 17, 20, 50, 375, 113},  {70, 21, 24, 60, 450, 135},
    {75, 25, 28, 70, 525, 155},  {80, 29, 32, 80, 600, 175},  {85, 29, 32, 90, 675, 195},
    {90, 33, 36, 100, 750, 215}, {95, 36, 40, 110, 825, 235}, {115, 40, 44, 120, 900, 255},
};

// A negative count is shown as 0. For example, -1 gives 0, while 1024 stays 1024.
std::uint64_t byteCount(const Json::Value& info, const char* name)
{
    const std::int64_t n = ItemInt64(info, name);
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

}  // namespace

// Strings are converted from UTF-8. Booleans and numbers go through jsoncpp's asString, so true
// becomes "true" and 42 becomes "42". Null, arrays and objects give an empty text.
std::wstring DeviceValueText(const Json::Value& v, const char* name)
{
    const Json::Value& m = JsonMember(v, name);
    if (m.isString()) return Utf8ToWide(m.asString());
    if (m.isBool() || m.isIntegral() || m.isDouble()) return Utf8ToWide(m.asString());
    return std::wstring();
}

// Returns the first channel marked usable, in the container's order; for example, {1: false, 2:
// true} gives 2. It returns 0 when none is usable.
int FirstUsableChannel(const DeviceConnection& connection)
{
    for (const auto& [channel, usable] : connection.usable)
        if (usable) return channel;
    return 0;
}

// The DPI index is read once, so every table lookup in this window uses the same row.
DeviceWindowBase::DeviceWindowBase() : m_dpiIndex(getDpiScaleIndex()) {}

DeviceWindowInputs DeviceWindowBase::readInputs(const std::string& deviceId)
{
    DeviceWindowInputs inputs;
    ProcessHelper& ph = DeviceFamily::context().engine;
    ph.getFriendByFaccId(inputs.cloud, deviceId);
    // A reply that is not an object is replaced by an empty object, so later member lookups run
    // against an object.
    if (!inputs.cloud.isObject()) inputs.cloud = Json::Value(Json::objectValue);
    // A failed lookup leaves a default connection, so channels and info read as empty instead of
    // partly filled.
    if (!ph.getDeviceConnection(deviceId, inputs.connection)) inputs.connection = DeviceConnection();
    return inputs;
}

bool DeviceWindowBase::checkConnected(const std::string& deviceId)
{
    ProcessHelper& ph = DeviceFamily::context().engine;
    if (ph.isDeviceConnected(deviceId)) return true;
    // The hint appears only when the main hint bar exists; the device counts as not connected
    // either way.
    if (WeakHintUI* bar = WeakHintUI::getMainInstance())
        bar->show(ph.getDeviceDisplayName(deviceId) + L" 设备未连接", true);
    return false;
}

CContainerUI* DeviceWindowBase::buildFrame(const wchar_t* windowTitle, int width, int height, const wchar_t* barTitle,
                                           void (*onClose)(void*), const DeviceWindowInputs& inputs)
{
    CContainerUI* layout = createFixedFrame(windowTitle, width, height);
    // A null layout goes back to init, which stops.
    if (!layout) return nullptr;
    buildTitleBar(layout, barTitle, onClose);
    addHeaderCard(layout, inputs);
    addSeparator(layout);
    return layout;
}

void DeviceWindowBase::buildTitleBar(CContainerUI* layout, const wchar_t* title, void (*onClose)(void*))
{
    const FrameSizes& s = dpiValueAt(kFrame, m_dpiIndex);
    const TitleBar bar = buildWindowTitleBar(this, layout, {s.titleBar, s.titleIconW, s.titleIconH, s.button},
                                             L"png/detail_2.png", title, onClose);
    titleIcon = bar.icon;
    titleLabel = bar.title;
}

void DeviceWindowBase::addHeaderCard(CContainerUI* layout, const DeviceWindowInputs& inputs)
{
    const FrameSizes& s = dpiValueAt(kFrame, m_dpiIndex);
    // The card sits in a fixed-height row with its own background, between two spacers.
    auto* row = appendRow(layout, {.height = s.cardH, .background = 0xFFF3F3F3});
    // The card sits in the middle of its row.
    row->Add(newSpacer());
    card = addCenteredInColumn<HomeDeviceItem>(row, s.cardW, s.cardH, DeviceFamily::context().deviceCards);
    row->Add(newSpacer());
    card->buildCard();
    // The card only shows the device: no hover, clicks or menu.
    card->PaintDisabled();
    // Together with PaintDisabled, this flag keeps the card from reacting to hover, clicks or the
    // menu.
    card->disabled = true;
    card->SetBkColor(0xFFFFFFFF);
    card->setDevice(inputs.cloud);
    const Json::Value& info = inputs.connection.deviceInfo;
    // Used and total space come from the connection's device info, clamped at 0 by byteCount.
    card->setStorageUsage(byteCount(info, "used_space"), byteCount(info, "all_space"));
    card->setOnline();
}

void DeviceWindowBase::addSeparator(CContainerUI* layout)
{
    // A 1-pixel-high line, followed by a 17-pixel gap.
    addCenteredInRow<CContainerUI>(layout, 0, 1)->SetBkColor(0xFFE6E6E6);
    addSpacer(layout, 17);
}

CLabelUI* DeviceWindowBase::addInfoRow(CContainerUI* container, const std::wstring& caption,
                                       const std::wstring& value, const DeviceInfoRowSizes& sizes)
{
    auto* row = new CHorizontalLayoutUI();
    row->SetInset(MakeRect(20, 0, 20, 0));
    container->Add(row);
    auto* captionLabel = addLabel(row, 2, kBaseText, "left", caption);
    auto* valueLabel = new CLabelUI();
    styleLabel(valueLabel, 2, kBaseText, "left");
    valueLabel->SetText(value.c_str());
    // A value cut by the ellipsis is still readable in full.
    valueLabel->SetToolTip(value.c_str());
    row->Add(valueLabel);
    // The row height and caption width come from the caller's table, so each window scales its
    // rows by its own DPI entry.
    row->SetFixedHeight(sizes.rowHeight);
    captionLabel->SetFixedWidth(sizes.captionWidth);
    addSpacer(container, sizes.gap);
    // Captions and values are recorded in display order.
    infoCaptions.push_back(captionLabel);
    infoValues.push_back(valueLabel);
    return valueLabel;
}

void DeviceWindowBase::showNormal()
{
    // Clears the maximized flag before the window is shown at its normal size.
    maximized = false;
    ::ShowWindow(GetHWND(), SW_SHOWNORMAL);
}

void DeviceWindowBase::OnFinalMessage(HWND)
{
    // The object goes once the event in progress has returned; it left its
    // registry when the close was asked for or queried.
    DeviceWindowBase* self = this;
    // Deletion runs from a zero-delay timer on the application object. The window therefore
    // outlives the message handling that called OnFinalMessage, and is not freed while that
    // handling still uses it.
    QTimer::singleShot(0, QCoreApplication::instance(), [self] { delete self; });
}
