// Shared set-up of the tests of the file and folder menu's actions: the
// browse views' fixture (main window, and for the device tests both
// simulated devices connected), a recorder at the engine seam for the jobs
// the actions post, the menu state as the menu's builders write it, and a
// fresh place of its own per test on either simulated device.
#pragma once

#include "BrowseTestSupport.h"
#include "task/TaskTestSupport.h"

#include "window_links/BrowsePane.h"
#include "menu/FileFolderActions.h"
#include "peers/SimTransfer.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonTableUI.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace fileactionstest {

using browsetest::sawToast;
using browsetest::toasts;
using tasktest::recordPosts;

// Every recorded job of the id with a payload of type T so far.
template <class T>
std::vector<T> recorded(int taskId)
{
    std::vector<T> out;
    std::lock_guard<std::mutex> g(tasktest::postedLock());
    for (const tasktest::Posted& p : tasktest::postedJobs())
        if (p.taskId == taskId)
            if (const T* t = p.payload->as<T>()) out.push_back(*t);
    return out;
}

// The jobs of type T of a coalescing id, once at least `count` came (a
// marker would replace a job still pending there).
template <class T>
std::vector<T> waitForJobs(int taskId, std::size_t count)
{
    EXPECT_TRUE(shelltest::WaitFor([&] { return recorded<T>(taskId).size() >= count; }, 60000)) << taskId;
    return recorded<T>(taskId);
}

// A job that marks the end of what a test posted on a queue.
struct Marker {};

// The jobs of type T posted first in first out on the queue (a task id or
// a named queue's id)
// before now: a marker is posted behind them and, the queue being first in
// first out, everything before it has been recorded once it is.
template <class T>
std::vector<T> jobsOf(int queue)
{
    ProcessHelper& ph = ProcessHelper::getInstance();
    const int base = ph.engine().baseIdOf(queue);
    const std::size_t before = recorded<Marker>(base).size();
    ph.postTaskFifo(queue, new Marker);
    EXPECT_TRUE(shelltest::WaitFor([&] { return recorded<Marker>(base).size() > before; }, 60000));
    return recorded<T>(base);
}

inline FileMenuState menuState(std::int32_t kind, const std::string& deviceId, const std::wstring& location,
                               std::list<Json::Value> items = {}, bool isFileView = false,
                               const Json::Value& node = Json::Value())
{
    FileMenuState s;
    s.kind = kind;
    s.deviceId = deviceId;
    s.location = location;
    s.items = std::move(items);
    s.isFileView = isFileView;
    s.node = node;
    return s;
}

inline Json::Value parse(const std::string& text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

const std::string kPaneHw = "vkh000000000778";
const std::string kPanePc = "vkp000000000778";

// A browse view that records what the menus ask of it.
struct RecordingPane : BrowsePane {
    explicit RecordingPane(BrowseKind k) : kind(k) {}
    BrowseKind kind;
    bool systemLabels = false;
    bool newFolders = true;
    std::string device;
    std::wstring top;
    std::wstring keyword = L"kw";
    int waiting = 0;
    int refreshed = 0;
    int searchCleared = 0;
    std::vector<std::wstring> renamed;
    std::vector<std::string> expected;  // device|label|place
    std::vector<std::pair<std::string, Json::Value>> opened;

    BrowseKind paneKind() const override { return kind; }
    void setDeviceId(const std::string& d) override { device = d; }
    void showWaiting() override { ++waiting; }
    void showByMode() override {}
    void refresh() override { ++refreshed; }
    std::wstring getSearchKeyword() const override { return keyword; }
    void clearSearch() override { ++searchCleared; }
    void expectListing(const std::string& d, const std::string& label, const std::wstring& place) override
    {
        expected.push_back(d + "|" + label + "|" + WideToUtf8(place));
    }
    void startRename(const std::wstring& id) override { renamed.push_back(id); }
    void openFile(const std::string& d, const Json::Value& item) override { opened.emplace_back(d, item); }
    bool isSystemLabel(const std::string&, bool) const override { return systemLabels; }
    bool canCreateFolder(const std::string&) const override { return newFolders; }
    bool getTargetFolder(std::string& deviceOut, std::wstring& locationOut) const override
    {
        deviceOut = kPaneHw;
        locationOut = L"91";
        return true;
    }
    std::wstring topPath() const override { return top; }
    void setTopPath(const std::wstring& path) override { top = path; }
};

// Headless main window and views; the engine runs, the device is never
// reached (the jobs of interest are recorded instead of worked).
class FileActionsUiTest : public browsetest::BrowseUiTest {
protected:
};

// One side of the device tests: a device of one kind and how its places
// and items are named.
struct Side {
    const char* what;
    const char* deviceId;
    bool pc() const { return IsPcHostedDevice(deviceId); }
};
inline std::vector<Side> sides() { return {{"hardware", qmsim::kHardwareDeviceId}, {"PC-hosted", qmsim::kPcDeviceId}}; }

// Both devices connected; each test makes a place of its own holding
// "a.txt", "b.txt" and the folder "sub", and lists it in both panes.
class FileActionsDeviceTest : public browsetest::BrowseDeviceTest {
protected:
    void SetUp() override
    {
        BrowseDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        // Uploads and downloads on the devices' file trees.
        qmsim::installTransferEndpoints(simtest::world().hardware);
        qmsim::installTransferEndpoints(simtest::world().pc);
    }

    struct Place {
        std::string deviceId;
        std::wstring location;   // label id text or device path
        long long label = 0;     // hardware
        long long sub = 0;       // hardware
        std::string path;        // PC-hosted, narrow
    };

    Place makePlace(const Side& side)
    {
        static std::atomic<int> serial{0};
        const std::string name = "actions-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        Place p;
        p.deviceId = side.deviceId;
        if (side.pc()) {
            qmsim::SimFileTree& tree = *browsetest::files().pc;
            p.path = "D:\\" + name;
            tree.addPcFile(p.path + "\\a.txt", qmsim::SimBytes(std::string("alpha bytes")));
            tree.addPcFile(p.path + "\\b.txt", qmsim::SimBytes(std::string("beta")));
            tree.addPcFolder(p.path + "\\sub");
            p.location = Utf8ToWide(p.path);
        } else {
            qmsim::SimFileTree& tree = *browsetest::files().hw;
            p.label = tree.addLabel(2, name);
            tree.addFile(p.label, "a.txt", qmsim::SimBytes(std::string("alpha bytes")));
            tree.addFile(p.label, "b.txt", qmsim::SimBytes(std::string("beta")));
            p.sub = tree.addLabel(p.label, "sub");
            p.location = std::to_wstring(p.label);
        }
        list(p);
        return p;
    }

    // The navigator at the place and both live panes listing it.
    void list(const Place& p)
    {
        BrowseLocation here;
        here.facc_id = p.deviceId;
        if (IsPcHostedDevice(p.deviceId))
            here.path = p.location;
        else
            here.label_id = WideToUtf8(p.location);
        placeAt(here);
        const std::string label = IsPcHostedDevice(p.deviceId) ? "" : WideToUtf8(p.location);
        const std::wstring path = IsPcHostedDevice(p.deviceId) ? p.location : L"";
        LabelBrowse::getInstance()->listPlace(p.deviceId, label, path, 0, LINK_GROUP_MAIN_VIEW);
        FileBrowse::getInstance()->listPlace(p.deviceId, label, path, 0, LINK_GROUP_NONE);
        ASSERT_TRUE(browsetest::waitSettled(LabelBrowse::getInstance()));
        ASSERT_TRUE(browsetest::waitSettled(FileBrowse::getInstance()));
    }

    // The listed item of that name as the view holds it (null when none).
    static Json::Value item(BrowseView* view, const std::wstring& name)
    {
        const std::wstring id = browsetest::idOfName(view, name);
        return id.empty() ? Json::Value() : view->items[id];
    }

    // Makes the named items of a view its selection, as clicks do.
    static void select(BrowseView* view, const std::vector<std::wstring>& names)
    {
        std::vector<CommonTableRow*> rows;
        std::vector<CommonListItem*> tiles;
        for (const std::wstring& name : names) {
            const std::wstring id = browsetest::idOfName(view, name);
            CommonTableRow* row = nullptr;
            CommonListItem* tile = nullptr;
            if (view->rowIds.findValue(id, row)) rows.push_back(row);
            if (view->tileIds.findValue(id, tile)) tiles.push_back(tile);
        }
        view->table->selectRows(rows);
        view->tileList->selectItems(tiles);
    }
};

}  // namespace fileactionstest
