// The browse views against the simulated devices of both kinds: a device's
// root, a label or folder, paging through 250 files, sorting by each key
// both ways, the tile and table forms, search, refresh, and a failed
// listing with its retry.
#include "BrowseTestSupport.h"
#include "engine/DeviceConnection.h"

#include "browse/BrowseSettings.h"
#include "home/HomeDevicesUI.h"
#include "navigator/NavigatorUI.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonTableHeader.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/PageUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"

namespace browsetest {
namespace {

// Drives the browse views end to end against the two simulated devices, one Road per device kind.
// The fixture's openBulk opens the device and walks down to the "bulk" folder of 250 files. On the
// hardware device that path is first preceded by the name of the root item with id "2". At each
// step it waits for the label and file panes to settle. Each test loops over roads(), and a fatal
// failure stops the whole test, because later roads would otherwise start from a broken state. The
// fault tests arm an error on a simulated device's endpoint and clear it again before pressing
// retry.
struct Road {
    const char* what;
    const char* deviceId;
    std::vector<std::wstring> toBulk;  // names opened from the root down
    const char* listEndpoint;          // the file listing, for the fault
};

// The order matters: the sort test takes index 1 as the PC-hosted road. The hardware road's path
// is empty here because openBulk prepends the shared space's name, which is read at run time from
// the root view.
std::vector<Road> roads()
{
    return {{"hardware", qmsim::kHardwareDeviceId, {}, "searchFiles"},
            {"PC-hosted", qmsim::kPcDeviceId, {L"D:\\"}, "getFileListBySplitScreen"}};
}

class BrowseRoadTest : public BrowseDeviceTest {
protected:
    // Root, then down to the folder holding the 250 files.
    void openBulk(const Road& road)
    {
        openDevice(road.deviceId);
        // An ASSERT inside openDevice only leaves that helper, so the fatal flag has to be checked
        // here to stop before walking down.
        if (HasFatalFailure()) return;
        FileBrowse* files = FileBrowse::getInstance();
        LabelBrowse* labels = LabelBrowse::getInstance();
        // The first name is opened from the device root view; every later one is opened from the
        // label pane, which is why from is reassigned at the end of each step.
        BrowseView* from = SingleBrowse::getInstance();
        std::vector<std::wstring> path = road.toBulk;
        if (!IsPcHostedDevice(road.deviceId)) {
            // The shared space holds the bulk label.
            const std::wstring shared = [&] {
                // This scans the root's items for id "2" and returns its shown name. If no such
                // item exists, the name is empty and the openByName assert below fails on it.
                for (const auto& [id, json] : from->items)
                    if (id == L"2") return Utf8ToWide(json["name"].asString());
                return std::wstring();
            }();
            path.insert(path.begin(), shared);
        }
        path.push_back(L"bulk");
        for (const std::wstring& name : path) {
            ASSERT_TRUE(openByName(from, name)) << WideToUtf8(name);
            ASSERT_TRUE(labels->IsVisible() && MainWindow::getInstance()->labelFilePanel->IsVisible());
            // Both panes must settle before the next name is opened; otherwise the next openByName
            // would search a label pane that is still loading.
            ASSERT_TRUE(waitSettled(labels));
            ASSERT_TRUE(waitSettled(files));
            from = labels;
        }
        ASSERT_TRUE(files->contentPanel->IsVisible());
    }
};

TEST_F(BrowseRoadTest, RootFolderAndPagesOfBothDevices)
{
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.what);
        openBulk(road);
        if (HasFatalFailure()) return;
        FileBrowse* files = FileBrowse::getInstance();
        NavigatorUI* nav = NavigatorUI::getInstance();
        EXPECT_EQ(nav->getCurrentLocation().facc_id, road.deviceId);
        // Tiles by default; both forms hold the page.
        EXPECT_TRUE(files->tilePanel->IsVisible());
        // A page holds 100 items. Both the tile list and the table are filled from the same page,
        // whatever form is shown.
        EXPECT_EQ(files->tileList->items.size(), 100u);
        EXPECT_EQ(files->table->rows.size(), 100u);
        EXPECT_EQ(std::wstring(files->tilePager->countLabel->GetText()), L"250文件");
        // 250 files at 100 a page give three pages: 100, 100 and 50.
        EXPECT_EQ(files->tilePager->pageCount, 3);

        std::set<std::wstring> seen;
        for (const auto& [id, json] : files->items) seen.insert(id);
        // Each later page's ids must all be new: insert().second is false only for an id already
        // seen on an earlier page.
        for (std::int64_t offset : {100, 200}) {
            files->requestPage(offset);
            EXPECT_TRUE(files->waitingPanel->IsVisible());
            ASSERT_TRUE(waitSettled(files));
            // The last page, at offset 200, holds 250 - 200 = 50 files.
            EXPECT_EQ(files->items.size(), offset == 200 ? 50u : 100u);
            for (const auto& [id, json] : files->items) EXPECT_TRUE(seen.insert(id).second) << "listed twice";
            // The navigator's location records the page offset, so that back and refresh return to
            // the same page.
            EXPECT_EQ(nav->getCurrentLocation().file_page_offset, offset);
        }
        EXPECT_EQ(seen.size(), 250u);
        files->requestPage(0);
        ASSERT_TRUE(waitSettled(files));
        EXPECT_EQ(files->tablePager->currentPage, 0);

        // A double click opens a file from the local cache, fetched first.
        const int opened = simtest::recorder().count(TASK_BROWSE_NORMAL_NAS_FILE);
        const std::wstring first = tileNames(files).front();
        ASSERT_TRUE(openByName(files, first, false));
        EXPECT_TRUE(shelltest::WaitFor(
            [&] { return simtest::recorder().count(TASK_BROWSE_NORMAL_NAS_FILE) > opened; }, 60000));

        // A page beyond the last asks nothing and says so.
        files->requestPage(-1);
        EXPECT_TRUE(files->contentPanel->IsVisible());
        EXPECT_TRUE(sawToast(L"页码超出有效范围"));
        ASSERT_TRUE(nav->history.size() > 1);
    }
}

TEST_F(BrowseRoadTest, SortsByEachKeyBothWaysAndKeepsTheOtherPanesSort)
{
    // The PC-hosted device sorts by both keys (the hardware file listing
    // asks the device's own order for the time key).
    const Road road = roads()[1];
    openBulk(road);
    if (HasFatalFailure()) return;
    FileBrowse* files = FileBrowse::getInstance();
    // Toggling flips the stored mode from the default tiles to the table; showByMode then applies
    // the stored mode to the pane.
    DBHelper::getInstance().toggleFileListMode();  // the table
    files->showByMode();
    ASSERT_TRUE(files->tablePanel->IsVisible());
    // In each step, the column is clicked with arrowWasUnchecked and the stored sort type (0 for
    // name, 2 for time) is checked. The direction and the first row are checked too. Starting from
    // the default of name descending, the steps go: name gives ascending, name again gives
    // descending, time starts descending, time again gives ascending, and name starts descending.
    struct Step {
        const char* what;
        CommonTableHeaderButton* column;
        bool arrowWasUnchecked;
        int type;
        bool asc;
        const wchar_t* first;
    };
    // Files were added in name order, each newer than the one before.
    const Step steps[] = {
        {"name again: ascending", files->nameColumn, true, 0, true, L"file_000.txt"},
        {"name again: descending", files->nameColumn, false, 0, false, L"file_249.txt"},
        {"time: starts descending", files->timeColumn, true, 2, false, L"file_249.txt"},
        {"time again: ascending", files->timeColumn, true, 2, true, L"file_000.txt"},
        {"name: starts descending", files->nameColumn, true, 0, false, L"file_249.txt"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.column->onClick(s.column, s.arrowWasUnchecked);
        ASSERT_TRUE(waitSettled(files));
        std::int32_t type = -1;
        bool asc = false;
        getFileViewSort(type, asc);
        EXPECT_EQ(type, s.type);
        EXPECT_EQ(asc, s.asc);
        ASSERT_FALSE(files->table->rows.empty());
        // The files' name order and time order agree, so the first row is always either
        // file_000.txt or file_249.txt.
        EXPECT_EQ(rowNames(files).front(), s.first);
        EXPECT_TRUE(s.column->sortArrowCell()->IsVisible());
        // A checked arrow means ascending.
        EXPECT_EQ(s.column->sortArrow->checked, s.asc);
    }
    // 类型 and 大小 neither sort nor refresh.
    CommonTableHeaderButton* typeColumn = files->table->header->columns[2];
    typeColumn->onClick(typeColumn, true);
    EXPECT_TRUE(files->tablePanel->IsVisible());
    // The folder pane's sort stayed as it was.
    std::int32_t labelType = -1;
    bool labelAsc = true;
    getLabelViewSort(labelType, labelAsc);
    // The label pane's sort is still its default, name descending, after all the file pane's
    // clicks.
    EXPECT_EQ(labelType, 0);
    EXPECT_FALSE(labelAsc);
}

TEST_F(BrowseRoadTest, SwitchesFormsSearchesAndRefreshes)
{
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.what);
        openBulk(road);
        if (HasFatalFailure()) return;
        FileBrowse* files = FileBrowse::getInstance();
        DBHelper& db = DBHelper::getInstance();
        db.toggleFileListMode();
        files->showByMode();
        EXPECT_TRUE(files->tablePanel->IsVisible());
        EXPECT_FALSE(files->tilePanel->IsVisible());
        db.toggleFileListMode();
        files->showByMode();
        // Two toggles return to the tile form.
        EXPECT_TRUE(files->tilePanel->IsVisible());
        EXPECT_FALSE(files->tablePanel->IsVisible());

        files->searchBox->edit->setText(L"file_01", L"left");
        files->searchBox->onSearch(L"file_01", files->searchBox->onSearchContext, true);
        ASSERT_TRUE(waitSettled(files));
        // Among file_000 to file_249, only file_010 to file_019 contain "file_01", which gives 10
        // matches.
        EXPECT_EQ(files->items.size(), 10u);
        for (const std::wstring& name : tileNames(files)) EXPECT_NE(name.find(L"file_01"), std::wstring::npos);
        // A search that finds nothing shows its own panel.
        files->searchBox->edit->setText(L"nothing-like-this", L"left");
        files->searchBox->onSearch(L"nothing-like-this", files->searchBox->onSearchContext, true);
        ASSERT_TRUE(waitSettled(files));
        EXPECT_TRUE(files->searchEmptyPanel->IsVisible());
        // An empty search result uses its own panel, not the empty-folder one.
        EXPECT_FALSE(files->emptyPanel->IsVisible());

        files->searchBox->clear();
        files->searchBox->onSearch(L"", files->searchBox->onSearchContext, true);
        ASSERT_TRUE(waitSettled(files));
        // An empty search restores the full listing and its count.
        EXPECT_EQ(std::wstring(files->tilePager->countLabel->GetText()), L"250文件");

        files->requestPage(200);
        ASSERT_TRUE(waitSettled(files));
        const std::vector<std::wstring> before = tileNames(files);
        files->refresh();
        EXPECT_TRUE(files->waitingPanel->IsVisible());
        ASSERT_TRUE(waitSettled(files));
        // Refresh reloads the current page at offset 200, not page 0.
        EXPECT_EQ(tileNames(files), before);  // the same page again
    }
}

TEST_F(BrowseRoadTest, AFailedListingShowsTheRetryPanelAndRetryLoadsThePage)
{
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.what);
        // The fault must be set on the simulated device behind this road.
        qmsim::SimDevice& device =
            IsPcHostedDevice(road.deviceId) ? simtest::world().pc : simtest::world().hardware;
        openBulk(road);
        if (HasFatalFailure()) return;
        FileBrowse* files = FileBrowse::getInstance();
        qmsim::FaultSwitch fault;
        fault.kind = qmsim::FaultKind::ErrorCode;
        fault.code = 2001;
        // The fault is keyed by endpoint name, so only the file listing fails; the device stays
        // open.
        device.setFault(road.listEndpoint, fault);
        files->refresh();
        ASSERT_TRUE(shelltest::WaitFor([&] { return files->retryPanel->IsVisible(); }, 60000));
        EXPECT_FALSE(files->waitingPanel->IsVisible());
        EXPECT_FALSE(std::wstring(files->retryPanel->label->GetText()).empty());
        // Faults are cleared before retry, so that the retried listing succeeds.
        device.clearFaults();
        files->retryPanel->retryButton->onClick(files->retryPanel->retryButton);
        ASSERT_TRUE(waitSettled(files));
        EXPECT_TRUE(files->contentPanel->IsVisible());
        // Retry loads the page that was shown, the first one, with 100 items.
        EXPECT_EQ(files->items.size(), 100u);
    }
}

TEST_F(BrowseRoadTest, AFailedRootListingReachesTheRootView)
{
    qmsim::SimDevice& device = simtest::world().hardware;
    qmsim::FaultSwitch fault;
    fault.kind = qmsim::FaultKind::ErrorCode;
    fault.code = 2001;
    // Here the root's label listing fails, and the fault is set before the device is opened, so
    // the very first listing fails.
    device.setFault("getParentOrSonLabels", fault);
    HomeDevicesUI::openDevice(qmsim::kHardwareDeviceId);
    SingleBrowse* root = SingleBrowse::getInstance();
    ASSERT_TRUE(shelltest::WaitFor([&] { return root->retryPanel->IsVisible(); }, 60000));
    EXPECT_FALSE(root->waitingPanel->IsVisible());
    device.clearFaults();
    root->retryPanel->retryButton->onClick(root->retryPanel->retryButton);
    ASSERT_TRUE(waitSettled(root));
    EXPECT_TRUE(root->contentPanel->IsVisible());
    // Root item "2" is the shared space that openBulk looks for.
    EXPECT_TRUE(root->items.count(L"2"));
}

}  // namespace
}  // namespace browsetest
