/*
 * Implements the shared browse fixtures and helpers: a simulated file set built once, name and id
 * lookups over a view's rows and tiles, selecting and opening as clicks do, and a log of toast
 * texts. Results are split by route: the browse task ids go to the real UI dispatcher, everything
 * else into the simulated world's recorder, while an observer copies weak-hint toast texts into a
 * mutex-guarded list. SetUp starts the dispatcher, lays out the window, ends stale listing waits,
 * then attaches the observer and route; TearDown detaches the observer, stops the workers and
 * clears selection and search text. The device fixture adds login, connection of both devices,
 * token waits and fixed sort and view settings.
 */
#include "BrowseTestSupport.h"
#include "support/ResultSinks.h"
#include "engine/DeviceConnection.h"
#include "engine/ResultKinds.h"

#include "browse/BrowseListItem.h"
#include "results/TaskIds.h"
#include "dispatch/ShellShutdown.h"
#include "home/HomeDevicesUI.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/WeakHintUI.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace browsetest {

Files& files()
{
    // The static is set by a lambda, which C++ runs once, even with concurrent first callers; the
    // Files object is never freed.
    static Files* made = [] {
        auto* f = new Files;
        qmsim::SimWorld& world = simtest::world();
        f->hw = qmsim::installHardwareFiles(world.hardware);
        f->pc = qmsim::installPcFiles(world.pc);
        // A "bulk" label under parent label 2 on the hardware tree, and a matching D:\bulk folder
        // on the pc, each get 250 files.
        f->hwBulk = f->hw->addLabel(2, "bulk");
        f->pc->addPcRoot("D:\\");
        for (int i = 0; i < 250; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "file_%03d.txt", i);
            // Contents cycle from 1 to 7 bytes: i=0 gives 1 byte, i=6 gives 7, i=7 gives 1 again.
            f->hw->addFile(f->hwBulk, name, qmsim::SimBytes(std::string(1 + i % 7, 'x')));
            f->pc->addPcFile(std::string("D:\\bulk\\") + name, qmsim::SimBytes(std::string(1 + i % 7, 'y')));
        }
        return f;
    }();
    return *made;
}

std::vector<std::wstring> rowNames(BrowseView* view)
{
    std::vector<std::wstring> out;
    // Rows whose first cell is not a CommonTableName are skipped without notice.
    for (CommonTableRow* row : view->table->rows)
        if (auto* cell = dynamic_cast<CommonTableName*>(view->table->getCell(row, 0))) out.push_back(cell->getName());
    return out;
}

std::vector<std::wstring> tileNames(BrowseView* view)
{
    std::vector<std::wstring> out;
    for (CommonListItem* tile : view->tileList->itemOrder)
        out.push_back(reinterpret_cast<BrowseListItem*>(tile->GetTag())->getName());
    return out;
}

// Searches the table rows only and returns the first row with that name, so among duplicate names
// the earliest row wins; a row missing from rowIds is skipped.
std::wstring idOfName(BrowseView* view, const std::wstring& name)
{
    for (CommonTableRow* row : view->table->rows) {
        auto* cell = dynamic_cast<CommonTableName*>(view->table->getCell(row, 0));
        std::wstring id;
        if (cell && cell->getName() == name && view->rowIds.findKey(row, id)) return id;
    }
    return L"";
}

bool selectByName(BrowseView* view, const std::wstring& name)
{
    const std::wstring id = idOfName(view, name);
    CommonListItem* tile = nullptr;
    CommonTableRow* row = nullptr;
    // The id must be in both the tile map and the row map; selecting in both forms keeps whichever
    // form is shown holding just this item.
    if (id.empty() || !view->tileIds.findValue(id, tile) || !view->rowIds.findValue(id, row)) return false;
    view->tileList->selectItems({tile});
    view->table->selectRows({row});
    return true;
}

bool openByName(BrowseView* view, const std::wstring& name, bool folder)
{
    if (!selectByName(view, name)) return false;
    const std::wstring id = idOfName(view, name);
    view->openSelected();
    // A file returns right after opening, with no wait.
    if (!folder) return true;
    // The navigator reaches the place with the device's echo.
    NavigatorUI* nav = NavigatorUI::getInstance();
    const bool there = shelltest::WaitFor(
        [&] {
            const BrowseLocation here = nav->getCurrentLocation();
            // Pc-hosted devices are placed by path and the others by label id, which is widened to
            // compare with the listed id; the wait lasts up to 60 seconds.
            return IsPcHostedDevice(here.facc_id) ? here.path == id : Utf8ToWide(here.label_id) == id;
        },
        60000);
    // On timeout, logs the navigator's place and history position as a failure but still returns
    // false instead of aborting the test.
    if (!there) {
        const BrowseLocation here = nav->getCurrentLocation();
        ADD_FAILURE() << "navigator at " << here.facc_id << " label " << here.label_id << " path "
                      << WideToUtf8(here.path) << ", opened " << WideToUtf8(id) << " history "
                      << nav->history.size() << " index " << nav->currentIndex;
    }
    return there;
}

bool waitSettled(BrowseView* view, int limitMs)
{
    // An empty or no-results panel does not count as settled; only the content or retry panel
    // does.
    return shelltest::WaitFor(
        [view] { return view->contentPanel->IsVisible() || view->retryPanel->IsVisible(); }, limitMs);
}

namespace {
std::mutex g_toastLock;
// Filled by observe and read through toasts(), which returns a copy so callers never hold the
// lock.
std::vector<std::wstring> g_toasts;

void observe(const ResultRoute& route, const TaskPayload& payload)
{
    // Only weak-hint results whose ToastJob has visible 1 and which 1 are logged; a missing job is
    // ignored.
    if (route.taskId != TASK_WEAKHINT) return;
    const ToastJob* job = payload.as<ToastJob>();
    if (!job || job->visible != 1 || job->which != 1) return;
    std::lock_guard<std::mutex> g(g_toastLock);
    g_toasts.push_back(job->text);
}
}  // namespace

std::vector<std::wstring> toasts()
{
    std::lock_guard<std::mutex> g(g_toastLock);
    return g_toasts;
}

void clearToasts()
{
    std::lock_guard<std::mutex> g(g_toastLock);
    g_toasts.clear();
}

bool sawToast(const std::wstring& part, int limitMs)
{
    return shelltest::WaitFor(
        [&] {
            for (const std::wstring& t : toasts())
                if (t.find(part) != std::wstring::npos) return true;
            return false;
        },
        limitMs);
}

namespace {

const std::set<int>& browseIds()
{
    // Built once on first use; a task id in this set is handed to the windows instead of the
    // recorder.
    static const std::set<int> ids = {TASK_LIST_LABELS,
                                      TASK_LIST_LABEL_FILES,
                                      TASK_LIST_FOLDERS,
                                      TASK_LIST_FOLDER_FILES,
                                      TASK_LIST_FAILED,
                                      TASK_DOWNLOAD_NAS_FILE_THUMBNAIL,
                                      TASK_RENAME_NAS_FILE_OR_LABEL,
                                      TASK_REMOVE_FILE,
                                      TASK_NAVIGATE,
                                      TASK_PATH_INFO_RESULT,
                                      TASK_WEAKHINT,
                                      kEngineToast.id,
                                      TASK_NEW_FOLDER,
                                      TASK_NAS_FILE_OR_LABEL_OPERATION,
                                      TASK_TRANSFER_TO_DEVICE,
                                      TASK_PASTE_CHECK};
    return ids;
}

void route(int taskId, TaskPayload& payload)
{
    // Browse results reach the real views; every other result is only recorded.
    if (browseIds().count(taskId)) return ProcessUIHelper::getInstance().deliver(taskId, payload);
    recordResult(taskId, payload);
}

}  // namespace

void recordResult(int taskId, TaskPayload& payload)
{
    simtest::Delivery d;
    d.taskId = taskId;
    // The device id and text are filled only when the payload is a DeviceText; other payloads
    // record just the id and whether one was present.
    d.hadPayload = !payload.empty();
    if (auto* t = payload.as<DeviceText>()) {
        d.deviceId = t->deviceId;
        d.text = t->text;
    }
    simtest::recorder().add(d);
}

void BrowseUiTest::SetUpTestSuite()
{
    shelltest::AppWithStore();
    // The main window is built before the suite's first test: built in
    // whichever test came first, it made that test's time hang on the order.
    MainWindow::getInstance()->initLayout();
}

namespace {

// Ends a view's wait for a listing it asked for: an earlier test may have
// left one whose answer never came (its request was cut by the engine's
// stop, or the test answered only the navigator's place), and the view
// would then drop every page of the place the next test shows. Done as
// the view's own round does it: a wait, and its answer.
void endListingWait(BrowseView* view)
{
    const std::string nowhere = "vkhnowhere";
    view->expectListing(nowhere, "", L"");
    // The wait is opened and answered for the same place at once, so the view is left expecting no
    // listing.
    EXPECT_TRUE(view->acceptsListing(nowhere, "", L""));
}

}  // namespace

void BrowseUiTest::SetUp()
{
    // ASSERT here ends SetUp early; the device fixture checks for that before going on.
    ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
    MainWindow* main = MainWindow::getInstance();
    main->initLayout();
    for (BrowseView* v : std::initializer_list<BrowseView*>{FileBrowse::getInstance(), LabelBrowse::getInstance(),
                                                             SingleBrowse::getInstance()})
        endListingWait(v);
    ShowWindow(main->GetHWND(), SW_SHOWNORMAL);
    // Every test starts at the same position and size, 1600 by 900, so layouts match from test to
    // test.
    MoveWindow(main->GetHWND(), 0, 0, 1600, 900, TRUE);
    clearToasts();
    // The log is cleared before the observer and route are attached, so it holds only this test's
    // toasts.
    ProcessUIHelper::setRouteObserver(&observe);
    qmtest::AttachResultsForProcess(&route);
}

void BrowseUiTest::TearDown()
{
    // The observer is removed before the workers stop, so no toast raised during shutdown is
    // logged.
    ProcessUIHelper::setRouteObserver(nullptr);
    ProcessHelper& ph = ProcessHelper::getInstance();
    // ph.stop may take up to 60 seconds inside the 90-second limit given to stopShellWorkers.
    EXPECT_TRUE(stopShellWorkers([&] { return ph.stop(std::chrono::seconds(60)); }, 90000));
    // Views keep no selection or search text into the next test.
    for (BrowseView* v : std::initializer_list<BrowseView*>{FileBrowse::getInstance(), LabelBrowse::getInstance(),
                                                             SingleBrowse::getInstance()}) {
        v->clearOwnSelection();
        v->clearOwnSearchText();
    }
}

void BrowseUiTest::placeAt(const BrowseLocation& location)
{
    NavigatorUI* nav = NavigatorUI::getInstance();
    NavigatorHistoryEntry entry;
    entry.location = location;
    // Drops forward history past the current index, then pushes the place and points at it as a
    // new navigation does: size 5 at index 2 becomes size 4 at index 3.
    nav->history.resize(nav->currentIndex + 1);
    nav->history.push_back(entry);
    nav->currentIndex = static_cast<std::int32_t>(nav->history.size()) - 1;
    MainWindow::getInstance()->showLabelFilePanel();
}


void BrowseDeviceTest::SetUp()
{
    BrowseUiTest::SetUp();
    // An ASSERT failure inside the base SetUp only returns from it, so this check stops the device
    // setup from running on a broken window.
    if (HasFatalFailure()) return;
    files();
    ProcessHelper& ph = ProcessHelper::getInstance();
    ASSERT_TRUE(simtest::login());
    ASSERT_TRUE(simtest::refreshDeviceList());
    for (const char* id : {qmsim::kHardwareDeviceId, qmsim::kPcDeviceId}) {
        simtest::connect(id);
        // Each device's connection is confirmed by the recorder seeing TASK_DEVICE_CONNECTED for
        // that id.
        ASSERT_EQ(simtest::recorder().waitForId(TASK_DEVICE_CONNECTED, id).taskId, TASK_DEVICE_CONNECTED) << id;
    }
    // Each channel whose hello answers asks for a token again; work starts
    // once the client holds the device's newest.
    qmsim::SimWorld& world = simtest::world();
    for (qmsim::SimDevice* device : {&world.hardware, &world.pc}) {
        ASSERT_TRUE(shelltest::WaitFor(
            [&] {
                std::string token, key;
                // Done once the client's token for the device equals the device's current access
                // token.
                return ph.getDeviceToken(device->faccid(), token, key) && token == device->accessToken();
            },
            60000));
    }
    DBHelper& db = DBHelper::getInstance();
    ASSERT_TRUE(db.saveLoginResult(qmsim::kMobile, "", false, false));
    // Files and labels are sorted by type 0, descending, whatever an earlier test left.
    db.setFileSortType(0);
    db.setFileSortAsc(false);
    db.setLabelSortType(0);
    db.setLabelSortAsc(false);
    // Toggling only when off ends with file list mode, label list mode and label mode all on.
    if (!db.isFileListMode()) db.toggleFileListMode();
    if (!db.isLabelListMode()) db.toggleLabelListMode();
    if (!db.isLabelMode()) db.toggleLabelMode();
    // Faults are cleared here and again in TearDown, so one test's faults never reach the next.
    world.hardware.clearFaults();
    world.pc.clearFaults();
}

void BrowseDeviceTest::TearDown()
{
    simtest::world().hardware.clearFaults();
    simtest::world().pc.clearFaults();
    // The base TearDown runs last, after the device faults are cleared.
    BrowseUiTest::TearDown();
}

void BrowseDeviceTest::openDevice(const std::string& deviceId)
{
    HomeDevicesUI::openDevice(deviceId);
    // These ASSERTs return only from openDevice; the calling test keeps running unless it checks
    // HasFatalFailure.
    ASSERT_TRUE(SingleBrowse::getInstance()->IsVisible());
    ASSERT_TRUE(waitSettled(SingleBrowse::getInstance()));
}

}  // namespace browsetest
