// The navigator: history pushes, back and forward, the device-root
// breadcrumb built at once, deeper places handed on to the path query, and
// breadcrumb nodes that do not fit going behind the overflow button.
#include "dispatch/ShellTestSupport.h"

#include "engine/FileServiceUi.h"
#include "results/TaskIds.h"
#include "navigator/NavigatorUI.h"
#include "ui/common/CommonButton.h"
#include "shell/ShellStart.h"
#include "support/TestShell.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::App();
        ASSERT_TRUE(StartResultDispatcher(qmtest::windowShell()));
        n = NavigatorUI::getInstance();
        // Back to a fresh history: home only.
        n->history.resize(1);
        n->currentIndex = 0;
        n->appendHistoryLabel("", "", "", 0, 0, L"");
    }
    NavigatorUI* n = nullptr;
};

TEST_F(NavigatorTest, HistoryPushesBackAndForward)
{
    EXPECT_TRUE(n->getCurrentLocation().facc_id.empty());
    EXPECT_TRUE(n->backButton->disabled);
    EXPECT_TRUE(n->forwardButton->disabled);

    n->appendHistoryLabel("vkh1", "0", "12", 0, 0, L"照片");
    n->appendHistoryLabel("vkh1", "0", "12", 100, 200, L"other name");  // same place: no entry
    EXPECT_EQ(n->history.size(), 2u);
    n->appendHistoryPath("vkp1", L"", L"D:\\docs", 0, 0, L"docs");
    EXPECT_EQ(n->history.size(), 3u);
    EXPECT_FALSE(n->backButton->disabled);
    EXPECT_TRUE(n->forwardButton->disabled);

    n->goBack();
    EXPECT_EQ(n->currentIndex, 1);
    EXPECT_EQ(n->getCurrentLocation().label_id, "12");
    EXPECT_FALSE(n->forwardButton->disabled);
    n->goForward();
    EXPECT_EQ(n->getCurrentLocation().path, L"D:\\docs");
    n->goBack();
    // A new place after going back drops the forward entries.
    n->appendHistoryLabel("vkh1", "12", "13", 0, 0, L"");
    EXPECT_EQ(n->history.size(), 3u);
    EXPECT_EQ(n->getCurrentLocation().label_id, "13");
    EXPECT_TRUE(n->forwardButton->disabled);

    // The engine asks where the user is: on the UI thread it gets the
    // current place, on any other thread nothing.
    EXPECT_EQ(UiNavigatorGetCurrentLocation().label_id, "13");
    std::string elsewhere = "unset";
    std::thread([&] { elsewhere = UiNavigatorGetCurrentLocation().label_id; }).join();
    EXPECT_EQ(elsewhere, "");

    n->currentIndex = 0;
    n->goBack();  // at the first entry: nothing
    EXPECT_EQ(n->currentIndex, 0);
}

TEST_F(NavigatorTest, DeviceRootsGetTheirNodeAtOnceDeeperPlacesAskTheDevice)
{
    TaskPayload root(new NavigateRequest{"vkh1", L"", L"0", L"", L"", L""});
    // Handled at once on this thread, ahead of the echoes of navigations
    // that other tests posted.
    ProcessUIHelper& dispatcher = ProcessUIHelper::getInstance();
    dispatcher.dispatch(TASK_NAVIGATE, root);
    EXPECT_TRUE(root.empty());
    EXPECT_EQ(n->getCurrentLocation().label_id, "0");
    EXPECT_EQ(n->nodeList.size(), 1u);
    EXPECT_FALSE(n->loading->IsVisible());

    n->showLoadingLook();
    TaskPayload deeper(new NavigateRequest{"vkp1", L"", L"", L"C:\\", L"C:\\a", L"a"});
    dispatcher.dispatch(TASK_NAVIGATE, deeper);
    EXPECT_TRUE(deeper.empty());  // handed on to the path query
    EXPECT_EQ(n->getCurrentLocation().path, L"C:\\a");
    EXPECT_TRUE(n->loading->IsVisible());  // the nodes come from the device

    TaskPayload nodes(new PathNodeList{});
    for (const wchar_t* name : {L"PC", L"C:", L"a"}) {
        BrowseLocation l;
        l.facc_id = "vkp1";
        l.name = name;
        nodes.as<PathNodeList>()->nodes.push_back(l);
    }
    dispatcher.dispatch(TASK_PATH_INFO_RESULT, nodes);
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(n->nodeList.size(), 3u);
    EXPECT_FALSE(n->loading->IsVisible());

    TaskPayload home(new NavigateRequest{});
    dispatcher.dispatch(TASK_NAVIGATE, home);
    EXPECT_TRUE(n->getCurrentLocation().facc_id.empty());
    EXPECT_TRUE(n->nodeList.empty());
    EXPECT_EQ(n->pathArea->GetCount(), 0);
}

TEST_F(NavigatorTest, NodesThatDoNotFitGoBehindTheOverflowButton)
{
    auto place = [](int count, const std::wstring& name) {
        std::vector<BrowseLocation> nodes;
        for (int i = 0; i < count; ++i) {
            BrowseLocation l;
            l.facc_id = "vkh1";
            l.label_id = std::to_string(i);
            l.name = name + std::to_wstring(i);
            nodes.push_back(l);
        }
        return nodes;
    };
    auto shownCount = [&] {
        int shown = 0;
        for (CommonButton* node : n->nodeList) shown += node->GetParent() == n->pathArea;
        return shown;
    };
    n->SetPos(RECT{0, 0, 600, 42});
    n->setPathNodes(place(2, L"a"));
    EXPECT_EQ(shownCount(), 2);
    EXPECT_FALSE(n->overflowButton->IsVisible());

    n->setPathNodes(place(12, L"一个很长的文件夹名字一个很长的文件夹名字"));
    EXPECT_EQ(n->nodeList.size(), 12u);
    for (CommonButton* node : n->nodeList) EXPECT_LE(node->GetFixedWidth(), 200);
    EXPECT_LT(shownCount(), 12);
    EXPECT_TRUE(n->overflowButton->IsVisible());
    // The newest nodes are the ones shown.
    EXPECT_EQ(n->nodeList.back()->GetParent(), n->pathArea);
    EXPECT_NE(n->nodeList.front()->GetParent(), n->pathArea);

    // A hidden node stays reachable and opens its place.
    n->onNodeClick(n->nodeList.front());
    EXPECT_EQ(n->getCurrentLocation().label_id, "0");
}

}  // namespace
