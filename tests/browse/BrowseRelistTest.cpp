// The place on screen after a change of the user's own there finished (a
// paste, a delete, an upload): it is listed again without 刷新 and without a
// waiting panel, keeping the selection of the items still there.
#include "BrowseTestSupport.h"

#include "browse/BrowseListItem.h"
#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "engine/TaskEngine.h"
#include "store/DBRecords.h"
#include "results/TaskIds.h"
#include "results/TaskRecords.h"
#include "navigator/NavigatorUI.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/PageUI.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace browsetest {
namespace {

// Fixture for the relisting cases, adding one helper that walks from a device's root into a named
// label below the shared space.
class BrowseRelistTest : public BrowseDeviceTest {
protected:
    // Opens the hardware device's root and then, through its shared space,
    // the label of that name, both panes listed.
    void openSharedLabel(const std::string& name)
    {
        openDevice(qmsim::kHardwareDeviceId);
        if (HasFatalFailure()) return;
        // The walk starts at the root view; after the first step both panes list the opened label,
        // and the next name is opened from the label pane.
        BrowseView* from = SingleBrowse::getInstance();
        std::vector<std::wstring> path;
        // The shared space is found by its id "2" among the root view's items, and its shown name
        // is what openByName needs. If no item has that id, the path holds only the label's name
        // and the first open fails at the root.
        for (const auto& [id, json] : from->items)
            if (id == L"2") path.push_back(Utf8ToWide(json["name"].asString()));
        path.push_back(Utf8ToWide(name));
        for (const std::wstring& step : path) {
            ASSERT_TRUE(openByName(from, step)) << WideToUtf8(step);
            // Both panes must settle before the next step, so that openByName finds its name among
            // the freshly listed items.
            ASSERT_TRUE(waitSettled(LabelBrowse::getInstance()));
            ASSERT_TRUE(waitSettled(FileBrowse::getInstance()));
            from = LabelBrowse::getInstance();
        }
    }
};

// A folder or label name of the test's own, new on every run: under
// --gtest_repeat a name of an earlier run would open what that run left.
std::string freshName(const char* stem)
{
    // The counter is static and only counts up, and the process id tells runs in different
    // processes apart. For example, pid 4242 yields "relist4242-1" and then "relist4242-2" within
    // one process.
    static int serial = 0;
    return stem + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

// True only when a shown tile has exactly this name. It compares against tileNames, so it tracks
// what is displayed rather than view->items.
bool listed(BrowseView* view, const wchar_t* name)
{
    const std::vector<std::wstring> names = tileNames(view);
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(BrowseRelistTest, ThePlaceShownIsListedAgainWhenTheUsersChangeThereFinishes)
{
    // One name serves both devices: on the hardware device it is a label below the shared space,
    // and on the PC-hosted device it is a folder on D:.
    const std::string name = freshName("relist");
    for (const char* deviceId : {qmsim::kHardwareDeviceId, qmsim::kPcDeviceId}) {
        const bool pc = IsPcHostedDevice(deviceId);
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        // k1, k2, k3.
        long long label = 0;
        const std::string folder = "D:\\" + name;
        for (const char* f : {"k1.txt", "k2.txt", "k3.txt"}) {
            if (pc) {
                ASSERT_TRUE(files().pc->addPcFile(folder + "\\" + f, qmsim::SimBytes(std::string("x"))));
            } else {
                if (!label) label = files().hw->addLabel(2, name);
                ASSERT_GT(files().hw->addFile(label, f, qmsim::SimBytes(std::string("x"))), 0);
            }
        }
        // The three files are on the device before it is opened, so the first listing already
        // holds all of them.
        openDevice(deviceId);
        if (HasFatalFailure()) return;
        BrowseView* from = SingleBrowse::getInstance();
        LabelBrowse* labels = LabelBrowse::getInstance();
        FileBrowse* view = FileBrowse::getInstance();
        std::vector<std::wstring> path;
        // The two devices reach the place differently: the PC-hosted one through its drive D:\,
        // the hardware one through the shared space with id "2".
        if (pc) {
            path = {L"D:\\"};
        } else {
            for (const auto& [id, json] : from->items)
                if (id == L"2") path.push_back(Utf8ToWide(json["name"].asString()));
        }
        path.push_back(Utf8ToWide(name));
        for (const std::wstring& step : path) {
            ASSERT_TRUE(openByName(from, step)) << WideToUtf8(step);
            ASSERT_TRUE(waitSettled(labels));
            ASSERT_TRUE(waitSettled(view));
            from = labels;
        }
        ASSERT_EQ(view->items.size(), 3u);
        const BrowseLocation here = NavigatorUI::getInstance()->getCurrentLocation();
        // The place as the finished jobs name it. On the PC-hosted device this is the folder path,
        // and on the hardware device it is the label id in wide form, so id "731" becomes L"731".
        const std::wstring place = pc ? here.path : Utf8ToWide(here.label_id);

        // k2 selected; then k4 arrives by a paste.
        const std::wstring k2 = idOfName(view, L"k2.txt");
        CommonListItem* tile = nullptr;
        // The tile itself is selected, so the check after the relist shows whether that selection
        // survived the rebuilt list.
        ASSERT_TRUE(view->tileIds.findValue(k2, tile));
        view->tileList->selectItems({tile});
        // k4 is put on the device directly. The view can learn of it only through the relist that
        // the finished paste starts.
        if (pc)
            ASSERT_TRUE(files().pc->addPcFile(folder + "\\k4.txt", qmsim::SimBytes(std::string("x"))));
        else
            ASSERT_GT(files().hw->addFile(label, "k4.txt", qmsim::SimBytes(std::string("x"))), 0);
        // A finished paste whose destination is the place shown, sent as a worker would send it.
        // Its source_parent is some other place, so only the destination matches the view.
        auto* paste = new NasOperationJob;
        paste->facc_id = deviceId;
        paste->destination = place;
        paste->source_parent = pc ? L"D:\\elsewhere" : L"1";
        paste->is_copy = 1;
        TaskPayload pasted(paste);
        shelltest::SendFromWorker(TASK_NAS_FILE_OR_LABEL_OPERATION, pasted);
        // Checked straight after the send, while any relist is under way: the view must keep its
        // content and not switch to the waiting panel.
        EXPECT_FALSE(view->waitingPanel->IsVisible()) << "the view went blank for the relist";
        ASSERT_TRUE(shelltest::WaitFor([&] { return listed(view, L"k4.txt"); }, 60000)) << "the pasted file is not shown";
        // Four files: k1, k2, k3 and the pasted k4.
        EXPECT_EQ(std::wstring(view->tilePager->countLabel->GetText()), L"4文件");
        std::set<CommonListItem*> selected;
        view->tileList->getSelectedItems(selected);
        ASSERT_EQ(selected.size(), 1u);
        // A tile's tag holds its BrowseListItem. After the relist exactly one item is selected,
        // and it is still k2.
        EXPECT_EQ(reinterpret_cast<BrowseListItem*>((*selected.begin())->GetTag())->getName(), L"k2.txt");

        // A delete of k1: its row goes at once, and the count follows.
        const std::wstring k1 = idOfName(view, L"k1.txt");
        // k1 leaves the device first; the job result below only tells the view about it.
        if (pc)
            ASSERT_TRUE(files().pc->removePc(folder + "\\k1.txt"));
        else
            ASSERT_TRUE(files().hw->removeFile(std::stoll(WideToUtf8(k1))));
        // A finished delete of k1 from the place shown, keyed by the same place identity as the
        // paste.
        auto* removal = new RemoveFileJob;
        removal->facc_id = deviceId;
        removal->parent = place;
        removal->file_ids = {k1};
        TaskPayload removed(removal);
        shelltest::SendFromWorker(TASK_REMOVE_FILE, removed);
        // Checked without waiting, because the row is to go as soon as the result is handled. The
        // count is then awaited, since it follows from the relist.
        EXPECT_FALSE(listed(view, L"k1.txt"));
        EXPECT_TRUE(shelltest::WaitFor(
            [&] { return std::wstring(view->tilePager->countLabel->GetText()) == L"3文件"; }, 60000))
            << WideToUtf8(view->tilePager->countLabel->GetText());

        // An upload into the place finishes.
        if (pc)
            ASSERT_TRUE(files().pc->addPcFile(folder + "\\k5.txt", qmsim::SimBytes(std::string("x"))));
        else
            ASSERT_GT(files().hw->addFile(label, "k5.txt", qmsim::SimBytes(std::string("x"))), 0);
        // A finished upload update names its place in parentLabelId as UTF-8. On the PC-hosted
        // device that is the folder path and on the hardware device the label id.
        auto* update = new FileTaskUpdate;
        update->kind = TASK_LIST_KIND_UPLOAD;
        update->deviceId = deviceId;
        update->status = TRANSFER_STATUS_FINISHED;
        update->parentLabelId = WideToUtf8(place);
        TaskPayload finished(update);
        shelltest::SendFromWorker(TASK_UPDATE_FILE_TASK, finished);
        EXPECT_TRUE(shelltest::WaitFor([&] { return listed(view, L"k5.txt"); }, 60000)) << "the upload is not shown";

    }
}

// A copy from another device, and copies or moves the device refused (part
// of them may have gone before): the place shown is listed again all the
// same.
TEST_F(BrowseRelistTest, CopiesFromAnotherDeviceAndRefusedPastesListThePlaceShownAgain)
{
    const std::string name = freshName("ended");
    qmsim::SimFileTree& hw = *files().hw;
    // The hardware label that is shown holds k1 before it is opened.
    const long long label = hw.addLabel(2, name);
    ASSERT_GT(hw.addFile(label, "k1.txt", qmsim::SimBytes(std::string("x"))), 0);
    openSharedLabel(name);
    if (HasFatalFailure()) return;
    FileBrowse* view = FileBrowse::getInstance();
    ASSERT_EQ(view->items.size(), 1u);
    ProcessHelper& ph = ProcessHelper::getInstance();
    // The simulated PC-hosted device, used below to inject a fault into its transfer call.
    qmsim::SimDevice& pcDevice = simtest::world().pc;

    const std::string folder = "D:\\" + name;
    // Puts a file at folder\file on the PC-hosted device and posts a transfer of that one item
    // into the shown hardware label. The size 11 is the length of "from the PC".
    auto fromPc = [&](const char* file) {
        const std::string path = folder + "\\" + file;
        EXPECT_TRUE(files().pc->addPcFile(path, qmsim::SimBytes(std::string("from the PC"))));
        auto job = new DeviceTransferJob;
        job->source_facc_id = qmsim::kPcDeviceId;
        job->destination_facc_id = qmsim::kHardwareDeviceId;
        job->transfer_mode = TRANSFER_MODE_TO_LABEL;
        job->to_id = label;
        Json::Value item(Json::objectValue);
        item["name"] = file;
        item["path"] = path;
        item["type"] = 1;
        item["is_dir"] = 0;
        item["size"] = 11;
        job->items.append(item);
        ph.postTask(TASK_TRANSFER_TO_DEVICE, job);
    };
    fromPc("t.txt");
    EXPECT_TRUE(shelltest::WaitFor([&] { return listed(view, L"t.txt"); }, 60000)) << "the copied file is not shown";

    // Refused by the PC-hosted device, after a file of it arrived.
    pcDevice.setFault("transferWinNASToNas", {qmsim::FaultKind::ErrorCode, 3026, 0, 1});
    // partial.txt goes into the label directly, standing for the file that arrived before the
    // refusal. Only a relist after the refused transfer can show it.
    ASSERT_GT(hw.addFile(label, "partial.txt", qmsim::SimBytes(std::string("x"))), 0);
    fromPc("refused.txt");
    EXPECT_TRUE(shelltest::WaitFor([&] { return listed(view, L"partial.txt"); }, 60000))
        << "a refused copy left the place as it was";

    // A move of the label into itself (refused) with a file (moved here).
    const long long elsewhere = hw.addLabel(2, name + "-from");
    const long long moved = hw.addFile(elsewhere, "m.txt", qmsim::SimBytes(std::string("m")));
    // The move goes through the hardware device's own operation queue, registered under the device
    // id plus its suffix, and is posted in order on it.
    const int queue = ph.registerTaskQueue(std::string(qmsim::kHardwareDeviceId) + QueueSuffix::NAS_FILE_OR_LABEL_OPERATION,
                                           TASK_NAS_FILE_OR_LABEL_OPERATION);
    auto move = new NasOperationJob;
    move->facc_id = qmsim::kHardwareDeviceId;
    move->source_parent = std::to_wstring(elsewhere);
    move->destination = std::to_wstring(label);
    // The move carries the shown label itself, whose destination is itself, together with the file
    // m.txt.
    move->items = {{std::to_wstring(label), false}, {std::to_wstring(moved), true}};
    move->is_copy = false;
    ph.postTaskFifo(queue, move);
    EXPECT_TRUE(shelltest::WaitFor([&] { return listed(view, L"m.txt"); }, 60000)) << "the moved file is not shown";
    // Four files: k1, t.txt, partial.txt and m.txt; refused.txt is not among them.
    EXPECT_EQ(std::wstring(view->tilePager->countLabel->GetText()), L"4文件");
}

// A new folder made on the second page of labels: that page is listed again
// (it went back to the first before), now counting the new one.
TEST_F(BrowseRelistTest, ANewFolderListsThePageShownAgain)
{
    const std::string name = freshName("newfolder");
    qmsim::SimFileTree& hw = *files().hw;
    // 101 sub-labels: a page holds 100, so the second page holds one.
    const long long label = hw.addLabel(2, name);
    for (int i = 0; i < 101; ++i) {
        char sub[32];
        std::snprintf(sub, sizeof sub, "s%03d", i);
        ASSERT_GT(hw.addLabel(label, sub), 0);
    }
    openSharedLabel(name);
    if (HasFatalFailure()) return;
    LabelBrowse* labels = LabelBrowse::getInstance();
    ASSERT_EQ(labels->items.size(), 100u);
    // Offset 100 asks for the second page, and the navigator records that offset.
    labels->requestPage(100);
    ASSERT_TRUE(shelltest::WaitFor([&] { return labels->contentPanel->IsVisible() && labels->items.size() == 1u; }, 60000));
    ASSERT_EQ(NavigatorUI::getInstance()->getCurrentLocation().label_page_offset, 100);

    ProcessHelper& ph = ProcessHelper::getInstance();
    const int queue = ph.registerTaskQueue(std::string(qmsim::kHardwareDeviceId) + QueueSuffix::NEW_FOLDER, TASK_NEW_FOLDER);
    // The new folder is made in the shown label through the device's new-folder queue.
    ph.postTaskFifo(queue, new NewFolderJob{queue, qmsim::kHardwareDeviceId, std::to_wstring(label), L"新建文件夹"});
    // 102 means the 101 sub-labels plus the new folder.
    EXPECT_TRUE(shelltest::WaitFor(
        [&] { return std::wstring(labels->tilePager->countLabel->GetText()) == L"102目录"; }, 60000))
        << WideToUtf8(labels->tilePager->countLabel->GetText());
    EXPECT_TRUE(hw.findLabel(label, "新建文件夹").has_value());
    EXPECT_EQ(NavigatorUI::getInstance()->getCurrentLocation().label_page_offset, 100);
    // The page stays at offset 100, which holds at most two of the 102; a return to the first page
    // would show 100.
    EXPECT_LE(labels->items.size(), 2u) << "the first page came back";
    EXPECT_FALSE(labels->waitingPanel->IsVisible());
}

// 刷新 on a last page whose entries went meanwhile turns back to the last
// page that still has entries, pager and all.
TEST_F(BrowseRelistTest, AnEmptiedLastPageTurnsBackToTheLastPageWithEntries)
{
    for (const char* deviceId : {qmsim::kHardwareDeviceId, qmsim::kPcDeviceId}) {
        const bool pc = IsPcHostedDevice(deviceId);
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        const std::string name = freshName("lastpage");
        const std::string folder = "D:\\" + name;
        // On the PC-hosted pass there is no label and the files go into the folder instead.
        long long label = pc ? 0 : files().hw->addLabel(2, name);
        for (int i = 0; i < 101; ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "p%03d.txt", i);
            if (pc)
                ASSERT_TRUE(files().pc->addPcFile(folder + "\\" + file, qmsim::SimBytes(std::string("x"))));
            else
                ASSERT_GT(files().hw->addFile(label, file, qmsim::SimBytes(std::string("x"))), 0);
        }
        openDevice(deviceId);
        if (HasFatalFailure()) return;
        BrowseView* from = SingleBrowse::getInstance();
        LabelBrowse* labels = LabelBrowse::getInstance();
        FileBrowse* view = FileBrowse::getInstance();
        std::vector<std::wstring> path;
        if (pc) {
            path = {L"D:\\"};
        } else {
            for (const auto& [id, json] : from->items)
                if (id == L"2") path.push_back(Utf8ToWide(json["name"].asString()));
        }
        path.push_back(Utf8ToWide(name));
        for (const std::wstring& step : path) {
            ASSERT_TRUE(openByName(from, step)) << WideToUtf8(step);
            ASSERT_TRUE(waitSettled(labels));
            ASSERT_TRUE(waitSettled(view));
            from = labels;
        }
        // The first page holds 100 of the 101 files, which leaves one for offset 100.
        ASSERT_EQ(view->items.size(), 100u);
        view->requestPage(100);
        ASSERT_TRUE(shelltest::WaitFor([&] { return view->contentPanel->IsVisible() && view->items.size() == 1u; }, 60000));
        // The one entry of the second page goes on the device.
        const std::wstring gone = view->items.begin()->first;
        if (pc)
            ASSERT_TRUE(files().pc->removePc(WideToUtf8(gone)));
        else
            ASSERT_TRUE(files().hw->removeFile(std::stoll(WideToUtf8(gone))));
        // Refreshing the now empty page at offset 100 must turn back to offset 0, showing 100
        // files and no empty panel.
        view->refresh();
        ASSERT_TRUE(shelltest::WaitFor([&] { return view->contentPanel->IsVisible() && view->items.size() == 100u; }, 60000))
            << "items " << view->items.size() << ", empty panel " << view->emptyPanel->IsVisible();
        EXPECT_FALSE(view->emptyPanel->IsVisible());
        EXPECT_EQ(std::wstring(view->tilePager->countLabel->GetText()), L"100文件");
        EXPECT_EQ(NavigatorUI::getInstance()->getCurrentLocation().file_page_offset, 0);
    }
}

// At a PC-hosted device's root only the root view is shown: its file pane
// asks the device nothing (the device refuses a listing of no folder).
TEST_F(BrowseRelistTest, APcDeviceRootAsksForNoFileListing)
{
    // Calls of the device's split-screen file listing made before the open; opening the root must
    // add none.
    const std::size_t before = simtest::world().pc.records("getFileListBySplitScreen").size();
    openDevice(qmsim::kPcDeviceId);
    if (HasFatalFailure()) return;
    // Waits until the folder-files queue is idle, so that any listing the open asked for has
    // reached the device before the count is compared.
    ASSERT_TRUE(shelltest::WaitFor(
        [] { return !ProcessHelper::getInstance().engine().isQueueBusy(TASK_LIST_FOLDER_FILES); }, 60000));
    EXPECT_EQ(simtest::world().pc.records("getFileListBySplitScreen").size(), before);
    EXPECT_TRUE(SingleBrowse::getInstance()->contentPanel->IsVisible());
}

}  // namespace
}  // namespace browsetest
