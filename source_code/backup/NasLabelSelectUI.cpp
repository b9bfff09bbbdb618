/*
 * Runs the destination picker: a page of device cards, then one device's labels or folders as a
 * tree that is filled level by level through requests posted to the engine. showDevices lists the
 * connected bound devices; choosing a card calls showTree, which stores the device in the backup
 * window, clears the tree and asks for the first level. Answers come back through
 * onTreeNodesLoaded and onTreeNodesFailed. Both drop anything not meant for the tree on show,
 * matched by treeShown and the backup window's destination device. Rows are keyed by node id in
 * nodes, and waitingNodes holds unanswered requests that nodeAnswered posts again.
 */
#include "engine/FileServiceRoutes.h"
#include "backup/NasLabelSelectUI.h"

#include "ui/base/HideOnClose.h"
#include "backup/BackupUi.h"
#include "backup/BackupWindow.h"
#include "engine/DeviceConnection.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "backup/BackupFamily.h"
#include "ui/common/HomeDeviceItem.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/ItemJson.h"
#include "ui/common/StrongHintUI.h"
#include "ui/common/WindowTitleBar.h"

#include <algorithm>
#include <vector>

// Replaced by getDpiScaleIndex in the constructor before any size is read.
int NasLabelSelectUI::dpiIndex = 1;

using backupui::setCellVisible;

namespace {

// Text colour of the failure line below the tree, passed to styleLabel.
constexpr DWORD kFailureText = 0xFFF04B3D;

// Pixel sizes for one DPI step: the window frame, the title bar, the device card tiles, the button
// row and its buttons, and the failure line height.
struct PickerSizes {
    int width, height, title, iconWidth, iconHeight, close, tileWidth, tileHeight, buttonRow, buttonHeight,
        newFolderWidth, buttonWidth, failureLine;
};
// Nine DPI steps, each row larger than the one before; dpiIndex picks the row through dpiValueAt.
constexpr PickerSizes kPickerSizes[9] = {
    {420, 510, 60, 26, 19, 40, 300, 84, 60, 34, 102, 90, 30},
    {525, 638, 70, 30, 23, 50, 375, 105, 75, 43, 128, 113, 37},
    {630, 765, 80, 34, 27, 60, 450, 126, 90, 51, 153, 135, 45},
    {730, 865, 90, 38, 31, 70, 520, 146, 105, 59, 175, 155, 52},
    {830, 965, 100, 42, 35, 80, 590, 166, 120, 67, 200, 175, 60},
    {930, 1065, 110, 46, 39, 90, 660, 186, 135, 76, 225, 195, 67},
    {1030, 1165, 120, 50, 43, 100, 730, 206, 150, 84, 250, 215, 75},
    {1130, 1265, 130, 54, 47, 110, 800, 226, 165, 92, 275, 235, 82},
    {1230, 1365, 140, 58, 51, 120, 900, 246, 180, 100, 290, 255, 90},
};

// Uses the current dpiIndex, so it must be read after the constructor has stored this screen's
// step.
const PickerSizes& pickerSizes() { return dpiValueAt(kPickerSizes, NasLabelSelectUI::dpiIndex); }

// Text a PC-hosted device sends: backslash-u escapes in ASCII text decoded,
// UTF-8 read as it is.
std::wstring deviceText(const Json::Value& v)
{
    // A value that is not a string decodes as empty text, and readNode then drops that element.
    return DecodeDeviceText(v.isString() ? v.asString() : std::string());
}

// PC-hosted devices use an empty id for their first level, label devices use "0". The same value
// both requests the first level and recognises its answer or failure.
std::wstring rootId(const std::string& device) { return IsPcHostedDevice(device) ? std::wstring() : L"0"; }

// Name and node id of one listed label or folder; false for an element
// that names neither.
bool readNode(bool pc, const Json::Value& element, std::wstring& name, std::wstring& id)
{
    if (!element.isObject() || !element["name"].isString()) return false;
    if (pc) {
        name = deviceText(element["name"]);
        // For PC-hosted devices the id is the folder path after reduceBackslashes, and OnItemClick
        // shows that id as the destination text.
        id = StrongHintUI::reduceBackslashes(deviceText(element["path"]));
    } else {
        const Json::Value& label = element["label_id"];
        // The label id may come as a number or a string; ItemInt64 reads it and the result is kept
        // as decimal text, so a label_id of 42 becomes "42".
        if (!label.isIntegral() && !label.isString()) return false;
        name = Utf8ToWide(element["name"].asString());
        id = std::to_wstring(ItemInt64(element, "label_id"));
    }
    // No id, or the root's own id (also what an unreadable label id gives):
    // such a row would take the place of the root in the node map.
    return !id.empty() && id != L"0";
}

void postChildren(const std::string& device, const std::wstring& nodeId)
{
    // The answer is expected back in onTreeNodesLoaded or onTreeNodesFailed with the same device
    // and node id.
    BackupFamily::context().engine.post(kListPickerChildren, new DeviceText{device, nodeId}, LINK_GROUP_NONE);
}

}  // namespace

NasLabelTreeUI::~NasLabelTreeUI() = default;

void NasLabelTreeUI::OnItemClick(CommonTreeItem* item)
{
    NasLabelSelectUI* picker = NasLabelSelectUI::getInstance();
    std::wstring id;
    // Rows missing from nodes are ignored, for example rows left over after clearTree.
    if (!picker->nodes.findKey(item, id)) return;
    picker->setOkEnabled(true);
    BackupWindow* backup = BackupWindow::getInstance();
    backup->destinationId = id;
    // Hardware devices show the joined label names, such as "A\B"; PC-hosted devices show the
    // folder path that serves as the id.
    backup->setDestinationText(IsPcHostedDevice(backup->getDestinationDevice()) ? id : getNodePath(item));
}

void NasLabelTreeUI::OnItemExpand(CommonTreeItem* item)
{
    NasLabelSelectUI* picker = NasLabelSelectUI::getInstance();
    std::wstring id;
    if (!picker->nodes.findKey(item, id)) return;
    // A node whose children are shown already keeps them; one still
    // without children asks (again: an earlier request may have been
    // replaced by a newer one on the queue).
    if (hasChildren(item)) return;
    // Clears an earlier failure line before asking again.
    picker->setFailureText(std::wstring());
    picker->requestChildren(id);
}

std::wstring NasLabelTreeUI::getNodePath(CommonTreeItem* item)
{
    std::vector<std::wstring> names;
    // Walks up through each row's parent link until a row has no entry or no parent. Names are
    // gathered leaf first, so for C under B under A this gives ["C","B","A"], and the reversed
    // join is "A\B\C".
    for (CommonTreeItem* at = item; at;) {
        std::wstring name;
        at->getText(name);
        names.push_back(name);
        auto it = items.find(at);
        at = it == items.end() ? nullptr : it->second.parent;
    }
    std::wstring path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += L"\\";
        path += *it;
    }
    return path;
}

void NasLabelTreeUI::clearRows()
{
    // Roots are gathered first so that items is not changed while it is being iterated.
    std::vector<CommonTreeItem*> roots;
    for (const auto& [row, node] : items)
        if (!node.parent) roots.push_back(row);
    for (CommonTreeItem* row : roots) removeItem(row);
}

NasLabelSelectUI::NasLabelSelectUI()
{
    dpiIndex = getDpiScaleIndex();
    const PickerSizes& s = pickerSizes();
    auto* layout = createFixedFrame(L"自动备份到", s.width, s.height);
    // When the frame cannot be created no controls are built, and every control pointer stays
    // null.
    if (!layout) return;
    buildTitleBar(layout);
    // A separator row with a grey background between the title bar and the content.
    addCenteredInRow<CContainerUI>(layout, 0, 1)->SetBkColor(0xFFE6E6E6);
    buildContent(layout);
    buildButtonRow(layout);
}

NasLabelSelectUI::~NasLabelSelectUI() = default;

// Hides the window instead of destroying it, so the single instance and its state survive.
bool NasLabelSelectUI::OnCloseQuery() { return hideWindowOnClose(*this); }

void NasLabelSelectUI::buildTitleBar(CContainerUI* layout)
{
    const PickerSizes& s = pickerSizes();
    TitleBarLook look;
    look.insetLeft = 20;
    look.insetRight = 0;
    look.fitTitle = false;
    look.minimizeButton = false;
    // The title bar's close action is onOkClicked: it hides the picker and leaves the chosen
    // destination in place, unlike 取消.
    const TitleBar bar = buildWindowTitleBar(this, layout, {s.title, s.iconWidth, s.iconHeight, s.close},
                                             L"png/backup_4.png", L"自动备份到：", &NasLabelSelectUI::onOkClicked, look);
    titleRow = bar.row;
    titleLabel = bar.title;
}

void NasLabelSelectUI::buildContent(CContainerUI* layout)
{
    auto* area = new CContainerUI();
    layout->Add(area);
    deviceList = new CommonListUI();
    // Cards open a device through their onOpen callback, not through list selection.
    deviceList->selectionEnabled = false;
    deviceList->setItemSize(pickerSizes().tileWidth, pickerSizes().tileHeight);
    deviceList->SetVisible(false);
    area->Add(deviceList);
    tree = new NasLabelTreeUI();
    tree->SetVisible(false);
    area->Add(tree);
    waitingPanel = new CommonWaitingUI();
    area->Add(waitingPanel);
    retryPanel = new CommonRetryUI();
    retryPanel->label->SetText(L"设备没有应答，加载失败");
    // Routes the retry button to the static handler, which looks up the single instance itself.
    retryPanel->retryButton->onClick = [](CommonMainButton*) { NasLabelSelectUI::onRetryClicked(nullptr); };
    retryPanel->SetVisible(false);
    nonCaptionControls.insert(retryPanel->retryButton);
    area->Add(retryPanel);
    failureLabel = new CLabelUI();
    styleLabel(failureLabel, 2, kFailureText, "center");
    failureLabel->SetFixedHeight(pickerSizes().failureLine);
    failureLabel->SetAttribute(L"endellipsis", L"true");
    failureLabel->SetVisible(false);
    layout->Add(failureLabel);
}

void NasLabelSelectUI::buildButtonRow(CContainerUI* layout)
{
    const PickerSizes& s = pickerSizes();
    auto* row = appendRow(layout, {.height = s.buttonRow,
        .inset = MakeRect(20, 0, 20, 0), .padding = 10, .background = 0xFFF3F3F3});
    auto second = [&](const wchar_t* text, int width, void (*click)(void*)) {
        return backupui::addSecondButton(*this, row, text, width, s.buttonHeight, click);
    };
    newFolderButton = second(L"新建目录", s.newFolderWidth, nullptr);
    setCellVisible(newFolderButton, false);
    row->Add(newSpacer());
    okButton = addCenteredInColumn<CommonMainButton>(row, s.buttonWidth, s.buttonHeight);
    okButton->label->SetFont(2);
    okButton->label->SetText(L"确定");
    okButton->onClick = [](CommonMainButton*) { NasLabelSelectUI::onOkClicked(nullptr); };
    nonCaptionControls.insert(okButton);
    // 确定 starts disabled and hidden; showTree shows it and a node click enables it.
    setOkEnabled(false);
    setCellVisible(okButton, false);
    cancelButton = second(L"取消", s.buttonWidth, &NasLabelSelectUI::onCancelClicked);
    backButton = second(L"上一步", s.buttonWidth, &NasLabelSelectUI::onBackClicked);
    setCellVisible(backButton, false);
}

void NasLabelSelectUI::setOkEnabled(bool enabled)
{
    backupui::setButtonEnabled(okButton, enabled);
}

void NasLabelSelectUI::clearTree()
{
    // After this, late answers for old nodes find no parent row and nodeAnswered ignores them.
    waitingNodes.clear();
    nodes.clear();
    tree->clearRows();
}

void NasLabelSelectUI::showDevices()
{
    // Set first so that answers arriving from now on are dropped.
    treeShown = false;
    clearTree();
    showTreePage(nullptr);
    setFailureText(std::wstring());
    deviceList->SetVisible(true);
    deviceList->clear();
    tree->SetVisible(false);
    setCellVisible(cancelButton, true);
    setCellVisible(newFolderButton, false);
    setCellVisible(okButton, false);
    setCellVisible(backButton, false);
    ProcessHelper& ph = BackupFamily::context().engine;
    const Json::Value list = ph.getFriendList();
    if (list.isArray()) {
        for (const Json::Value& entry : list) {
            const std::string device = DeviceIdOf(entry);
            // Skips entries without a device id or whose account type is not a device.
            if (device.empty() || ItemInt64(entry, "accountType") != ACCOUNT_TYPE_DEVICE) continue;
            Json::Value info;
            // Only connected devices whose info can be read get a card; that info supplies the
            // used and total space shown.
            if (!ph.isDeviceConnected(device) || !ph.getDeviceInfoJson(device, info)) continue;
            auto* item = new CommonListItem();
            deviceList->addItem(item);
            auto* card = new HomeDeviceItem(BackupFamily::context().deviceCards);
            item->content->Add(card);
            item->SetTag(reinterpret_cast<UINT_PTR>(card));
            card->buildCard();
            card->setDevice(entry);
            card->onOpen = &NasLabelSelectUI::onDeviceChosen;
            card->setStorageUsage(backupui::storageBytes(info, "used_space"), backupui::storageBytes(info, "all_space"));
            card->setOnline();
        }
    }
    showAndActivate();
}

void NasLabelSelectUI::showTree(const std::string& device, bool fromBackupWindow)
{
    BackupWindow* backup = BackupWindow::getInstance();
    // A node chosen on another device does not stay beside this device.
    if (backup->destinationDevice != device) {
        backup->destinationId.clear();
        backup->setDestinationText(std::wstring());
    }
    // Must be set before requestChildren, since postChildren reads the device from the backup
    // window.
    backup->destinationDevice = device;
    treeShown = true;
    clearTree();
    // Posted after clearTree, which empties waitingNodes; posting first would drop the root from
    // the waiting list.
    requestChildren(rootId(device));
    setFailureText(std::wstring());
    showTreePage(waitingPanel);
    deviceList->SetVisible(false);
    setOkEnabled(false);
    // Opened from the backup window the picker offers 取消; opened from a device card it offers 上一步
    // back to the cards.
    setCellVisible(cancelButton, fromBackupWindow);
    setCellVisible(okButton, true);
    setCellVisible(backButton, !fromBackupWindow);
    showAndActivate();
}

void NasLabelSelectUI::onDeviceChosen(const std::string& device) { getInstance()->showTree(device, false); }

std::set<std::wstring> NasLabelSelectUI::idsBelow(CommonTreeItem* parent) const
{
    std::set<std::wstring> ids;
    auto add = [&](CommonTreeItem* row) {
        std::wstring id;
        if (nodes.findKey(row, id)) ids.insert(id);
    };
    if (parent) {
        auto it = tree->items.find(parent);
        if (it != tree->items.end())
            for (CommonTreeItem* child : it->second.children) add(child);
    } else {
        for (const auto& [row, node] : tree->items)
            if (!node.parent) add(row);
    }
    return ids;
}

void NasLabelSelectUI::onTreeNodesLoaded(const std::string& faccId, const std::wstring& nodeId,
                                         const Json::Value& reply)
{
    // An answer computed for a device the user has left, or arriving while
    // the device list is on show, belongs to no tree on screen.
    if (!treeShown || faccId != BackupWindow::getInstance()->getDestinationDevice()) return;
    const bool pc = IsPcHostedDevice(faccId);
    CommonTreeItem* parent = nullptr;
    // The first level replaces the waiting panel with the tree. Any other node must still be in
    // nodes, or the answer is dropped.
    if (nodeId == rootId(faccId)) {
        showTreePage(tree);
    } else {
        std::wstring key = nodeId;
        if (!nodes.findValue(key, parent)) return;
    }
    // A node asked twice gets its children once.
    std::set<std::wstring> shown = idsBelow(parent);
    if (reply.isArray()) {
        for (Json::ArrayIndex i = 0; i < reply.size(); ++i) {
            std::wstring name, id;
            if (!readNode(pc, reply[i], name, id) || !shown.insert(id).second) continue;
            auto* item = new CommonTreeItem();
            if (parent)
                tree->addChild(parent, item, false);
            else
                tree->addRoot(item);
            item->showEntry(name, L"png/folder_3.png");
            nodes.insert(id, item);
        }
    }
    if (parent) parent->onChildrenLoaded();
    // Called after the rows exist, so the re-posted requests still have parent rows to attach to.
    nodeAnswered(nodeId);
}

void NasLabelSelectUI::onTreeNodesFailed(const std::string& faccId, const std::wstring& nodeId)
{
    // Checked as an answer with children is: the tree on show, its device.
    if (!treeShown || faccId != BackupWindow::getInstance()->getDestinationDevice()) return;
    // Runs before any early return, so the remaining requests are posted again even when the node
    // is no longer known.
    nodeAnswered(nodeId);
    if (nodeId == rootId(faccId)) {
        // The first level: the retry panel while nothing was listed yet; a
        // later page that failed keeps the rows already shown.
        if (waitingPanel->IsVisible()) showTreePage(retryPanel);
        else setFailureText(L"设备没有应答，部分目录未能加载");
        return;
    }
    std::wstring key = nodeId;
    CommonTreeItem* node = nullptr;
    if (!nodes.findValue(key, node)) return;
    std::wstring name;
    node->getText(name);
    // A node still waiting closes again (its spinner gives way to the
    // expander), so expanding it asks once more.
    if (node->isExpanded() && !tree->hasChildren(node)) node->setExpanded(false);
    setFailureText(L"“" + name + L"”加载失败，请重新展开重试");
}

void NasLabelSelectUI::onRetryClicked(void*)
{
    NasLabelSelectUI* picker = getInstance();
    const std::string device = BackupWindow::getInstance()->getDestinationDevice();
    // Does nothing while the device list is on show or when no device is set.
    if (!picker->treeShown || device.empty()) return;
    picker->clearTree();
    picker->setFailureText(std::wstring());
    picker->showTreePage(picker->waitingPanel);
    picker->requestChildren(rootId(device));
}

void NasLabelSelectUI::requestChildren(const std::wstring& nodeId)
{
    // Moves the id to the back without duplicating it: waiting [A,B] plus a request for A gives
    // [B,A].
    std::erase(waitingNodes, nodeId);
    waitingNodes.push_back(nodeId);
    postChildren(BackupWindow::getInstance()->getDestinationDevice(), nodeId);
}

void NasLabelSelectUI::nodeAnswered(const std::wstring& nodeId)
{
    // An answer for a node that is not waiting, such as a repeat or one that arrives after
    // clearTree, triggers no further posts.
    if (std::find(waitingNodes.begin(), waitingNodes.end(), nodeId) == waitingNodes.end()) return;
    std::erase(waitingNodes, nodeId);
    const std::string device = BackupWindow::getInstance()->getDestinationDevice();
    // Posted oldest first, so the most recent request is posted last.
    for (const std::wstring& other : waitingNodes) postChildren(device, other);
}

void NasLabelSelectUI::showTreePage(CControlUI* page)
{
    // Exactly one of the three pages shows; passing null hides all of them, as the device page
    // does.
    waitingPanel->SetVisible(page == waitingPanel);
    retryPanel->SetVisible(page == retryPanel);
    tree->SetVisible(page == tree);
}

void NasLabelSelectUI::setFailureText(const std::wstring& text)
{
    failureLabel->SetText(text.c_str());
    failureLabel->SetToolTip(text.c_str());
    // Text and tooltip are the same, since the label cuts long text with an ellipsis.
    failureLabel->SetVisible(!text.empty());
}

// Only hides the picker; node clicks have already written the destination into the backup window.
void NasLabelSelectUI::onOkClicked(void*) { ::ShowWindow(getInstance()->GetHWND(), SW_HIDE); }

void NasLabelSelectUI::onCancelClicked(void*)
{
    // Clears only the destination text; destinationId and destinationDevice keep their values.
    BackupWindow::getInstance()->setDestinationText(std::wstring());
    ::ShowWindow(getInstance()->GetHWND(), SW_HIDE);
}

// Rebuilding the device page also clears the tree and sets treeShown to false.
void NasLabelSelectUI::onBackClicked(void*) { getInstance()->showDevices(); }
