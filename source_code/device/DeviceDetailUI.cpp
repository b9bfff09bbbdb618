/*
 * Builds and fills the details window of one device. init returns before building anything unless
 * registerConnected succeeds. It then reads the device's cloud entry and connection, builds the
 * shared frame, and adds one info row after another. For a hardware device, the manufacturer,
 * model and MAC rows start with a loading text and a kGetDeviceInfo job is posted. The answer
 * returns through DeviceResultHandlers::showDeviceInfo, which calls setDeviceInfo and, if a part
 * failed, showInfoFailed. Every size comes from a nine-row table picked by the window's DPI index.
 */
#include "engine/FileServiceRoutes.h"
#include "device/DeviceFamily.h"
#include "device/DeviceDetailUI.h"

#include "engine/HttpResult.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "results/TaskRecords.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/ItemJson.h"

namespace {

constexpr DWORD kText = 0xFF1F1C1B;

// The manufacturer row is taller than an ordinary row, so a wrapped name fits. At index 0 it is 45
// high against 22 for an ordinary row.
struct Sizes {
    int width, height;
    DeviceInfoRowSizes row;
    int manufacturerRow, manufacturerCaption;
};
// There is one row per DPI scale index, read through dpiValueAt with m_dpiIndex.
constexpr Sizes kSizes[9] = {
    {390, 760, {22, 75, 21}, 45, 21},     {488, 800, {28, 94, 28}, 56, 23},
    {585, 950, {34, 113, 31}, 67, 25},    {685, 1200, {40, 133, 36}, 77, 27},
    {785, 1250, {46, 153, 41}, 87, 29},   {885, 1400, {52, 173, 46}, 97, 31},
    {985, 1500, {58, 193, 51}, 107, 33},  {1085, 1650, {66, 213, 56}, 117, 35},
    {1285, 1850, {78, 233, 66}, 137, 37},
};

// Turns the number from FirstUsableChannel into the text of the connection row. It gives 0 when no
// channel is usable; 0 and any number outside 1 to 6 give an empty text, so the row shows a
// caption and nothing after it.
const wchar_t* connectionText(int channel)
{
    switch (channel) {
    case 1: return L"局域网直连";
    case 2: return L"公网直连";
    case 3: return L"内网穿透";
    case 4: return L"局域网直连[p2p]";
    case 5: return L"节点转发";
    case 6: return L"服务器转发";
    default: return L"";
    }
}

}  // namespace

DeviceDetailUI::DeviceDetailUI() = default;

void DeviceDetailUI::init(const std::string& deviceId)
{
    if (!registerConnected(deviceId)) return;
    // Only a device that is not PC-hosted gets the manufacturer, model and MAC rows and the
    // request for them.
    const bool hardware = !IsPcHostedDevice(deviceId);
    const DeviceWindowInputs in = readInputs(deviceId);
    const Sizes& s = dpiValueAt(kSizes, m_dpiIndex);

    CContainerUI* layout = buildFrame(L"设备详细信息", s.width, s.height, L"详细信息", &DeviceDetailUI::onCloseClicked, in);
    // A null layout means the frame could not be made, so no rows are added and the window is not
    // shown.
    if (!layout) return;

    const Json::Value& info = in.connection.connectionInfo;
    addInfoRow(layout, L"昵称 :", DeviceValueText(in.cloud, "nickname"));
    addInfoRow(layout, L"设备ID :", DeviceValueText(in.cloud, "barCodeGarble"));
    if (hardware) {
        // Kept so setDeviceInfo can fill it later. For a PC-hosted device these fields stay null,
        // and setDeviceInfo and showInfoFailed skip them.
        manufacturerValue = addManufacturerRow(layout);
        modelValue = addInfoRow(layout, L"型号:", L"加载中...");
    }
    addInfoRow(layout, L"固件版本:", DeviceValueText(info, "nasVer"));
    // The type is a storage device only when accountType equals ACCOUNT_TYPE_DEVICE; any other
    // value shows the unknown text.
    const bool storage = ItemInt64(in.cloud, "accountType") == ACCOUNT_TYPE_DEVICE;
    addInfoRow(layout, L"类型:", storage ? L"存储设备" : L"未知");
    addSeparator(layout);
    addInfoRow(layout, L"连接状态:", connectionText(FirstUsableChannel(in.connection)));
    if (hardware) {
        macValue = addInfoRow(layout, L"MAC地址:", L"加载中...");
        // The MAC label exists before the job is posted, so the result always has a row to fill.
        DeviceFamily::context().engine.postFifo(kGetDeviceInfo, new DeviceJob{deviceId, 0});
    }
    addInfoRow(layout, L"内网IP:", DeviceValueText(info, "lanIp"));
    addInfoRow(layout, L"外网IP:", DeviceValueText(info, "ip"));
    showNormal();
}

CLabelUI* DeviceDetailUI::addInfoRow(CContainerUI* container, const std::wstring& caption, const std::wstring& value)
{
    // Passes this window's row sizes, so ordinary rows and the manufacturer row scale from the
    // same table entry.
    return DeviceWindowBase::addInfoRow(container, caption, value, dpiValueAt(kSizes, m_dpiIndex).row);
}

CTextUI* DeviceDetailUI::addManufacturerRow(CContainerUI* container)
{
    const Sizes& s = dpiValueAt(kSizes, m_dpiIndex);
    auto* row = appendRow(container, {.height = s.manufacturerRow, .inset = MakeRect(20, 0, 20, 0)});
    auto* column = new CVerticalLayoutUI();
    // The caption column is as wide as an ordinary caption, so this value starts where the other
    // values do.
    column->SetFixedWidth(s.row.captionWidth);
    row->Add(column);
    auto* caption = new CLabelUI();
    styleLabel(caption, 2, kText, "left");
    caption->SetText(L"制造商 :");
    caption->SetFixedHeight(s.manufacturerCaption);
    column->Add(caption);
    // The spacer under the caption keeps it at the top of the row when the value takes two lines.
    column->Add(newSpacer());
    // A long manufacturer name wraps onto a second line.
    auto* value = new CTextUI();
    styleLabelLeft(value, kText);
    value->SetText(L"加载中...");
    row->Add(value);
    addSpacer(container, s.row.gap);
    // Recorded like an ordinary row, so infoCaptions and infoValues keep every row in display
    // order.
    infoCaptions.push_back(caption);
    infoValues.push_back(value);
    return value;
}

void DeviceDetailUI::setDeviceInfo(const Json::Value& cloudInfo, const Json::Value& deviceAnswer)
{
    // Sets the tooltip too. A null label, as on a PC-hosted device, is skipped.
    auto put = [](CLabelUI* label, const std::wstring& value) {
        if (!label) return;
        label->SetText(value.c_str());
        label->SetToolTip(value.c_str());
    };
    // All three rows are set even when a part failed. The result handler calls showInfoFailed
    // afterwards, which overwrites only the failed rows.
    put(manufacturerValue, DeviceValueText(cloudInfo, "manufacturer"));
    put(modelValue, DeviceValueText(cloudInfo, "productModel"));
    put(macValue, DeviceValueText(deviceAnswer, "mac"));
}

void DeviceDetailUI::showInfoFailed(bool cloudPart, bool devicePart)
{
    // A candidate is null when its part did not fail or its row was never built, and nulls are
    // skipped. For example, cloudPart false and devicePart true change only the MAC row.
    for (CLabelUI* label : {cloudPart ? static_cast<CLabelUI*>(manufacturerValue) : nullptr,
                            cloudPart ? modelValue : nullptr, devicePart ? macValue : nullptr}) {
        if (!label) continue;
        label->SetText(kInfoFailedText);
        label->SetToolTip(kInfoFailedText);
    }
}
