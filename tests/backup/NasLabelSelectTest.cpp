// The destination picker against the simulated devices: the list of the
// connected devices, the label tree of a hardware device and the folder
// tree of a PC-hosted one level by level (more than one page of children
// too), a clicked node written into the backup settings window, 取消 and
// 确定, going back and choosing another device, and pages that do not
// belong to the tree on show.
#include "BackupTestSupport.h"
#include "support/ShownPictures.h"

#include "backup/NasLabelSelectUI.h"
#include "engine/FileServiceRecords.h"
#include "ui/common/HomeDeviceItem.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonWaitingUI.h"

using namespace backuptest;
using tasktest::text;

namespace {

class NasLabelSelectTest : public BackupFixture {
protected:
    // The picker is hidden before the base TearDown, which hides only the tasks window and the
    // settings window.
    void TearDown() override
    {
        if (NasLabelSelectUI* p = NasLabelSelectUI::existingInstance()) ::ShowWindow(p->GetHWND(), SW_HIDE);
        BackupFixture::TearDown();
    }
    static NasLabelSelectUI* picker() { return NasLabelSelectUI::getInstance(); }
    static BackupWindow* form() { return BackupWindow::getInstance(); }
    static std::wstring nameOf(CommonTreeItem* item)
    {
        std::wstring name;
        item->getText(name);
        return name;
    }
    // The rows right below parent (the roots for null), in their order.
    static std::vector<CommonTreeItem*> rowsBelow(CommonTreeItem* parent)
    {
        std::vector<CommonTreeItem*> out;
        for (int i = 0; i < picker()->tree->body->GetCount(); ++i) {
            auto* row = dynamic_cast<CommonTreeItem*>(picker()->tree->body->GetItemAt(i));
            if (row && picker()->tree->items[row].parent == parent) out.push_back(row);
        }
        return out;
    }
    // The first row under parent with that text, or nullptr, which the tests' ASSERT_NE turns into
    // a presence check.
    static CommonTreeItem* rowNamed(CommonTreeItem* parent, const std::wstring& name)
    {
        for (CommonTreeItem* row : rowsBelow(parent))
            if (nameOf(row) == name) return row;
        return nullptr;
    }
    // nodes maps node ids to rows; the id is found from the row, and a row without an id gives an
    // empty text.
    static std::wstring idOf(CommonTreeItem* item)
    {
        std::wstring id;
        picker()->nodes.findKey(item, id);
        return id;
    }
    // Waits for the next page of children handed to the picker.
    static bool waitPage(int before)
    {
        return shelltest::WaitFor([&] { return delivered(TASK_LIST_PICKER_CHILDREN) > before; });
    }
    // Opens the picker from the settings window with the device preset.
    static void openTreeOf(const std::string& device)
    {
        form()->open(false);
        form()->destinationDevice = device;
        const int before = delivered(TASK_LIST_PICKER_CHILDREN);
        BackupWindow::onChooseDestinationClicked(nullptr);
        ASSERT_TRUE(waitPage(before));
    }
    static void expand(CommonTreeItem* row)
    {
        // The count is taken before setExpanded, because expanding sends the request that the wait
        // is for.
        const int before = delivered(TASK_LIST_PICKER_CHILDREN);
        row->setExpanded(true);
        ASSERT_TRUE(waitPage(before));
    }
    // Hands a page to the picker as the engine would; the last field is 0 here, while the failure
    // cases pass 1 with an empty reply.
    static void deliverPage(const std::string& device, const std::wstring& node, const Json::Value& reply)
    {
        tasktest::deliver(TASK_LIST_PICKER_CHILDREN, new PickerChildrenResult{device, node, reply, 0});
    }
    static std::vector<std::string> listedDevices()
    {
        std::vector<std::string> out;
        // Each list item's tag holds its HomeDeviceItem, whose faccid is compared with the
        // fixture's device ids.
        for (CommonListItem* item : picker()->deviceList->itemOrder)
            out.push_back(reinterpret_cast<HomeDeviceItem*>(item->GetTag())->faccid());
        return out;
    }
};

TEST_F(NasLabelSelectTest, TheDeviceListShowsConnectedDevicesOnly)
{
    TxDevice& hw = device(false);
    TxDevice& pc = device(true);
    // away is announced to the device list under a name made unique by the process id, yet it must
    // not be listed, because the list holds connected devices only.
    simtest::ExtraDevice away = simtest::makeDevice(false, "away" + std::to_string(getpid()));
    simtest::announce(away);
    ASSERT_TRUE(simtest::refreshDeviceList());

    form()->open(false);
    BackupWindow::onChooseDestinationClicked(nullptr);
    EXPECT_TRUE(visible(picker()));
    const std::vector<std::string> listed = listedDevices();
    EXPECT_NE(std::find(listed.begin(), listed.end(), hw.id()), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), pc.id()), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), away.id), listed.end());
    for (const std::string& id : listed) EXPECT_TRUE(ph().isDeviceConnected(id)) << id;
    EXPECT_TRUE(picker()->deviceList->IsVisible());
    // While the device list shows, 取消 is the only button whose cell is shown.
    EXPECT_TRUE(cellShown(picker()->cancelButton));
    EXPECT_FALSE(cellShown(picker()->okButton));
    EXPECT_FALSE(cellShown(picker()->backButton));
    EXPECT_FALSE(cellShown(picker()->newFolderButton));
    EXPECT_TRUE(SaveWindowImage(picker()->GetHWND(), shotPath("picker_devices")));
    qmtest::expectPicturesShown(picker()->GetPaintManager(), shotPath("picker_devices"));
    // away is kept alive as TearDown keeps the fixture's own devices.
    simtest::keepAlive(away);
}

TEST_F(NasLabelSelectTest, AHardwareLabelClickedWritesItsIdAndPathIntoTheForm)
{
    TxDevice& hw = device(false);
    // One root label with two children, so the first level shows 备份 and its expansion shows two
    // rows.
    const long long backup = hw.tree->addLabel(0, "备份");
    const long long photos = hw.tree->addLabel(backup, "照片");
    hw.tree->addLabel(backup, "文档");
    openTreeOf(hw.id());
    EXPECT_TRUE(picker()->tree->IsVisible());
    EXPECT_FALSE(picker()->waitingPanel->IsVisible());
    EXPECT_TRUE(cellShown(picker()->cancelButton) && cellShown(picker()->okButton));
    EXPECT_FALSE(cellShown(picker()->backButton));
    // 确定 stays disabled until a node is clicked.
    EXPECT_TRUE(picker()->okButton->disabled);
    CommonTreeItem* root = rowNamed(nullptr, L"备份");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(idOf(root), std::to_wstring(backup));

    expand(root);
    ASSERT_EQ(rowsBelow(root).size(), 2u);
    CommonTreeItem* child = rowNamed(root, L"照片");
    ASSERT_NE(child, nullptr);
    // A folder text is set so that the click below fills the second text and 立即备份 becomes enabled.
    form()->localFolderEdit->setText(L"/home/u/p", L"left");
    picker()->tree->OnItemClick(child);
    EXPECT_FALSE(picker()->okButton->disabled);
    EXPECT_EQ(form()->destinationId, std::to_wstring(photos));
    // The shown text joins the label names from the root down with single backslashes.
    EXPECT_EQ(form()->destinationEdit->getText(), L"备份\\照片");
    EXPECT_FALSE(form()->backupNowButton->disabled);
    EXPECT_TRUE(SaveWindowImage(picker()->GetHWND(), shotPath("picker_labels")));
    qmtest::expectPicturesShown(picker()->GetPaintManager(), shotPath("picker_labels"));
    // Expanded again, and its page delivered again: the children are not
    // shown twice.
    root->setExpanded(false);
    // Expanding again asks for the page a second time.
    root->setExpanded(true);
    Json::Value again(Json::arrayValue);
    again.append(Json::Value(Json::objectValue));
    again[0]["name"] = "照片";
    again[0]["label_id"] = static_cast<Json::Int64>(photos);
    // This page repeats 照片 with the same label id; the row count staying at two shows that a known
    // node is not added twice.
    deliverPage(hw.id(), std::to_wstring(backup), again);
    EXPECT_EQ(rowsBelow(root).size(), 2u);

    // 取消 empties the text but keeps the device and the node.
    const int before = delivered(TASK_LIST_PICKER_CHILDREN);
    // Reopening the picker keeps the device and node, so it asks for the first level again.
    BackupWindow::onChooseDestinationClicked(nullptr);
    ASSERT_TRUE(waitPage(before));
    picker()->onCancelClicked(nullptr);
    EXPECT_FALSE(visible(picker()));
    EXPECT_EQ(form()->destinationEdit->getText(), L"");
    EXPECT_TRUE(form()->backupNowButton->disabled);
    EXPECT_EQ(form()->destinationDevice, hw.id());
    EXPECT_EQ(form()->destinationId, std::to_wstring(photos));
}

// Which page of the tree area shows: "waiting", "retry" or "tree".
std::string treePage(NasLabelSelectUI* p)
{
    // The names are concatenated, so two panels shown at once would give a text such as
    // "waitingtree" and fail every equality check: exactly one panel must show.
    std::string out;
    if (p->waitingPanel->IsVisible()) out += "waiting";
    if (p->retryPanel->IsVisible()) out += "retry";
    if (p->tree->IsVisible()) out += "tree";
    return out;
}

TEST_F(NasLabelSelectTest, WaitingFailuresAndRetriesOfTheFirstLevelAndOfANode)
{
    TxDevice& hw = device(false);
    const long long backup = hw.tree->addLabel(0, "备份");
    hw.tree->addLabel(backup, "照片");
    qmsim::SimDevice& sim = *hw.dev.device;
    // The simulated device's request name that the faults below are attached to.
    const char* const listing = "getParentOrSonLabels";
    // The long timeout allows for answers that the slow faults hold back.
    auto waitAnswer = [](int before) {
        return shelltest::WaitFor([&] { return delivered(TASK_LIST_PICKER_CHILDREN) > before; }, 90000);
    };

    // A device slow to answer: the waiting sign shows until the first level
    // arrives.
    sim.setFault(listing, {qmsim::FaultKind::Slow, 0, 4000, 1});
    // A Slow fault is set on the listing request before the picker is opened.
    form()->open(false);
    form()->destinationDevice = hw.id();
    int before = delivered(TASK_LIST_PICKER_CHILDREN);
    BackupWindow::onChooseDestinationClicked(nullptr);
    // Checked right after the click, before the slow answer can arrive.
    EXPECT_EQ(treePage(picker()), "waiting");
    EXPECT_FALSE(picker()->failureLabel->IsVisible());
    EXPECT_TRUE(SaveWindowImage(picker()->GetHWND(), shotPath("picker_waiting")));
    qmtest::expectPicturesShown(picker()->GetPaintManager(), shotPath("picker_waiting"));
    ASSERT_TRUE(waitAnswer(before));
    EXPECT_EQ(treePage(picker()), "tree");

    // A device that drops the connection: the retry panel says so; its
    // button asks again, with the waiting sign meanwhile.
    sim.setFault(listing, {qmsim::FaultKind::Drop, 0, 0, -1});
    // With a Drop fault the first level never comes, so the answer is a failure and the retry
    // panel replaces the waiting sign.
    before = delivered(TASK_LIST_PICKER_CHILDREN);
    BackupWindow::onChooseDestinationClicked(nullptr);
    ASSERT_TRUE(waitAnswer(before));
    EXPECT_EQ(treePage(picker()), "retry");
    EXPECT_EQ(text(picker()->retryPanel->label), L"设备没有应答，加载失败");
    // A failed first level leaves no root rows behind.
    EXPECT_TRUE(rowsBelow(nullptr).empty());
    EXPECT_TRUE(SaveWindowImage(picker()->GetHWND(), shotPath("picker_first_level_failed")));
    qmtest::expectPicturesShown(picker()->GetPaintManager(), shotPath("picker_first_level_failed"));
    sim.clearFaults();
    before = delivered(TASK_LIST_PICKER_CHILDREN);
    picker()->retryPanel->retryButton->OnClick();
    // The waiting sign shows at once after the retry click, before the device answers.
    EXPECT_EQ(treePage(picker()), "waiting");
    ASSERT_TRUE(waitAnswer(before));
    EXPECT_EQ(treePage(picker()), "tree");
    CommonTreeItem* root = rowNamed(nullptr, L"备份");
    ASSERT_NE(root, nullptr);

    // A node whose children do not come: it closes again and the line
    // below the tree names it; expanding it again lists its children.
    sim.setFault(listing, {qmsim::FaultKind::Drop, 0, 0, -1});
    // The Drop fault is set again, so this expansion fails while the first level stays listed.
    before = delivered(TASK_LIST_PICKER_CHILDREN);
    root->setExpanded(true);
    // The row shows its own spinner while its children are asked for, not the waiting panel.
    EXPECT_TRUE(root->showsSpinner());
    ASSERT_TRUE(waitAnswer(before));
    // A failed node is closed again and its spinner removed, so expanding it again sends a new
    // request.
    EXPECT_FALSE(root->isExpanded());
    EXPECT_FALSE(root->showsSpinner());
    EXPECT_TRUE(picker()->failureLabel->IsVisible());
    EXPECT_EQ(text(picker()->failureLabel), L"“备份”加载失败，请重新展开重试");
    EXPECT_TRUE(SaveWindowImage(picker()->GetHWND(), shotPath("picker_node_failed")));
    qmtest::expectPicturesShown(picker()->GetPaintManager(), shotPath("picker_node_failed"));
    sim.clearFaults();
    expand(root);
    EXPECT_NE(rowNamed(root, L"照片"), nullptr);
    EXPECT_FALSE(picker()->failureLabel->IsVisible());

    // Failures are checked as answers are: another device's, or a node the
    // tree does not hold, change nothing.
    for (const auto& [device, node] : {std::pair<std::string, std::wstring>{"vkh-elsewhere", L"0"},
                                       {hw.id(), L"987654"}}) {
        // Status 1 with an empty reply is a failure; one for another device and one for an unknown
        // node must leave the panel and the failure line as they were.
        tasktest::deliver(TASK_LIST_PICKER_CHILDREN, new PickerChildrenResult{device, node, Json::Value(), 1});
        EXPECT_EQ(treePage(picker()), "tree");
        EXPECT_FALSE(picker()->failureLabel->IsVisible());
    }
    // A failure of the first level once it is listed keeps the rows.
    tasktest::deliver(TASK_LIST_PICKER_CHILDREN, new PickerChildrenResult{hw.id(), L"0", Json::Value(), 1});
    // The failure is for the first level of the device on show, yet its listed rows stay and only
    // the failure line appears.
    EXPECT_EQ(treePage(picker()), "tree");
    EXPECT_NE(rowNamed(nullptr, L"备份"), nullptr);
    EXPECT_TRUE(picker()->failureLabel->IsVisible());
}

TEST_F(NasLabelSelectTest, NodesExpandedWhileTheDeviceIsSlowAllGetTheirChildren)
{
    TxDevice& hw = device(false);
    std::vector<long long> labels;
    // Four roots, each with one child named after it plus -子, so each expansion can be checked by
    // name.
    for (const char* name : {"甲", "乙", "丙", "丁"}) {
        labels.push_back(hw.tree->addLabel(0, name));
        hw.tree->addLabel(labels.back(), (std::string(name) + "-子").c_str());
    }
    openTreeOf(hw.id());
    // The first answer is slow: the other nodes are expanded meanwhile and
    // wait on a queue that keeps only the newest request.
    hw.dev.device->setFault("getParentOrSonLabels", {qmsim::FaultKind::Slow, 0, 1500, 1});
    // All four are expanded in a row while the first answer is held back; each shows its spinner
    // at once.
    for (const wchar_t* name : {L"甲", L"乙", L"丙", L"丁"}) {
        CommonTreeItem* row = rowNamed(nullptr, name);
        ASSERT_NE(row, nullptr);
        row->setExpanded(true);
        EXPECT_TRUE(row->showsSpinner());
    }
    for (const wchar_t* name : {L"甲", L"乙", L"丙", L"丁"}) {
        CommonTreeItem* row = rowNamed(nullptr, name);
        // Each node is given up to a minute, since the requests queued behind the slow one are
        // served only after it.
        EXPECT_TRUE(shelltest::WaitFor([&] { return rowNamed(row, std::wstring(name) + L"-子") != nullptr; }, 60000))
            << "no children under a node expanded while the device was slow";
        EXPECT_FALSE(row->showsSpinner());
    }
    // No node is left waiting once all four have their children.
    EXPECT_TRUE(picker()->waitingNodes.empty());
}

TEST_F(NasLabelSelectTest, APcFolderClickedIsBothIdAndTextWithSingleBackslashes)
{
    TxDevice& pc = device(true);
    // addPcFolder reports success; the nested folder makes D:\\Photos expandable.
    ASSERT_TRUE(pc.tree->addPcFolder("D:\\Photos"));
    ASSERT_TRUE(pc.tree->addPcFolder("D:\\Photos\\2024"));
    openTreeOf(pc.id());
    CommonTreeItem* root = nullptr;
    // The root is found by its id, the single-backslash D:\\, rather than by its shown name.
    for (CommonTreeItem* row : rowsBelow(nullptr))
        if (idOf(row) == L"D:\\") root = row;
    ASSERT_NE(root, nullptr) << "the root arrives as D:\\\\ and is shown as D:\\";
    expand(root);
    CommonTreeItem* photos = rowNamed(root, L"Photos");
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(idOf(photos), L"D:\\Photos");
    expand(photos);
    CommonTreeItem* year = rowNamed(photos, L"2024");
    ASSERT_NE(year, nullptr);
    // For a PC folder the clicked node's full path becomes both the destination id and the shown
    // text.
    picker()->tree->OnItemClick(year);
    EXPECT_EQ(form()->destinationId, L"D:\\Photos\\2024");
    EXPECT_EQ(form()->destinationEdit->getText(), L"D:\\Photos\\2024");

    // Pages as devices may send them: doubled and quadrupled backslashes
    // arrive single; elements that name no folder are left out.
    Json::Value page;
    // Of the seven elements only the first three name a folder; one without a path, one without a
    // name, a bare string and one whose name is an object are dropped, and the expectation fixes
    // both the order and the single-backslash ids.
    Json::Reader().parse(R"([
        {"name": "a", "path": "D:\\\\Photos\\\\2024\\\\a"},
        {"name": "b", "path": "D:\\\\\\\\Photos\\\\\\\\2024\\\\\\\\b"},
        {"name": "\\u7167\\u7247", "path": "D:\\Photos\\2024\\\\u7167\\u7247"},
        {"name": "no path"},
        {"path": "D:\\Photos\\2024\\nameless"},
        "text",
        {"name": {"x": 1}, "path": "D:\\Photos\\2024\\odd"}
    ])", page);
    deliverPage(pc.id(), L"D:\\Photos\\2024", page);
    std::vector<std::wstring> ids;
    for (CommonTreeItem* row : rowsBelow(year)) ids.push_back(idOf(row));
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"D:\\Photos\\2024\\a", L"D:\\Photos\\2024\\b",
                                              L"D:\\Photos\\2024\\照片"}));
    // The row shows only the last part of the path as its name.
    EXPECT_EQ(nameOf(rowNamed(year, L"照片")), L"照片");
}

TEST_F(NasLabelSelectTest, HardwareElementsWithoutAUsableLabelIdAreLeftOut)
{
    TxDevice& hw = device(false);
    openTreeOf(hw.id());
    // The roots already listed are counted so that exactly two additions can be checked.
    const std::size_t roots = rowsBelow(nullptr).size();
    Json::Value page;
    // Only -5 and the text 12 are kept: abc, an object, a value beyond the signed 64-bit range,
    // the root id 0, a missing id, a missing name and null are all left out.
    Json::Reader().parse(R"([
        {"name": "负数", "label_id": "-5"},
        {"name": "文字", "label_id": "12"},
        {"name": "坏的", "label_id": "abc"},
        {"name": "对象", "label_id": {"a": 1}},
        {"name": "太大", "label_id": 18446744073709551615},
        {"name": "根", "label_id": 0},
        {"name": "没有"},
        {"label_id": 77},
        null
    ])", page);
    deliverPage(hw.id(), L"0", page);
    std::vector<std::wstring> added;
    for (CommonTreeItem* row : rowsBelow(nullptr))
        if (nameOf(row) == L"负数" || nameOf(row) == L"文字") added.push_back(idOf(row));
    EXPECT_EQ(added, (std::vector<std::wstring>{L"-5", L"12"}));
    EXPECT_EQ(rowsBelow(nullptr).size(), roots + 2);
    // The root id still names no row: a page for it stays a root page.
    CommonTreeItem* row = nullptr;
    // Since an element with id 0 was dropped, no row has the root's id, and a later page for 0
    // still fills the first level.
    EXPECT_FALSE(picker()->nodes.findValue(std::wstring(L"0"), row));
}

TEST_F(NasLabelSelectTest, MoreThanOnePageOfChildrenIsShownWhole)
{
    TxDevice& hw = device(false);
    const long long parent = hw.tree->addLabel(0, "很多");
    // 130 children under one label; the wait below needs at least two deliveries, so they come in
    // at least two pages.
    for (int i = 0; i < 130; ++i) hw.tree->addLabel(parent, "子" + std::to_string(i));
    openTreeOf(hw.id());
    CommonTreeItem* root = rowNamed(nullptr, L"很多");
    ASSERT_NE(root, nullptr);
    const int before = delivered(TASK_LIST_PICKER_CHILDREN);
    root->setExpanded(true);
    ASSERT_TRUE(shelltest::WaitFor([&] { return delivered(TASK_LIST_PICKER_CHILDREN) >= before + 2; }));
    std::set<std::wstring> names;
    for (CommonTreeItem* row : rowsBelow(root)) names.insert(nameOf(row));
    // The set of names holds all 130, so no page was lost and none replaced another.
    EXPECT_EQ(names.size(), 130u);
    // The row stays expanded once more than one page has arrived.
    EXPECT_TRUE(root->isExpanded());
}

TEST_F(NasLabelSelectTest, GoingBackToAnotherDeviceLeavesNothingOfTheFirst)
{
    TxDevice& hw = device(false);
    TxDevice& pc = device(true);
    const long long label = hw.tree->addLabel(0, "备份");
    form()->open(false);
    form()->localFolderEdit->setText(L"/home/u/p", L"left");
    BackupWindow::onChooseDestinationClicked(nullptr);
    int before = delivered(TASK_LIST_PICKER_CHILDREN);
    // onDeviceChosen opens that device's tree from the list; the form takes the device at once.
    NasLabelSelectUI::onDeviceChosen(hw.id());
    ASSERT_TRUE(waitPage(before));
    EXPECT_EQ(form()->destinationDevice, hw.id());
    EXPECT_TRUE(cellShown(picker()->okButton) && cellShown(picker()->backButton));
    // On a device's tree reached from the list, 返回 replaces 取消 next to 确定.
    EXPECT_FALSE(cellShown(picker()->cancelButton));
    picker()->tree->OnItemClick(rowNamed(nullptr, L"备份"));
    EXPECT_EQ(form()->destinationId, std::to_wstring(label));

    NasLabelSelectUI::onBackClicked(nullptr);
    // Going back shows the list again and empties the map of node ids to rows.
    EXPECT_TRUE(picker()->deviceList->IsVisible());
    EXPECT_TRUE(picker()->nodes.forward.empty());
    // A page of the first device arriving while the list is on show.
    Json::Value late(Json::arrayValue);
    // A late root page of the first device, delivered while the list shows, must add no rows.
    late.append(Json::Value(Json::objectValue));
    late[0]["name"] = "迟到";
    late[0]["label_id"] = 99;
    deliverPage(hw.id(), L"0", late);
    EXPECT_TRUE(picker()->tree->items.empty());

    before = delivered(TASK_LIST_PICKER_CHILDREN);
    NasLabelSelectUI::onDeviceChosen(pc.id());
    // Choosing the second device clears the node and text of the first, so both 立即备份 and 确定 are
    // disabled until a new node is clicked.
    EXPECT_EQ(form()->destinationDevice, pc.id());
    EXPECT_EQ(form()->destinationId, L"");
    EXPECT_EQ(form()->destinationEdit->getText(), L"");
    EXPECT_TRUE(form()->backupNowButton->disabled);
    EXPECT_TRUE(picker()->okButton->disabled);
    ASSERT_TRUE(waitPage(before));
    // The root page of the device left behind is not shown beside this one.
    deliverPage(hw.id(), L"0", late);
    // The late page of the device left behind is ignored, while the second device's own roots
    // stay.
    EXPECT_EQ(rowNamed(nullptr, L"迟到"), nullptr);
    EXPECT_FALSE(rowsBelow(nullptr).empty());

    // 确定 and the title-bar close button only hide the picker.
    picker()->tree->OnItemClick(rowsBelow(nullptr).front());
    // The first root of the PC tree is clicked and its text remembered, so it can be compared
    // after 确定.
    const std::wstring chosen = form()->destinationEdit->getText();
    NasLabelSelectUI::onOkClicked(nullptr);
    // 确定 only hides the picker; the text chosen before stays in the form.
    EXPECT_FALSE(visible(picker()));
    EXPECT_EQ(form()->destinationEdit->getText(), chosen);
    EXPECT_FALSE(chosen.empty());
}

}  // namespace
