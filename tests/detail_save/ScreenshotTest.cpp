// Pictures of the details window and the save window with Chinese names,
// long names and a 64-bit label id, for people to look at (QM_SHOT_DPI=192
// draws them at DPI index 4).
#include "DetailSaveTestSupport.h"

#include "detail/DetailUI.h"
#include "engine/FileServiceRecords.h"
#include "save/NasTreeUI.h"
#include "save/SaveWindow.h"
#include "ui/common/CommonButton.h"

#include <json/reader.h>
#include "support/ParseJson.h"

namespace {

// Rows as the dispatcher adds them for an answer (these devices are not
// connected, so nothing is asked of them).
void addLabels(SaveWindow* w, CommonTreeItem* row, const std::string& deviceId, const std::string& parentId,
               const std::string& labelId, const char* labels)
{
    // Expands the row with its onExpandChanged hook cleared, so the expansion runs no hook. The
    // hook is then put back, so later expansions of the row behave as usual.
    auto hook = row->onExpandChanged;
    row->onExpandChanged = nullptr;
    row->setExpanded(true);
    row->onExpandChanged = hook;
    // Each entry of the labels array becomes one TreeNodeData that carries the device, the parent
    // and the label being listed. It is added the way an answer's rows are added.
    for (const Json::Value& entry : J(labels)) {
        TreeNodeData data;
        data.deviceId = deviceId;
        data.labelParentId = parentId;
        data.labelId = labelId;
        data.node = entry;
        w->addLabelNode(data);
    }
    // Ends the listing of this device's label, so the row no longer waits for children.
    w->tree->finishLoading(deviceId, Utf8ToWide(labelId));
}

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override { dstest::App(); }
    // Closes the details windows this test opened, so the next test does not find them by key.
    void TearDown() override { dstest::CloseDetailWindows(); }
};

TEST_F(ScreenshotTest, DetailsWindows)
{
    // A file_id one below the largest 64-bit value, a long Chinese name and a size of about 700 MB
    // test how the window lays these out.
    const Json::Value file = J(R"({"file_id":9223372036854775806,
        "file_name":"二〇二四年夏天在海边拍的全家福照片（原图，未经任何修改）最终版本第三稿.jpg",
        "file_size":734003200,"image_shooting_time":1700000000,"updated_time":1700003600})");
    DetailUI::showFileDetails("vkh-shot-1", file);
    DetailUI* w = nullptr;
    // The key comes from the device, the item and true for a file. The folder window below is
    // looked up with false.
    ASSERT_TRUE(DetailUI::findWindow(DetailUI::makeKey("vkh-shot-1", file, true), w));
    // The result carries the window's own requestTag, so applyResult gives these labels to this
    // window.
    DetailsResult labels{J(R"({"labels":[{"name":"共享空间","type":3},{"name":"照片","type":2},{"name":"视频","type":5},
        {"name":"文档","type":6},{"name":"最近上传","type":7},{"name":"家庭旅行","type":0},
        {"name":"一个很长很长的自定义标签名字","type":0},{"name":"Holiday","type":0}]})"),
                         w->requestTag(), true};
    DetailUI::applyResult(labels);
    dstest::Shoot(w, dstest::ShotPath("details_file"));
    // The rows of a file's window keep apart, as a folder's do: no row
    // touches the next (the title, the name, the facts, the labels).
    auto* layout = static_cast<CContainerUI*>(w->GetPaintManager().FindControl(L"layout"));
    ASSERT_NE(layout, nullptr);
    const CControlUI* above = nullptr;
    for (int i = 0; i < layout->GetCount(); ++i) {
        const CControlUI* row = layout->GetItemAt(i);
        if (!row->IsVisible()) continue;
        if (above) {
            // Hidden rows are skipped and `above` moves only to visible ones, so the gap of at
            // least 10 is measured between neighbouring visible rows.
            EXPECT_GE(row->GetPos().top - above->GetPos().bottom, 10) << "row " << i << " touches the one above";
        }
        above = row;
    }

    const Json::Value label = J(R"({"label_id":9223372036854775807,"name":"标签：我的收藏夹（六十四位编号）",
        "created_time":1600000000,"updated_time":1700000000})");
    DetailUI::showFolderDetails("vkh-shot-1", label);
    ASSERT_TRUE(DetailUI::findWindow(DetailUI::makeKey("vkh-shot-1", label, false), w));
    // The 64-bit label id must be kept as its full decimal text in the window's key.
    EXPECT_EQ(DetailUI::keysByWindow[w].itemId, L"9223372036854775807");
    // Counts beyond 32 bits check how large numbers are shown.
    DetailsResult counts{J(R"({"son_labels_count":123456789012,"son_files_count":9876543210,
        "parent_labels":[{"name":"共享空间","type":3},{"name":"相册","type":0}]})"),
                         w->requestTag(), false};
    DetailUI::applyResult(counts);
    dstest::Shoot(w, dstest::ShotPath("details_label"));

    // No answer comes for this made-up device: the label area keeps waiting.
    const Json::Value waiting = J(R"({"file_id":5,"file_name":"等待中.mp4","file_size":1})");
    DetailUI::showFileDetails("vkh-shot-1", waiting);
    ASSERT_TRUE(DetailUI::findWindow(DetailUI::makeKey("vkh-shot-1", waiting, true), w));
    dstest::Shoot(w, dstest::ShotPath("details_waiting"));

    const Json::Value pcFile = J(R"({"name":"季度报告_最终版.xlsx",
        "path":"D:\\\\共享文件夹\\\\财务部门\\\\二〇二四年\\\\第四季度\\\\季度报告_最终版.xlsx","size":52428,
        "create_time":1700000000,"modify_time":1700000060,"visite_time":1700000120})");
    DetailUI::showFileDetails("vkp-shot-1", pcFile);
    ASSERT_TRUE(DetailUI::findWindow(DetailUI::makeKey("vkp-shot-1", pcFile, true), w));
    dstest::Shoot(w, dstest::ShotPath("details_pc_file"));
}

TEST_F(ScreenshotTest, SaveWindow)
{
    SaveWindow* w = SaveWindow::getInstance();
    Json::Value hw(Json::objectValue);
    hw["faccid"] = "vkh-shot-2";
    Json::Value pc(Json::objectValue);
    pc["faccid"] = "vkp-shot-2";
    w->addDevice(hw);
    w->addDevice(pc);
    // Marks the hardware device with state true before the window opens.
    w->tree->updateDeviceState("vkh-shot-2", true);
    w->open("vkp-shot-2", {J(R"({"name":"a.txt","path":"D:\\a.txt"})")}, false);
    CommonTreeItem* row = nullptr;
    ASSERT_TRUE(w->tree->deviceItems.findValue("vkh-shot-2", row));
    // First level, with parent "" and label "0", gives the device row 私人空间 and 共享空间.
    addLabels(w, row, "vkh-shot-2", "", "0",
              R"([{"label_id":1,"name":"私人空间"},{"label_id":2,"name":"共享空间"}])");
    // findRow takes the device, the label id and its parent id. Here it finds label 2 under 0.
    CommonTreeItem* shared = w->tree->findRow("vkh-shot-2", L"2", L"0");
    ASSERT_NE(shared, nullptr);
    addLabels(w, shared, "vkh-shot-2", "0", "2",
              R"([{"label_id":9223372036854775807,"name":"六十四位编号的标签"},
              {"label_id":301,"name":"一个名字非常非常非常长的标签用来看看树里的文字是否被截断以及省略号是否出现"},
              {"label_id":302,"name":"Photos 2024 – 家庭旅行"}])");
    // Finds the 64-bit label among the three children of label 2.
    CommonTreeItem* big = w->tree->findRow("vkh-shot-2", L"9223372036854775807", L"2");
    ASSERT_NE(big, nullptr);
    // The click makes this label the destination, and the checks below expect its full 64-bit id
    // and the row still shown.
    w->tree->OnItemClick(big);
    big->select();
    EXPECT_EQ(w->destinationId, L"9223372036854775807");
    EXPECT_TRUE(shared->isExpanded());
    EXPECT_TRUE(big->IsVisible());
    dstest::Shoot(w, dstest::ShotPath("save_window"));
    // Cancels and removes both made-up devices, so tests that follow do not see their rows.
    w->cancel();
    w->removeDevice("vkh-shot-2");
    w->removeDevice("vkp-shot-2");
}

}  // namespace
