// The device list result: cards and tree rows follow the cloud's list
// (devices only, each once, removed when no longer listed), and the device
// tree shows the cards' connection state.
#include "dispatch/ShellTestSupport.h"

#include "backup/BackupWindow.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "ui/common/HomeDeviceItem.h"
#include "home/HomeDevicesUI.h"
#include "main_window/DevicesTreeUI.h"
#include "platform/ui/UIWin32.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonWaitingUI.h"
#include "store/DBHelper.h"
#include "peers/SimPicture.h"
#include "quillmerecommon/TextConvert.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

#include <fstream>

#include <json/reader.h>

#include <gtest/gtest.h>

namespace {

// Returns whatever value the reader produced. Every text passed in here is well-formed JSON,
// including the "not a list" step, which is an object rather than an array.
Json::Value list(const char* text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// The list is stored on ProcessHelper before the refresh task is sent. The task itself carries an
// empty payload, so the stored list is the only thing the refresh handler has to show.
void deliverList(const char* text)
{
    ProcessHelper::getInstance().storeFriendList(list(text));
    TaskPayload none;
    shelltest::SendFromWorker(TASK_REFRESH_DEVICE_LIST, none);
}

// Collects the tree's ids in the iteration order of its forward map. The comparisons below expect
// this order to match the cards' order.
std::vector<std::string> treeIds()
{
    std::vector<std::string> ids;
    for (const auto& [id, item] : DevicesTreeUI::getInstance()->devices.forward) ids.push_back(id);
    return ids;
}

// Steps run in sequence against the same page. Each delivered list replaces the previous one, so
// ids missing from a step's list must lose their card and row.
TEST(DeviceListTest, CardsAndTreeRowsFollowTheList)
{
    shelltest::App();
    ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
    HomeDevicesUI* home = HomeDevicesUI::getInstance();
    // The waiting view is shown first, so that each step's check that it is hidden proves the
    // delivered list hid it.
    home->showWaiting();

    // what labels the step in failure traces, list is the JSON delivered, and ids holds the
    // expected card ids in order.
    struct Step {
        const char* what;
        const char* list;
        std::vector<std::string> ids;
    };
    // In the first step u1, with accountType 1, gets no card. In the third step vkhA keeps its
    // card after its type becomes 3. In the hostile step only vkpB is expected, so vkhA disappears
    // and none of the malformed entries gains a card.
    const Step steps[] = {
        {"two devices and a friend",
         R"([{"faccid":"vkhA","accountType":100},{"faccid":"vkpB","accountType":100},
             {"faccid":"u1","accountType":1}])",
         {"vkhA", "vkpB"}},
        {"a device listed twice",
         R"([{"faccid":"vkhA","accountType":100},{"faccid":"vkhA","accountType":100},
             {"faccid":"vkpB","accountType":100}])",
         {"vkhA", "vkpB"}},
        {"a device whose type changed stays", R"([{"faccid":"vkhA","accountType":3},{"faccid":"vkpB","accountType":100}])",
         {"vkhA", "vkpB"}},
        {"hostile entries", R"([{"faccid":7,"accountType":100},{"accountType":100},{"faccid":"","accountType":"100"},
             "vkhX",null,{"faccid":"vkhY","accountType":4294967296},{"faccid":"vkhZ","accountType":1e300},
             {"faccid":"vkhW","accountType":100.5},{"faccid":"vkpB","accountType":100}])",
         {"vkpB"}},
        {"an empty list", "[]", {}},
        {"not a list", R"({"faccid":"vkhA","accountType":100})", {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        deliverList(s.list);
        EXPECT_EQ(home->getDeviceIds(), s.ids);
        // GetCount returns int, so the expected size is cast to compare without a sign mismatch.
        EXPECT_EQ(home->tiles->GetCount(), static_cast<int>(s.ids.size()));
        EXPECT_EQ(treeIds(), s.ids);
        // The tiles stay visible and the waiting view stays hidden even for the empty and
        // non-array lists.
        EXPECT_TRUE(home->tiles->IsVisible());
        EXPECT_FALSE(home->waiting->IsVisible());
    }
    // After an empty list folded the tree, a newly bound device is seen.
    deliverList(R"([{"faccid":"vkhN","accountType":100}])");
    ASSERT_NE(DevicesTreeUI::getInstance()->itemOf("vkhN"), nullptr);
    EXPECT_TRUE(DevicesTreeUI::getInstance()->itemOf("vkhN")->IsVisible());
    // Delivering an empty list must not leave the root collapsed for the next device that arrives.
    EXPECT_TRUE(DevicesTreeUI::getInstance()->root->isExpanded());
    // The backup settings window is ready, and not shown.
    ASSERT_NE(BackupWindow::existingInstance(), nullptr);
    EXPECT_FALSE(IsWindowVisible(BackupWindow::existingInstance()->GetHWND()));
    // Clears all cards and rows so that later tests start from an empty list.
    deliverList("[]");
}

TEST(DeviceListTest, TheTreeRowFollowsTheCardsState)
{
    shelltest::App();
    ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
    deliverList(R"([{"faccid":"vkhT","accountType":100}])");
    // The results below are handled at once on this thread, ahead of what
    // the card's own connection attempt may report meanwhile.
    ProcessUIHelper& dispatcher = ProcessUIHelper::getInstance();
    HomeDeviceItem* card = HomeDevicesUI::getInstance()->findCard("vkhT");
    CommonTreeItem* row = DevicesTreeUI::getInstance()->itemOf("vkhT");
    ASSERT_TRUE(card && row);
    // The payload is a temporary that lives until the end of this full expression, which is long
    // enough for the synchronous dispatch.
    dispatcher.dispatch(TASK_DEVICE_OFFLINE, *std::make_unique<TaskPayload>(new DeviceText{"vkhT", L""}));
    EXPECT_FALSE(row->icon->active);
    // Grey text for the offline row; the connected colour is checked below.
    EXPECT_EQ(row->label->GetTextColor(), 0xFF868686u);
    EXPECT_EQ(std::wstring(card->statusLabel->GetText()), L"已离线");

    TaskPayload connected(new DeviceText{"vkhT", L""});
    dispatcher.dispatch(TASK_DEVICE_CONNECTED, connected);
    EXPECT_TRUE(card->isOnline());
    EXPECT_TRUE(row->icon->active);
    EXPECT_EQ(row->label->GetTextColor(), 0xFF1F1C1Bu);

    // The error text is expected on the card word for word.
    TaskPayload error(new DeviceText{"vkhT", L"(设备:2078)设备未绑定"});
    dispatcher.dispatch(TASK_DEVICE_CONNECT_ERROR, error);
    EXPECT_FALSE(card->isOnline());
    EXPECT_EQ(std::wstring(card->statusLabel->GetText()), L"(设备:2078)设备未绑定");
    EXPECT_FALSE(row->icon->active);

    // Results for a device without a card change nothing and are freed.
    TaskPayload stray(new DeviceText{"vkhGone", L""});
    // This goes through the worker path, unlike the direct dispatch calls above, so the handler's
    // release of the payload can be observed.
    shelltest::SendFromWorker(TASK_DEVICE_OFFLINE, stray);
    EXPECT_TRUE(stray.empty());
    deliverList("[]");
}

}  // namespace

// A downloaded device picture that does not decode (an error page, a cut
// file) leaves the row's default picture; one that decodes replaces it.
TEST(DeviceListTest, TheTreeRowKeepsItsDefaultPictureUnlessTheDownloadedOneDecodes)
{
    shelltest::App();
    ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
    DBHelper& db = DBHelper::getInstance();
    // Upgrading runs only when creating the main tables reports success.
    if (db.createMainTables()) db.upgradeMainTables();
    struct Case {
        const char* id;
        std::string bytes;
        bool shown;
    };
    // The first two byte strings must not decode and so keep the default picture. The third is a
    // picture generated by the simulator and must replace it.
    const Case cases[] = {
        {"vkhPicBad", std::string("\x89PNG\r\n\x1a\n-hw-", 12), false},
        {"vkhPicHtml", "<html>502</html>", false},
        {"vkhPicGood", qmsim::AvatarPng("-hw-"), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(db.setDeviceThumbUrl(c.id, std::string("http://127.0.0.1/files/") + c.id + ".png"));
        std::wstring path;
        // The thumbnail path comes from the database for the id just stored, and the downloaded
        // bytes are written there before the list arrives.
        db.getDeviceThumbnailPath(c.id, path);
        std::ofstream(WideToUtf8(path), std::ios::binary) << c.bytes;
        // Builds a one-device list per case, so each case's row is made afresh.
        deliverList((std::string(R"([{"faccid":")") + c.id + R"(","accountType":100}])").c_str());
        CommonTreeItem* row = DevicesTreeUI::getInstance()->itemOf(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_EQ(row->icon->imagePath == path, c.shown) << c.id << " shows " << WideToUtf8(row->icon->imagePath);
        // The default picture is recognised by "nas_" in its path, so exactly one of this check
        // and the one above holds per case.
        EXPECT_EQ(row->icon->imagePath.find(L"nas_") != std::wstring::npos, !c.shown) << c.id;
    }
    // An empty list removes the three test devices again.
    deliverList("[]");
}
