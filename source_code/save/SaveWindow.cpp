/*
 * Builds and drives the save-to-device window: a fixed frame sized from a DPI-indexed row, holding
 * a title row, a separator, the destination tree and a 确定/取消 row. open records the source device
 * and items, resets the other devices' tree nodes and disables the main window. The tree's
 * onDestination callback stores the chosen destination and enables 确定, while device additions,
 * removals and card states keep knownDeviceIds, the tree and the destination in step. onOkClick
 * hands items and destination to planSave, then hides the window and, by plan kind, shows a toast
 * or message box or posts a job to the engine, unless a posting plan finds the destination
 * offline. 取消, the close button and closing the frame all end in hideAndReturnToMain.
 */
#include "engine/FileServiceRoutes.h"
#include "save/SaveWindow.h"

#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "save/SaveFamily.h"
#include "platform/ui/UIWin32.h"
#include "save/NasTreeUI.h"
#include "save/SavePlan.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/ItemJson.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonMessageBox.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/WeakHintUI.h"

#include <algorithm>

namespace {

struct Sizes {
    int width, height, titleRow, closeSide, buttonRow, buttonW, buttonH;
};
const Sizes kSizes[9] = {
    {470, 560, 60, 40, 60, 90, 34},       {575, 688, 70, 50, 75, 113, 43},
    {680, 815, 80, 60, 90, 135, 51},      {780, 935, 90, 70, 105, 155, 61},
    {880, 1155, 100, 90, 120, 175, 71},   {980, 1275, 110, 100, 135, 195, 81},
    {1080, 1395, 120, 110, 150, 215, 91}, {1180, 1515, 130, 120, 165, 235, 101},
    {1280, 1715, 140, 130, 180, 255, 111},
};

// DPI index 1 to 9 picks that row; any other index falls back to index 2, so 0 gives the 575 by
// 688 frame.
const Sizes& sizes()
{
    const int index = getDpiScaleIndex();
    return kSizes[(index >= 1 && index <= 9 ? index : 2) - 1];
}

void defaultMessageBox(const std::wstring& text, const std::wstring& caption)
{
    // With no window the box has no owner.
    SaveWindow* window = SaveWindow::existingInstance();
    CommonMessageBox::show(window ? window->GetHWND() : nullptr, text, caption);
}

void toast(const std::wstring& text, bool error) { WeakHintUI::getMainInstance()->show(text, error); }

}  // namespace

void (*SaveWindow::messageBox)(const std::wstring&, const std::wstring&) = &defaultMessageBox;

void SaveWindow::onDeviceCardState(const std::string& deviceId, bool online)
{
    SaveWindow* window = existingInstance();
    if (!window) return;
    if (deviceId != window->sourceDeviceId) window->tree->updateDeviceState(deviceId, online);
    // The empty-id guard keeps an empty notice from matching the empty destination of a window
    // where none is chosen.
    if (!online && !deviceId.empty() && deviceId == window->destinationDeviceId) window->clearDestination();
}

SaveWindow::SaveWindow()
{
    const Sizes& s = sizes();
    auto* layout = createFixedFrame(L"转存到其他设备", s.width, s.height);
    buildTitleRow(layout);
    addCenteredInRow<CContainerUI>(layout, 0, 1)->SetBkColor(0xFFE6E6E6);
    auto* holder = new CContainerUI();
    layout->Add(holder);
    tree = new NasTreeUI();
    holder->Add(tree);
    // Runs on each choice in the tree: 确定 is enabled first, then the destination is stored;
    // setDestination ignores the parent and node.
    tree->onDestination = [](const std::string& deviceId, const std::wstring& id, const std::wstring& parentId,
                             const Json::Value& node) {
        SaveWindow* w = SaveWindow::getInstance();
        w->okButton->enable(true);
        w->setDestination(deviceId, id, parentId, node);
    };
    buildButtonRow(layout);
}

void SaveWindow::buildTitleRow(CContainerUI* layout)
{
    const Sizes& s = sizes();
    // The title row is also the caption control; the close button is put in nonCaptionControls so
    // that it is kept apart from the caption.
    auto* row = appendRow(layout, {.height = s.titleRow, .inset = MakeRect(20, 0, 0, 0), .padding = 6});
    captionControl = row;
    titleLabel = addLabel(row, 2, 0xFF1F1C1B, "left", L"转存到其他设备：");
    closeButton = addCenteredInColumn<CommonCloseWindowButton>(row, s.closeSide, s.closeSide);
    closeButton->SetFixedWidth(s.closeSide);
    closeButton->onClick = [](void*) { SaveWindow::getInstance()->cancel(); };
    nonCaptionControls.insert(closeButton);
}

void SaveWindow::buildButtonRow(CContainerUI* layout)
{
    const Sizes& s = sizes();
    auto* row = appendRow(layout, {.height = s.buttonRow,
        .inset = MakeRect(20, 0, 20, 0), .padding = 10, .background = 0xFFF3F3F3});
    // The spacer takes the free width, pushing both buttons to the right edge.
    row->Add(newSpacer());
    okButton = addCenteredInColumn<CommonMainButton>(row, s.buttonW, s.buttonH);
    okButton->SetFixedWidth(s.buttonW);
    okButton->label->SetText(L"确定");
    okButton->label->SetFont(2);
    okButton->onClick = [](CommonMainButton*) { SaveWindow::getInstance()->onOkClick(); };
    // Starts disabled, because no destination exists until the tree reports one.
    okButton->enable(false);
    cancelButton = addCenteredInColumn<CommonSecondButton>(row, s.buttonW, s.buttonH);
    cancelButton->SetFixedWidth(s.buttonW);
    cancelButton->label->SetText(L"取消");
    cancelButton->onClick = [](void*) { SaveWindow::getInstance()->cancel(); };
}

void SaveWindow::open(const std::string& source, std::vector<Json::Value> newItems, bool folders)
{
    // Compared with the new source before sourceDeviceId is replaced, so only the other devices'
    // nodes are reset.
    for (const std::string& id : knownDeviceIds)
        if (id != source) tree->resetDeviceNode(id);
    // The main window is disabled before this one shows; hideAndReturnToMain enables it again.
    SaveFamily::context().mainWindow.activate(false);
    showAndActivate();
    sourceDeviceId = source;
    items = std::move(newItems);
    itemsAreFolders = folders;
    tree->selectRoot();
    // A destination kept from an earlier opening counts only while its
    // device can still take the items.
    if (!destinationDeviceId.empty() && !SaveFamily::context().engine.isDeviceConnected(destinationDeviceId))
        clearDestination();
}

void SaveWindow::addDevice(const Json::Value& device)
{
    const std::string id = DeviceIdOf(device);
    if (id.empty()) return;
    // A repeated id is listed once, but the tree still receives every call.
    if (std::find(knownDeviceIds.begin(), knownDeviceIds.end(), id) == knownDeviceIds.end())
        knownDeviceIds.push_back(id);
    tree->addDevice(device);
}

void SaveWindow::removeDevice(const std::string& deviceId)
{
    // Erase-remove drops every copy of the id.
    knownDeviceIds.erase(std::remove(knownDeviceIds.begin(), knownDeviceIds.end(), deviceId), knownDeviceIds.end());
    tree->removeDevice(deviceId);
    // A destination on a device that left the account is no destination:
    // 确定 waits for another choice.
    if (!deviceId.empty() && destinationDeviceId == deviceId) clearDestination();
}

void SaveWindow::clearDestination()
{
    destinationDeviceId.clear();
    destinationId.clear();
    okButton->enable(false);
}

void SaveWindow::addLabelNode(TreeNodeData data) { tree->addLabelNode(std::move(data)); }

void SaveWindow::addPathNode(TreeNodeData data) { tree->addPathNode(std::move(data)); }

void SaveWindow::setDestination(const std::string& deviceId, const std::wstring& id, const std::wstring&,
                                const Json::Value&)
{
    destinationDeviceId = deviceId;
    destinationId = id;
}

void SaveWindow::hideAndReturnToMain()
{
    SaveFamily::context().mainWindow.activate(true);
    ::ShowWindow(GetHWND(), SW_HIDE);
}

void SaveWindow::onOkClick()
{
    // No destination (none chosen yet, or its device left): nothing to do.
    if (destinationDeviceId.empty() || destinationId.empty()) return;
    // Example: 3 files from a PC-hosted device to hardware label "12" give TransferBetweenDevices
    // with transfer_mode TO_LABEL and to_id 12.
    SavePlan plan = planSave(sourceDeviceId, items, itemsAreFolders, destinationDeviceId, destinationId);
    ProcessHelper& ph = SaveFamily::context().engine;
    // Only the kinds that post need the destination online; refusals and Nothing go on without the
    // check.
    const bool sends = plan.kind == SavePlan::CopyInsideDevice || plan.kind == SavePlan::TransferBetweenDevices;
    if (sends && !ph.isDeviceConnected(destinationDeviceId)) {
        // Checked again at the last moment: the device may have gone since
        // it was chosen. The window stays open for another choice.
        toast(ph.getDeviceDisplayName(destinationDeviceId) + L" 设备未连接", true);
        clearDestination();
        return;
    }
    // Hidden for every kind, Nothing included, so an unfilled plan closes the window without any
    // message.
    hideAndReturnToMain();
    // 操作成功 is told by the worker once the device carried the work out;
    // a refusal is told in the device's own terms instead.
    switch (plan.kind) {
    case SavePlan::TooManyItems:
        toast(L"单次最多只能操作100个文件/目录", true);
        break;
    case SavePlan::HardwareToHardware:
        messageBox(L"暂不支持在硬件Nas之间进行文件互拷", L"温馨提示");
        break;
    case SavePlan::CopyInsideDevice: {
        // One queue per source device, named from its id and registered before the job takes its
        // id.
        const int queue =
            ph.registerTaskQueue(sourceDeviceId + "_nas_file_or_label_operation", TASK_NAS_FILE_OR_LABEL_OPERATION);
        plan.copy.queue_id = queue;
        plan.copy.done_toast = L"操作成功";
        ph.postFifo(kNasFileOrLabelOperation, queue, new NasOperationJob(std::move(plan.copy)));
        break;
    }
    case SavePlan::TransferBetweenDevices:
        plan.transfer.done_toast = L"操作成功";
        // First in first out, as the paste's: a save made while another
        // still waits for the engine is sent too.
        ph.postFifo(kTransferToDevice, new DeviceTransferJob(std::move(plan.transfer)));
        break;
    case SavePlan::Nothing:
        break;
    }
}

void SaveWindow::cancel() { hideAndReturnToMain(); }

bool SaveWindow::OnCloseQuery()
{
    cancel();
    // Closing the frame hides it, as 取消 does.
    return true;
}
