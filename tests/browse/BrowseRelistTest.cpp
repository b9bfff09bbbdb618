// The place on screen after a change of the user's own there finished (a
// paste, a delete, an upload): it is listed again without 刷新 and without a
// waiting panel, keeping the selection of the items still there.
#include "BrowseTestSupport.h"

#include "browse/BrowseListItem.h"
#include "helper/ProcessHelper/DeviceConnection.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/TaskEngine.h"
#include "helper/dbhelper/DBRecords.h"
#include "helper/tasks/TaskIds.h"
#include "helper/tasks/TaskRecords.h"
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

class BrowseRelistTest : public BrowseDeviceTest {};

bool listed(BrowseView* view, const wchar_t* name)
{
    const std::vector<std::wstring> names = tileNames(view);
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(BrowseRelistTest, ThePlaceShownIsListedAgainWhenTheUsersChangeThereFinishes)
{
    for (const char* deviceId : {qmsim::kHardwareDeviceId, qmsim::kPcDeviceId}) {
        const bool pc = IsPcHostedDevice(deviceId);
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        // A folder of its own: k1, k2, k3.
        const std::string name = "relist" + std::to_string(getpid());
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
        ASSERT_EQ(view->items.size(), 3u);
        const BrowseLocation here = NavigatorUI::getInstance()->getCurrentLocation();
        const std::wstring place = pc ? here.path : Utf8ToWide(here.label_id);

        // k2 selected; then k4 arrives by a paste.
        const std::wstring k2 = idOfName(view, L"k2.txt");
        CommonListItem* tile = nullptr;
        ASSERT_TRUE(view->tileIds.findValue(k2, tile));
        view->tileList->selectItems({tile});
        if (pc)
            ASSERT_TRUE(files().pc->addPcFile(folder + "\\k4.txt", qmsim::SimBytes(std::string("x"))));
        else
            ASSERT_GT(files().hw->addFile(label, "k4.txt", qmsim::SimBytes(std::string("x"))), 0);
        auto* paste = new NasOperationJob;
        paste->facc_id = deviceId;
        paste->destination = place;
        paste->source_parent = pc ? L"D:\\elsewhere" : L"1";
        paste->is_copy = 1;
        TaskPayload pasted(paste);
        shelltest::SendFromWorker(TASK_NAS_FILE_OR_LABEL_OPERATION, pasted);
        EXPECT_FALSE(view->waitingPanel->IsVisible()) << "the view went blank for the relist";
        ASSERT_TRUE(shelltest::WaitFor([&] { return listed(view, L"k4.txt"); }, 60000)) << "the pasted file is not shown";
        EXPECT_EQ(std::wstring(view->tilePager->countLabel->GetText()), L"4文件");
        std::set<CommonListItem*> selected;
        view->tileList->getSelectedItems(selected);
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(reinterpret_cast<BrowseListItem*>((*selected.begin())->GetTag())->getName(), L"k2.txt");

        // A delete of k1: its row goes at once, and the count follows.
        const std::wstring k1 = idOfName(view, L"k1.txt");
        if (pc)
            ASSERT_TRUE(files().pc->removePc(folder + "\\k1.txt"));
        else
            ASSERT_TRUE(files().hw->removeFile(std::stoll(WideToUtf8(k1))));
        auto* removal = new RemoveFileJob;
        removal->facc_id = deviceId;
        removal->parent = place;
        removal->file_ids = {k1};
        TaskPayload removed(removal);
        shelltest::SendFromWorker(TASK_REMOVE_FILE, removed);
        EXPECT_FALSE(listed(view, L"k1.txt"));
        EXPECT_TRUE(shelltest::WaitFor(
            [&] { return std::wstring(view->tilePager->countLabel->GetText()) == L"3文件"; }, 60000))
            << WideToUtf8(view->tilePager->countLabel->GetText());

        // An upload into the place finishes.
        if (pc)
            ASSERT_TRUE(files().pc->addPcFile(folder + "\\k5.txt", qmsim::SimBytes(std::string("x"))));
        else
            ASSERT_GT(files().hw->addFile(label, "k5.txt", qmsim::SimBytes(std::string("x"))), 0);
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

// 刷新 on a last page whose entries went meanwhile turns back to the last
// page that still has entries, pager and all.
TEST_F(BrowseRelistTest, AnEmptiedLastPageTurnsBackToTheLastPageWithEntries)
{
    for (const char* deviceId : {qmsim::kHardwareDeviceId, qmsim::kPcDeviceId}) {
        const bool pc = IsPcHostedDevice(deviceId);
        SCOPED_TRACE(pc ? "PC-hosted" : "hardware");
        const std::string name = "lastpage" + std::to_string(getpid());
        const std::string folder = "D:\\" + name;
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
        ASSERT_EQ(view->items.size(), 100u);
        view->requestPage(100);
        ASSERT_TRUE(shelltest::WaitFor([&] { return view->contentPanel->IsVisible() && view->items.size() == 1u; }, 60000));
        // The one entry of the second page goes on the device.
        const std::wstring gone = view->items.begin()->first;
        if (pc)
            ASSERT_TRUE(files().pc->removePc(WideToUtf8(gone)));
        else
            ASSERT_TRUE(files().hw->removeFile(std::stoll(WideToUtf8(gone))));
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
    const std::size_t before = simtest::world().pc.records("getFileListBySplitScreen").size();
    openDevice(qmsim::kPcDeviceId);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(shelltest::WaitFor(
        [] { return !ProcessHelper::getInstance().engine().isQueueBusy(TASK_LIST_FOLDER_FILES); }, 60000));
    EXPECT_EQ(simtest::world().pc.records("getFileListBySplitScreen").size(), before);
    EXPECT_TRUE(SingleBrowse::getInstance()->contentPanel->IsVisible());
}

}  // namespace
}  // namespace browsetest
