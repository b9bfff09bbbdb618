// The save window's destination tree fed through the dispatcher as the
// engine feeds it: rows of an answer land once, under every row of the
// listed node, and answers the tree did not ask for (or no longer waits
// for) change nothing.
#include "DetailSaveTestSupport.h"

#include "engine/FileServiceRecords.h"
#include "results/TaskIds.h"
#include "save/NasTreeUI.h"
#include "save/SaveWindow.h"
#include "SaveTreeRows.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/WeakHintUI.h"

#include <json/reader.h>

#include <vector>
#include "support/ParseJson.h"

namespace {

Json::Value device(const std::string& id)
{
    Json::Value d(Json::objectValue);
    d["faccid"] = id;
    d["accountType"] = 100;
    return d;
}

std::vector<std::wstring> childNames(CommonTreeItem* row)
{
    std::vector<std::wstring> names;
    if (!row || !tree()->items.count(row)) return names;
    for (CommonTreeItem* child : tree()->items[row].children) names.push_back(child->label->GetText());
    return names;
}

CommonTreeItem* childNamed(CommonTreeItem* row, const std::wstring& name)
{
    if (!row || !tree()->items.count(row)) return nullptr;
    for (CommonTreeItem* child : tree()->items[row].children)
        if (name == child->label->GetText()) return child;
    return nullptr;
}

// One page of a listing as the engine delivers it.
void deliver(const std::string& deviceId, const std::string& labelId, const std::wstring& path,
             std::vector<std::wstring> parents, const char* answer, bool appended = false, int requester = 1)
{
    auto* result = new TreeChildrenResult();
    result->faccId = deviceId;
    result->labelId = labelId;
    result->path = path;
    result->offset = appended ? 100 : 0;
    result->requester = requester;
    result->requesterCopy = requester;
    result->parents = std::move(parents);
    result->appended = appended;
    result->answer = J(answer);
    TaskPayload payload(result);
    shelltest::SendFromWorker(TASK_LIST_TREE_CHILDREN, payload);
}

std::vector<TreeChildrenRequest> g_posted;

// The made-up devices of these tests are never asked: their listings are
// recorded, and the test hands over the answers.
class NasTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dstest::App();
        g_posted.clear();
        saved = NasTreeUI::postListing;
        NasTreeUI::postListing = [](TreeChildrenRequest* request) {
            g_posted.push_back(*request);
            delete request;
        };
    }
    void TearDown() override { NasTreeUI::postListing = saved; }
    void (*saved)(TreeChildrenRequest*) = nullptr;
};

TEST_F(NasTreeTest, AnswersFillEveryRowOfTheListedNodeAndNeverTwice)
{
    const std::string dev = "vkh8880001";
    SaveWindow::getInstance()->addDevice(device(dev));
    CommonTreeItem* row = deviceRow(dev);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->icon->active);

    // Expanded, collapsed and expanded again: two requests, two answers.
    tree()->requestSaveTreeChildren(dev, L"0");
    tree()->requestSaveTreeChildren(dev, L"0");
    const char* first = R"({"labels":[{"label_id":101,"name":"甲"},{"label_id":102,"name":"乙"}],"count":3})";
    deliver(dev, "0", L"", {L""}, first);
    EXPECT_EQ(childNames(row), (std::vector<std::wstring>{L"甲", L"乙"}));
    deliver(dev, "0", L"", {L""}, first);
    // A later page that repeats an entry of the first one.
    deliver(dev, "0", L"", {L""}, R"({"labels":[{"label_id":102,"name":"乙"},{"label_id":"9223372036854775807","name":"丙"}]})",
            true);
    EXPECT_EQ(childNames(row), (std::vector<std::wstring>{L"甲", L"乙", L"丙"}));
    EXPECT_EQ(tree()->findRow(dev, L"9223372036854775807", L"0"), childNamed(row, L"丙"));
    // No third request: a third answer is not applied.
    deliver(dev, "0", L"", {L""}, R"({"labels":[{"label_id":104,"name":"丁"}]})");
    EXPECT_EQ(childNames(row), (std::vector<std::wstring>{L"甲", L"乙", L"丙"}));

    // One label under two parents has a row under each; one answer fills
    // both and ends the loading look of both.
    CommonTreeItem* a = childNamed(row, L"甲");
    CommonTreeItem* b = childNamed(row, L"乙");
    for (auto [parent, id] : {std::pair{a, "101"}, std::pair{b, "102"}}) {
        tree()->requestSaveTreeChildren(dev, Utf8ToWide(id));
        deliver(dev, id, L"", {L"0"}, R"({"labels":[{"label_id":300,"name":"共同"}]})");
        EXPECT_EQ(childNames(parent), (std::vector<std::wstring>{L"共同"}));
    }
    CommonTreeItem* underA = childNamed(a, L"共同");
    CommonTreeItem* underB = childNamed(b, L"共同");
    underA->setExpanded(true);
    underB->setExpanded(true);
    EXPECT_TRUE(underA->showsSpinner());
    deliver(dev, "300", L"", {L"101", L"102"}, R"({"labels":[{"label_id":400,"name":"孙"}]})");
    EXPECT_EQ(childNames(underA), (std::vector<std::wstring>{L"孙"}));
    EXPECT_EQ(childNames(underB), (std::vector<std::wstring>{L"孙"}));
    EXPECT_FALSE(underA->showsSpinner());
    EXPECT_FALSE(underB->showsSpinner());
    SaveWindow::getInstance()->removeDevice(dev);
}

// The rules of a page hold for every entry of it, however many: an entry
// listed twice in one page is one row (named as it was listed last) at the
// place it was listed first; rows below a closed row stay hidden until it
// opens, and a later page's rows come after the earlier ones; a listing
// asked for again replaces the rows with fresh ones; a label row's picture
// follows the folder view setting as the listing found it.
TEST_F(NasTreeTest, APagesEntriesFollowTheRulesOfOneEntry)
{
    const std::string dev = "vkh8880004";
    SaveWindow::getInstance()->addDevice(device(dev));
    CommonTreeItem* row = deviceRow(dev);
    ASSERT_NE(row, nullptr);
    // Opened as a user opens a connected device's row (this made-up device
    // has no connection to ask), and its listing asked for by hand.
    const auto hook = row->onExpandChanged;
    row->onExpandChanged = nullptr;
    row->setExpanded(true);
    row->onExpandChanged = hook;
    tree()->requestSaveTreeChildren(dev, L"0");
    deliver(dev, "0", L"", {L""},
            R"({"labels":[{"label_id":701,"name":"甲"},{"label_id":702,"name":"乙"},{"label_id":701,"name":"甲二"}]})");
    EXPECT_EQ(childNames(row), (std::vector<std::wstring>{L"甲二", L"乙"}));
    CommonTreeItem* a = tree()->findRow(dev, L"701", L"0");
    ASSERT_EQ(a, childNamed(row, L"甲二"));

    // A page for a row that is closed: its rows are there, hidden.
    tree()->requestSaveTreeChildren(dev, L"701");
    deliver(dev, "701", L"", {L"0"}, R"({"labels":[{"label_id":711,"name":"一"},{"label_id":712,"name":"二"}]})");
    EXPECT_FALSE(a->isExpanded());
    for (CommonTreeItem* child : tree()->items[a].children) EXPECT_FALSE(child->IsVisible());
    a->setExpanded(true);  // asks again: the next first page re-lists
    for (CommonTreeItem* child : tree()->items[a].children) EXPECT_TRUE(child->IsVisible());
    deliver(dev, "701", L"", {L"0"}, R"({"labels":[{"label_id":713,"name":"三"},{"label_id":711,"name":"一"}]})",
            true);
    EXPECT_EQ(childNames(a), (std::vector<std::wstring>{L"一", L"二", L"三"}));
    for (CommonTreeItem* child : tree()->items[a].children) EXPECT_TRUE(child->IsVisible());

    // Listed again (the expansion's request): fresh rows of the new answer.
    const bool labelMode = DBHelper::getInstance().isLabelMode();
    DBHelper::getInstance().toggleLabelMode();
    deliver(dev, "701", L"", {L"0"}, R"({"labels":[{"label_id":712,"name":"二"},{"label_id":711,"name":"一"}]})");
    EXPECT_EQ(childNames(a), (std::vector<std::wstring>{L"二", L"一"}));
    CommonTreeItem* again = tree()->findRow(dev, L"711", L"701");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, childNamed(a, L"一"));
    EXPECT_TRUE(again->IsVisible());
    auto picture = [](CommonTreeItem* r) { return std::wstring(r->icon->picture()->GetBkImage()); };
    const wchar_t* now = labelMode ? L"folder_4.png" : L"folder_2.png";
    const wchar_t* then = labelMode ? L"folder_2.png" : L"folder_4.png";
    EXPECT_NE(picture(again).find(now), std::wstring::npos) << WideToUtf8(picture(again));
    EXPECT_NE(picture(a).find(then), std::wstring::npos) << WideToUtf8(picture(a));
    DBHelper::getInstance().toggleLabelMode();
    ASSERT_EQ(DBHelper::getInstance().isLabelMode(), labelMode);
    SaveWindow::getInstance()->removeDevice(dev);
    EXPECT_EQ(tree()->findRow(dev, L"711", L"701"), nullptr);
    EXPECT_EQ(tree()->findRow(dev, L"701", L"0"), nullptr);
}

TEST_F(NasTreeTest, PcHostedFoldersAreKeyedBySingleBackslashPaths)
{
    const std::string dev = "vkp8880001";
    SaveWindow::getInstance()->addDevice(device(dev));
    CommonTreeItem* row = deviceRow(dev);
    tree()->requestSaveTreeChildren(dev, L"");
    deliver(dev, "", L"", {L""}, R"({"data":[{"name":"D:","path":"D:\\\\\\\\"}],"count":1})");
    ASSERT_EQ(childNames(row), (std::vector<std::wstring>{L"D:"}));
    ASSERT_NE(tree()->findRow(dev, L"D:\\", L""), nullptr);
    tree()->requestSaveTreeChildren(dev, L"D:\\");
    deliver(dev, "", L"D:\\", {L""}, R"({"data":[{"name":"\\u6587\\u6863","path":"D:\\\\\\\\\\u6587\\u6863"}],"count":1})");
    CommonTreeItem* docs = tree()->findRow(dev, L"D:\\文档", L"D:\\");
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(std::wstring(docs->label->GetText()), L"文档");

    // A click on a folder chooses it; a click on a device row chooses nothing.
    SaveWindow* w = SaveWindow::getInstance();
    w->destinationDeviceId.clear();
    tree()->OnItemClick(row);
    EXPECT_EQ(w->destinationDeviceId, "");
    tree()->OnItemClick(docs);
    EXPECT_EQ(w->destinationDeviceId, dev);
    EXPECT_EQ(w->destinationId, L"D:\\文档");
    EXPECT_TRUE(w->okButton->IsEnabled());

    // Disconnected: the rows go and the row greys; connected again: active.
    tree()->updateDeviceState(dev, true);
    EXPECT_TRUE(row->icon->active);
    tree()->updateDeviceState(dev, false);
    EXPECT_TRUE(childNames(row).empty());
    EXPECT_EQ(tree()->findRow(dev, L"D:\\文档", L"D:\\"), nullptr);
    EXPECT_FALSE(row->icon->active);
    SaveWindow::getInstance()->removeDevice(dev);
}

TEST_F(NasTreeTest, AnswersTheTreeDidNotAskForChangeNothing)
{
    const char* answer = R"({"labels":[{"label_id":501,"name":"x"}],"count":1})";
    struct Case {
        const char* what;
        std::function<void(const std::string& dev)> before;  // after the device row and its request
        std::string answeringDevice;                          // empty: the case's device
        std::string labelId;
        bool appended;
        int requester;
    };
    const Case cases[] = {
        {"the navigation pane's request", [](const std::string&) {}, "", "0", false, 0},
        {"a device the tree does not hold", [](const std::string&) {}, "vkh8889999", "0", false, 1},
        {"a node never asked for", [](const std::string&) {}, "", "55", false, 1},
        {"a later page without its first", [](const std::string&) {}, "", "0", true, 1},
        {"the device removed and added again",
         [](const std::string& dev) {
             SaveWindow::getInstance()->removeDevice(dev);
             SaveWindow::getInstance()->addDevice(device(dev));
         },
         "", "0", false, 1},
        {"the device disconnected", [](const std::string& dev) { tree()->updateDeviceState(dev, false); }, "", "0",
         false, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dev = "vkh888100" + std::to_string(n++);
        SaveWindow::getInstance()->addDevice(device(dev));
        tree()->requestSaveTreeChildren(dev, L"0");
        c.before(dev);
        const std::string from = c.answeringDevice.empty() ? dev : c.answeringDevice;
        deliver(from, c.labelId, L"", {c.labelId == "0" ? L"" : L"0"}, answer, c.appended, c.requester);
        EXPECT_TRUE(childNames(deviceRow(dev)).empty());
        EXPECT_EQ(tree()->findRow(from, L"501", L"0"), nullptr);
        SaveWindow::getInstance()->removeDevice(dev);
    }
}

TEST_F(NasTreeTest, AFailedListingClosesTheWaitingRowSoTheNextExpansionAsksAgain)
{
    const std::string dev = "vkh8880003";
    SaveWindow::getInstance()->addDevice(device(dev));
    ASSERT_NE(deviceRow(dev), nullptr);
    tree()->requestSaveTreeChildren(dev, L"0");
    deliver(dev, "0", L"", {L""}, R"({"labels":[{"label_id":601,"name":"a"},{"label_id":602,"name":"b"}]})");
    CommonTreeItem* waiting = tree()->findRow(dev, L"601", L"0");
    CommonTreeItem* filled = tree()->findRow(dev, L"602", L"0");
    ASSERT_TRUE(waiting && filled);
    waiting->setExpanded(true);
    filled->setExpanded(true);
    ASSERT_EQ(g_posted.size(), 3u);
    EXPECT_EQ(g_posted[1].labelId, "601");
    EXPECT_EQ(g_posted[2].labelId, "602");
    EXPECT_EQ(g_posted[2].requester, 1);
    deliver(dev, "602", L"", {L"0"}, R"({"labels":[{"label_id":603,"name":"c"}]})");
    ASSERT_TRUE(waiting->showsSpinner());

    for (const char* id : {"601", "602"}) {
        TaskPayload notice(new TreeNodeNotice{dev, id, L""});
        shelltest::SendFromWorker(TASK_TREE_NODE_FAILED, notice);
    }
    EXPECT_FALSE(waiting->showsSpinner());
    EXPECT_FALSE(waiting->isExpanded());
    EXPECT_TRUE(waiting->expander->IsVisible()) << "the row can be expanded again";
    EXPECT_TRUE(filled->isExpanded()) << "a row with children keeps them";
    EXPECT_EQ(childNames(filled), (std::vector<std::wstring>{L"c"}));
    SaveWindow::getInstance()->removeDevice(dev);
}

TEST_F(NasTreeTest, DeviceCardsReportTheirStateExceptTheSourceDevicesOwn)
{
    const std::string dev = "vkh8880002";
    SaveWindow* w = SaveWindow::getInstance();
    w->addDevice(device(dev));
    CommonTreeItem* row = deviceRow(dev);
    tree()->updateDeviceState(dev, true);
    ASSERT_TRUE(row->icon->active);

    HomeDeviceItem card(qmtest::windowShell().context().deviceCards);
    card.buildCard();
    card.setDevice(device(dev));
    w->sourceDeviceId = dev;
    card.setOffline();
    EXPECT_TRUE(row->icon->active) << "the source device's row keeps its state";
    w->sourceDeviceId = "vkp-some-other";
    card.setTimeout();
    EXPECT_FALSE(row->icon->active);

    // Expanding a device the engine holds no connection to asks nothing and
    // says so.
    tree()->updateDeviceState(dev, true);
    row->setExpanded(true);
    EXPECT_TRUE(g_posted.empty());
    EXPECT_FALSE(row->icon->active);
    EXPECT_TRUE(shelltest::WaitFor([] {
        return std::wstring(WeakHintUI::getMainInstance()->label->GetText()).find(L" 设备未连接") != std::wstring::npos;
    }));
    w->removeDevice(dev);
    EXPECT_EQ(deviceRow(dev), nullptr);
}

}  // namespace
