// The navigator's overflow menu: one row per breadcrumb node that did not
// fit, with the node's own name, and a click that opens the node's place.
#include "MenuTestSupport.h"

#include "menu/AccountMenus.h"
#include "navigator/NavigatorUI.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/CommonButton.h"

#include <gtest/gtest.h>

namespace {

std::vector<BrowseLocation> places(const std::vector<std::wstring>& names)
{
    std::vector<BrowseLocation> nodes;
    for (size_t i = 0; i < names.size(); ++i) {
        BrowseLocation l;
        l.facc_id = "vkh-nav";
        l.parent_label_id = i == 0 ? "" : std::to_string(i - 1);
        l.label_id = std::to_string(i);
        l.name = names[i];
        nodes.push_back(l);
    }
    return nodes;
}

class NavigatorNodeMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        menutest::App();
        n = NavigatorUI::getInstance();
        n->SetPos(RECT{0, 0, 600, 42});
        menu = NavigatorNodeMenu::getInstance();
    }
    // A node's place was asked for: its answers reach the windows before
    // the engine stops.
    void TearDown() override { EXPECT_TRUE(menutest::StopEngine()); }
    NavigatorUI* n = nullptr;
    NavigatorNodeMenu* menu = nullptr;
};

TEST_F(NavigatorNodeMenuTest, NoHiddenNodeGivesNoRows)
{
    n->setPathNodes(places({L"a", L"b"}));
    ASSERT_FALSE(n->overflowButton->IsVisible());
    n->showNodeMenu();
    EXPECT_EQ(menu->rowCount(), 0);
    // Nor while the bar waits for a place.
    n->setPathNodes(places({L"一个很长的文件夹名字一个很长的文件夹名字", L"照片", L"二〇二四年夏天在海边",
                            L"家庭旅行的照片和视频", L"最终版本"}));
    n->showLoadingLook();
    n->showNodeMenu();
    EXPECT_EQ(menu->rowCount(), 0);
}

TEST_F(NavigatorNodeMenuTest, HiddenNodesInOrderWithTheirNamesAndAClickOpensThePlace)
{
    n->setPathNodes(places({L"家里的存储", L"一个很长的文件夹名字一个很长的文件夹名字", L"照片和视频（二〇二四年）",
                            L"夏天在海边拍的全家福", L"Holiday 海边", L"最终版本第三稿"}));
    const std::vector<CommonButton*> hidden = n->hiddenNodes();
    ASSERT_GE(hidden.size(), 2u);
    ASSERT_TRUE(n->overflowButton->IsVisible());

    n->overflowButton->OnClick();
    ASSERT_TRUE(menu->shown);
    EXPECT_EQ(menu->width, 160);
    ASSERT_EQ(menu->rowCount(), static_cast<int>(hidden.size()));
    for (size_t i = 0; i < hidden.size(); ++i) {
        CommonMenuButton* row = menu->rowAt(static_cast<int>(i));
        EXPECT_EQ(std::wstring(row->label->GetText()), hidden[i]->getText()) << i;
        EXPECT_EQ(std::wstring(row->label->GetText()), n->nodeLocations[hidden[i]].name) << i;
        // No check-mark cell in this menu.
        EXPECT_FALSE(cellOf(row->checkMark->GetParent())->IsVisible());
    }
    EXPECT_EQ(std::wstring(menu->rowAt(0)->label->GetText()), L"家里的存储");

    // The second hidden node's row opens that node's place.
    menu->rowAt(1)->OnClick();
    EXPECT_EQ(n->getCurrentLocation().facc_id, "vkh-nav");
    EXPECT_EQ(n->getCurrentLocation().label_id, "1");
}

}  // namespace
