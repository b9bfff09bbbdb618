// The details window: its rows from the item as the browse views hold it,
// the labels and counts the device answers with, one window per item, and
// results that outlive their window.
#include "DetailSaveTestSupport.h"

#include "detail/DetailUI.h"
#include "engine/FileServiceRecords.h"
#include "results/TaskIds.h"
#include "platform/ui/UIList.h"
#include "ui/common/CommonWaitingUI.h"

#include <json/reader.h>

#include <vector>
#include "support/ParseJson.h"

namespace {

// Reads each label's shown text in order, so a whole column of captions or values compares as one
// vector.
std::vector<std::wstring> texts(const std::vector<CLabelUI*>& labels)
{
    std::vector<std::wstring> out;
    for (CLabelUI* l : labels) out.push_back(l->GetText());
    return out;
}

// The label area as lines: a header's text, or the chips of one row joined
// by "|".
std::vector<std::wstring> labelArea(DetailUI* w)
{
    std::vector<std::wstring> lines;
    for (int i = 0; i < w->labelList->GetCount(); ++i) {
        CControlUI* c = w->labelList->GetItemAt(i);
        // A horizontal layout is one row of chips; any other item in the list is taken as a header
        // line with its own text.
        if (auto* row = dynamic_cast<CHorizontalLayoutUI*>(c)) {
            std::wstring line;
            // The bar goes before every chip but the first, so two chips give "s1|s2" with no
            // trailing bar.
            for (int j = 0; j < row->GetCount(); ++j) line += (j ? L"|" : L"") + std::wstring(row->GetItemAt(j)->GetText());
            lines.push_back(line);
        } else {
            lines.push_back(c->GetText());
        }
    }
    return lines;
}

// findWindow fills w only when the key is found. The key is built from the device, the item and
// the file/folder flag, as the show calls build it.
DetailUI* windowOf(const std::string& device, const Json::Value& item, bool isFile)
{
    DetailUI* w = nullptr;
    return DetailUI::findWindow(DetailUI::makeKey(device, item, isFile), w) ? w : nullptr;
}

class DetailWindowTest : public ::testing::Test {
protected:
    // Only the headless application; tests that need the simulated devices call SignIn themselves.
    void SetUp() override { dstest::App(); }
    // Closing every details window here keeps windowsByKey from carrying this test's windows into
    // the next one's counts.
    void TearDown() override { dstest::CloseDetailWindows(); }
};

TEST_F(DetailWindowTest, PcHostedItemsShowTheirRowsAndAskTheDeviceNothing)
{
    // The path arrives with doubled backslashes and an escaped name.
    const Json::Value file = J(R"({"name":"\\u62a5\\u544a.pdf","path":"D:\\\\docs\\\\\\\\a.pdf","size":1536,
        "create_time":1700000000,"modify_time":1700000060,"visite_time":1700000120})");
    // The test treats this device as PC-hosted: the window is filled from the item alone, and the
    // label list below stays empty with no waiting panel.
    DetailUI::showFileDetails("vkp-details-1", file);
    DetailUI* w = windowOf("vkp-details-1", file, true);
    ASSERT_NE(w, nullptr);
    // The JSON text decodes to "D:\\docs\\\\a.pdf" (two, then four backslashes); the key keeps one
    // backslash at each step: "D:\docs\a.pdf".
    EXPECT_EQ(DetailUI::keysByWindow[w].itemId, L"D:\\docs\\a.pdf");
    EXPECT_EQ(texts(w->infoCaptions), (std::vector<std::wstring>{L"文件路径 :", L"类型 :", L"大小 :", L"创建时间 :",
                                                                 L"修改时间 :", L"访问时间 :"}));
    const std::vector<std::wstring> values = texts(w->infoValues);
    EXPECT_EQ(values[0], L"D:\\docs\\a.pdf");
    EXPECT_EQ(values[1], L"pdf文件");
    // 1536 bytes is 1536 / 1024 = 1.5 KB, shown with two decimals.
    EXPECT_EQ(values[2], L"1.50KB");
    EXPECT_EQ(w->nameBox->getText(), L"报告.pdf");
    EXPECT_EQ(std::wstring(w->nameBox->GetToolTip()), L"报告.pdf");
    EXPECT_FALSE(w->waitingPanel->IsVisible());
    EXPECT_TRUE(w->labelList->IsVisible());
    EXPECT_EQ(w->labelList->GetCount(), 0);
    EXPECT_TRUE(IsWindowVisible(w->GetHWND()));

    const Json::Value folder = J(R"({"name":"docs","path":"D:\\docs","create_time":1,"modify_time":2,"visite_time":3})");
    DetailUI::showFolderDetails("vkp-details-1", folder);
    DetailUI* f = windowOf("vkp-details-1", folder, false);
    ASSERT_NE(f, nullptr);
    // A folder key differs from a file key on the same device, so this opens a second window.
    EXPECT_NE(f, w);
    EXPECT_EQ(texts(f->infoCaptions),
              (std::vector<std::wstring>{L"目录路径 :", L"创建时间 :", L"修改时间 :", L"访问时间 :"}));
    EXPECT_EQ(f->containsValue, nullptr);
}

TEST_F(DetailWindowTest, OneWindowPerItemAndSeparateWindowsForOtherKeys)
{
    const Json::Value file = J(R"({"file_id":7,"file_name":"a.jpg"})");
    const Json::Value label = J(R"({"label_id":7,"name":"a"})");
    // Windows may remain from earlier tests, so the counts below are checked as growth from this
    // value.
    const std::size_t before = DetailUI::windowsByKey.size();
    DetailUI::showFileDetails("vkh-details-2", file);
    DetailUI::showFileDetails("vkh-details-2", file);
    // The second call with the same key reuses the open window: one more, not two.
    EXPECT_EQ(DetailUI::windowsByKey.size(), before + 1);
    // The same id as a label, and the same file on another device.
    DetailUI::showFolderDetails("vkh-details-2", label);
    DetailUI::showFileDetails("vkh-details-3", file);
    EXPECT_EQ(DetailUI::windowsByKey.size(), before + 3);
    EXPECT_EQ(DetailUI::keysByWindow.size(), before + 3);

    // Closed: it leaves both maps; the next request makes a new window.
    DetailUI* first = windowOf("vkh-details-2", file, true);
    ASSERT_NE(first, nullptr);
    // Results find their window through this tag. A new window for the same key must get a
    // different tag, so a late result for the closed one cannot land in it.
    void* oldTag = first->requestTag();
    SendMessageW(first->GetHWND(), WM_CLOSE, 0, 0);
    EXPECT_EQ(windowOf("vkh-details-2", file, true), nullptr);
    EXPECT_EQ(DetailUI::keysByWindow.size(), before + 2);
    DetailUI::showFileDetails("vkh-details-2", file);
    DetailUI* again = windowOf("vkh-details-2", file, true);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->requestTag(), oldTag);
}

TEST_F(DetailWindowTest, LabelsGoFourChipsToARowSystemBeforeCustom)
{
    const Json::Value file = J(R"({"file_id":11,"file_name":"a.txt","file_size":10})");
    DetailUI::showFileDetails("vkh-details-4", file);
    DetailUI* w = windowOf("vkh-details-4", file, true);
    ASSERT_NE(w, nullptr);
    // This file's labels come from the device, so the window waits: loading panel shown, label
    // list hidden.
    EXPECT_TRUE(w->waitingPanel->IsVisible());
    EXPECT_FALSE(w->labelList->IsVisible());
    EXPECT_EQ(std::wstring(w->waitingPanel->label->GetText()), L"加载中...");
    // Readable on its white panel: a dark text.
    const DWORD c = w->waitingPanel->label->GetTextColor();
    // Sums the three low bytes, read as the red, green and blue of the colour. A sum under 384
    // means the channels average below mid-grey.
    EXPECT_LT(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF), 3u * 0x80);

    struct Case {
        const char* what;
        const char* reply;
        std::vector<std::wstring> lines;
    };
    // Every case is applied to the same window in turn. The exact expected lines also show that
    // each answer replaces the earlier rows rather than adding to them.
    const Case cases[] = {
        {"five system labels, types 2 and -1 count as system",
         R"({"labels":[{"name":"s1","type":2},{"name":"s2","type":-1},{"name":"s3","type":5},{"name":"s4","type":6},{"name":"s5","type":7}]})",
         {L"系统标签:", L"s1|s2|s3|s4", L"s5"}},
        {"both kinds, in answer order",
         R"({"labels":[{"name":"c1","type":0},{"name":"s1","type":3},{"name":"c2","type":0}]})",
         {L"系统标签:", L"s1", L"自定义标签:", L"c1|c2"}},
        {"no array", R"({"code":0})", {}},
        {"entries that are not objects", R"({"labels":[1,"x",null,{"name":"c","type":0}]})", {L"自定义标签:", L"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Carries this window's own tag, so applyResult accepts the result.
        DetailsResult result{J(c.reply), w->requestTag(), true};
        DetailUI::applyResult(result);
        EXPECT_EQ(labelArea(w), c.lines);
        EXPECT_FALSE(w->waitingPanel->IsVisible());
        EXPECT_TRUE(w->labelList->IsVisible());
    }
}

TEST_F(DetailWindowTest, ResultsForAClosedOrUnknownWindowChangeNothing)
{
    // The id is INT64_MAX given as a string; the key keeps it as text, with no numeric loss.
    const Json::Value label = J(R"({"label_id":"9223372036854775807","name":"L","created_time":5})");
    DetailUI::showFolderDetails("vkh-details-5", label);
    DetailUI* closed = windowOf("vkh-details-5", label, false);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(DetailUI::keysByWindow[closed].itemId, L"9223372036854775807");
    void* closedTag = closed->requestTag();
    SendMessageW(closed->GetHWND(), WM_CLOSE, 0, 0);
    // The closed window's object goes, so a newer one may take its place.
    ASSERT_TRUE(shelltest::WaitFor([&] { return windowOf("vkh-details-5", label, false) == nullptr; }));
    DetailUI::showFolderDetails("vkh-details-5", label);
    DetailUI* open = windowOf("vkh-details-5", label, false);
    ASSERT_NE(open, nullptr);

    const Json::Value reply = J(R"({"son_labels_count":3,"son_files_count":12,"parent_labels":[{"name":"x","type":0}]})");
    struct Case {
        const char* what;
        void* window;
    };
    const Case cases[] = {
        {"the closed window", closedTag},
        {"a window never opened", reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7fffffff))},
        {"no window", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Delivered the way a worker thread delivers it. Each case checks that the open window
        // still shows the loading state.
        TaskPayload payload(new DetailsResult{reply, c.window, false});
        shelltest::SendFromWorker(TASK_GET_DETAILS, payload);
        EXPECT_EQ(std::wstring(open->containsValue->GetText()), L"加载中...");
        EXPECT_TRUE(open->waitingPanel->IsVisible());
        EXPECT_EQ(open->labelList->GetCount(), 0);
    }
    // Its own result still arrives.
    TaskPayload own(new DetailsResult{reply, open->requestTag(), false});
    shelltest::SendFromWorker(TASK_GET_DETAILS, own);
    // The counts come from son_labels_count (3) and son_files_count (12) of the reply.
    EXPECT_EQ(std::wstring(open->containsValue->GetText()), L"3目录 / 12文件");
    EXPECT_EQ(labelArea(open), (std::vector<std::wstring>{L"自定义标签:", L"x"}));
}

// Against the simulated devices: the labels of a file, the counts of a
// label (the device answers them inside its "label" record), a second
// opening that asks again.
TEST_F(DetailWindowTest, HardwareItemsShowWhatTheDeviceAnswers)
{
    // SignIn's ASSERTs only return from SignIn itself, so the test checks for a fatal failure and
    // stops.
    dstest::SignIn();
    if (HasFatalFailure()) return;
    qmsim::SimFileTree& hw = *dstest::sim().hw;
    // fav and the second sub-label sit under trip, as do both files. trip therefore holds 2 labels
    // and 2 files, the counts checked at the end.
    const long long trip = hw.addLabel(2, "旅行", 0);
    const long long fav = hw.addLabel(trip, "收藏", 4);
    hw.addLabel(trip, "子标签一", 0);
    const long long fileId = hw.addFile(trip, "海边.jpg", qmsim::SimBytes("jpeg bytes"));
    ASSERT_TRUE(hw.addFileLabel(fileId, fav));
    hw.addFile(trip, "b.txt", qmsim::SimBytes("b"));

    Json::Value file(Json::objectValue);
    file["file_id"] = Json::Int64(fileId);
    file["file_name"] = "海边.jpg";
    file["file_size"] = 10;
    file["image_shooting_time"] = 1700000000;
    file["updated_time"] = 1700000060;
    DetailUI::showFileDetails(qmsim::kHardwareDeviceId, file);
    DetailUI* w = windowOf(qmsim::kHardwareDeviceId, file, true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(texts(w->infoCaptions),
              (std::vector<std::wstring>{L"类型 :", L"大小 :", L"创建时间 :", L"修改时间 :"}));
    // A 10-byte size is shown as "10.00Bytes", with two decimals even below one KB.
    EXPECT_EQ(texts(w->infoValues)[1], L"10.00Bytes");
    // The label list becomes visible only once the device's answer has been applied, so it serves
    // as the signal to wait for.
    ASSERT_TRUE(shelltest::WaitFor([&] { return w->labelList->IsVisible(); }, 60000));
    const std::vector<std::wstring> lines = labelArea(w);
    // 收藏 (type 4) and the shared space are system labels, 旅行 a custom one.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], L"系统标签:");
    EXPECT_NE(lines[1].find(L"收藏"), std::wstring::npos);
    EXPECT_EQ(lines[lines.size() - 2], L"自定义标签:");
    EXPECT_EQ(lines.back(), L"旅行");

    // Again: the same window, the label area back to loading and rebuilt
    // from the new answer, not doubled.
    DetailUI::showFileDetails(qmsim::kHardwareDeviceId, file);
    EXPECT_EQ(windowOf(qmsim::kHardwareDeviceId, file, true), w);
    EXPECT_TRUE(w->waitingPanel->IsVisible());
    EXPECT_EQ(w->labelList->GetCount(), 0);
    ASSERT_TRUE(shelltest::WaitFor([&] { return w->labelList->IsVisible(); }, 60000));
    // Rebuilt from the second answer, the area is identical to the first, not doubled.
    EXPECT_EQ(labelArea(w), lines);

    Json::Value label(Json::objectValue);
    label["label_id"] = Json::Int64(trip);
    label["name"] = "旅行";
    DetailUI::showFolderDetails(qmsim::kHardwareDeviceId, label);
    DetailUI* l = windowOf(qmsim::kHardwareDeviceId, label, false);
    ASSERT_NE(l, nullptr);
    // A label's contents count is shown as loading until the device answers.
    EXPECT_EQ(std::wstring(l->containsValue->GetText()), L"加载中...");
    ASSERT_TRUE(shelltest::WaitFor([&] { return l->labelList->IsVisible(); }, 60000));
    EXPECT_EQ(std::wstring(l->containsValue->GetText()), L"2目录 / 2文件");
    EXPECT_EQ(labelArea(l).front(), L"系统标签:");
}

}  // namespace
