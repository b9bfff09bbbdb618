// The name column of the transfer lists at the size a window opens with for
// a new user:
// names keep room for about 20 characters, a longer name ends in "…" inside
// its cell and shows whole in its tooltip, a short one is drawn whole.
// Screenshots go to the screenshot folder (QM_SHOT_DPI=192 for index 4).
#include "TaskTestSupport.h"

#include "platform/ui/UIHost.h"
#include "platform/ui/UIRender.h"
#include "support/InkBounds.h"
#include "support/ScreenshotDir.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonTableHeader.h"
#include "ui/common/CommonTableName.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

using namespace tasktest;

namespace {

class TaskNameColumnTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpApp(); }
};

const std::wstring kLong = L"一个名字很长很长的视频文件_2023年家庭聚会记录_完整版本_final_version_copy.mp4";
const std::wstring kShort = L"a.txt";

// What the name cell of a row drew: the ink inside its label.
struct DrawnName {
    RECT box{};
    InkBounds ink;
    // Height of the ink in the last stretch of the text as wide as half
    // the text's height: an ellipsis is a row of dots, far lower than a
    // glyph.
    long tailHeight = 0;
};

DrawnName drawnName(const QImage& shot, CommonTableName* name)
{
    DrawnName d;
    d.box = name->nameButton->label->GetPos();
    const QRgb background = shot.pixel(d.box.left + 1, d.box.top + 1);
    d.ink = inkBounds(shot, d.box.left, d.box.top, d.box.right, d.box.bottom, background, 60);
    if (!d.ink.empty()) {
        const long half = (d.ink.bottom - d.ink.top + 1) / 2;
        const InkBounds tail =
            inkBounds(shot, d.ink.right - half + 1, d.box.top, d.ink.right + 1, d.box.bottom, background, 60);
        d.tailHeight = tail.bottom - tail.top + 1;
    }
    return d;
}

TEST_F(TaskNameColumnTest, NamesKeepTwentyCharactersAndLongOnesEndInAnEllipsisWithTheWholeNameAsTooltip)
{
    const std::string d = freshDevice();
    DBHelper::getInstance().setSingleTaskWindowMax(false);
    TaskWindow::openForDevice(d);
    TaskWindow* w = TaskWindow::findDeviceWindow(d);
    ASSERT_NE(w, nullptr);
    const int dpi = w->dpiIndex;
    // The size it opens with for a new user: the stored 1100 x 680, or the
    // window's minimum where that is larger. (At the minimum of DPI index
    // 1, 1000 px, the columns fit the window and a name gets less.)
    const SIZE least = w->GetPaintManager().GetMinInfo();
    ASSERT_GT(least.cx, 0);
    const int width = std::max<int>(1100, least.cx), height = std::max<int>(680, least.cy);
    ::ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
    MoveWindow(w->GetHWND(), 0, 0, width, height, TRUE);
    RECT placed{};
    GetWindowRect(w->GetHWND(), &placed);
    ASSERT_EQ(placed.right - placed.left, width);

    TaskDeviceEntry* entry = nullptr;
    w->deviceEntries.findValue(d, entry);
    ASSERT_NE(entry, nullptr);
    entry->setExpanded(true);
    const TaskDeviceGroup& group = w->deviceGroups[entry];

    struct List {
        int kind;
        CommonTableUI* table;
        const char* shot;
    };
    for (const List& list : {List{1, w->uploadsTable, "names_uploads"}, List{3, w->finishedTable, "names_finished"}}) {
        TaskPageResult p = page(d, list.kind, 2);
        if (list.kind == 1) {
            p.uploads = {upload(1, 2), upload(2, 2)};
            p.uploads[0].localPath = L"/home/u/" + kLong;
            p.uploads[1].localPath = L"/home/u/" + kShort;
        } else {
            TransferHistoryItem a;
            a.kind = 1;
            a.uploadFile = upload(1, 7);
            a.uploadFile.localPath = L"/home/u/" + kLong;
            TransferHistoryItem b;
            b.kind = 2;
            b.downloadFile = download(2, 7);
            b.downloadFile.localPath = L"/home/u/" + kShort;
            p.history = {a, b};
        }
        (list.kind == 1 ? group.uploads : group.finished)->OnSelected();
        deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(p));
        ASSERT_EQ(list.table->rows.size(), 2u) << list.shot;
        EXPECT_TRUE(qmtest::drainEvents());
        const QImage shot = w->GetHWND()->widget->grab().toImage();
        EXPECT_TRUE(shot.save(QString::fromStdString(ScreenshotDir("task") + "/" + list.shot + "_dpi" +
                                                     std::to_string(dpi) + ".png")));

        // The column keeps room for about 20 characters of the rows' font.
        auto* longName = cell<CommonTableName>(list.table, list.table->rows.front(), 0);
        auto* shortName = cell<CommonTableName>(list.table, list.table->rows.back(), 0);
        ASSERT_TRUE(longName && shortName);
        const int column = list.table->header->columnWidths[list.table->header->columns[0]];
        EXPECT_GE(column, w->minNameColumnWidth()) << list.shot;
        const RECT label = longName->nameButton->label->GetPos();
        const int twenty = static_cast<int>(
            CRenderEngine::GetTextSize(nullptr, longName->GetManager(), L"文件名称示例报告资料abcdefghij", 2, 0).cx);
        EXPECT_GE(label.right - label.left, twenty) << list.shot;

        // The long name is drawn inside its label, ending in dots; the
        // whole name is its tooltip.
        const DrawnName drawn = drawnName(shot, longName);
        ASSERT_FALSE(drawn.ink.empty()) << list.shot;
        EXPECT_GE(drawn.ink.left, drawn.box.left) << list.shot;
        EXPECT_LT(drawn.ink.right, drawn.box.right) << list.shot;
        EXPECT_GT(drawn.ink.width() * 10, (drawn.box.right - drawn.box.left) * 7) << list.shot;
        EXPECT_LE(drawn.tailHeight * 3, drawn.ink.bottom - drawn.ink.top + 1) << list.shot;
        EXPECT_EQ(std::wstring(longName->nameButton->GetToolTip().c_str()), kLong);

        // The short name is drawn whole: no dots at its end, narrower than
        // its box.
        const DrawnName whole = drawnName(shot, shortName);
        ASSERT_FALSE(whole.ink.empty()) << list.shot;
        EXPECT_LT(whole.ink.width() * 3, drawn.box.right - drawn.box.left) << list.shot;
        EXPECT_GT(whole.tailHeight * 3, whole.ink.bottom - whole.ink.top + 1) << list.shot;
    }
    w->Close();
}

}  // namespace
