// Shared fixture of the browse view tests: the headless application, the
// main window with the browse views, and (for the device roads) the engine
// signed in to the simulated cloud with both simulated devices connected.
// Results of the browse views go to the real dispatcher; the rest to the
// recorder of the simulated world.
#pragma once

#include "dispatch/ShellTestSupport.h"

#include "ProcessSim.h"
#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "engine/FileServiceRecords.h"
#include "engine/UiHooks.h"
#include "store/DBHelper.h"
#include "main_window/MainWindow.h"
#include "peers/SimFileTree.h"
#include "peers/SimSecrets.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace browsetest {

// The simulated devices' files, made once per program.
struct Files {
    std::shared_ptr<qmsim::SimFileTree> hw;
    std::shared_ptr<qmsim::SimFileTree> pc;
    long long hwBulk = 0;  // 250 files file_000.txt .. file_249.txt
};
Files& files();

// Listing requests as the views send them (first page, no keyword).
inline LabelListRequest labelRequest(const std::string& device, const std::string& label)
{
    LabelListRequest r;
    r.faccId = device;
    r.labelId = label;
    return r;
}
inline PathListRequest pathRequest(const std::string& device, const std::wstring& path)
{
    PathListRequest r;
    r.faccId = device;
    r.path = path;
    return r;
}

// Names of a view's table rows / tiles, in order.
std::vector<std::wstring> rowNames(BrowseView* view);
std::vector<std::wstring> tileNames(BrowseView* view);
// The id of the listed item whose name is `name` ("" when none).
std::wstring idOfName(BrowseView* view, const std::wstring& name);
// Selects the item alone, as a click does (false when it is not listed).
bool selectByName(BrowseView* view, const std::wstring& name);
// Selects the item alone and opens it, as a double click; for a folder or
// label also waits until the navigator is there.
bool openByName(BrowseView* view, const std::wstring& name, bool folder = true);
// Waits until the view shows a page or its retry panel.
bool waitSettled(BrowseView* view, int limitMs = 60000);
// Texts of the toasts shown on the main window since the test began (or
// since clearToasts).
std::vector<std::wstring> toasts();
void clearToasts();
// Whether a toast holding `part` was shown (waits up to limitMs).
bool sawToast(const std::wstring& part, int limitMs = 20000);

// Records a result that is not handed to the windows (the simulated
// world's recorder, with the device and text of a DeviceText).
void recordResult(int taskId, TaskPayload& payload);

// Headless application and main window; no devices.
class BrowseUiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    // Puts the views into a known state: the side-by-side panes shown, the
    // navigator at `location`.
    void placeAt(const BrowseLocation& location);
};

// Signed in, both devices connected, browse results routed to the views.
class BrowseDeviceTest : public BrowseUiTest {
protected:
    // The simulated devices' files are made before the suite's first test:
    // made in whichever device test came first, they made its time hang on
    // the order.
    static void SetUpTestSuite()
    {
        BrowseUiTest::SetUpTestSuite();
        files();
    }
    void SetUp() override;
    void TearDown() override;
    // Opens a device's root (as its card does) and waits for the root page.
    void openDevice(const std::string& deviceId);
};

}  // namespace browsetest
