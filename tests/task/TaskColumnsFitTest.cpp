// The columns of the transfer lists fit the window: with one row, at the
// size a window opens with and wider, at DPI index 1 and 4, the last column
// ends inside the list (no sideways scroll bar) and the columns fill it.
// Pictures: task/columns_<list>_<width>_dpiN.png.
#include "TaskTestSupport.h"

#include "platform/ui/UIHost.h"
#include "platform/ui/UIScrollBar.h"
#include "support/ScreenshotDir.h"
#include "support/ShownTexts.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonTableHeader.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace tasktest;

namespace {

class TaskColumnsFitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpApp(); }
    void TearDown() override { SetScreenDpiOverride(0, 0); }
};

TEST_F(TaskColumnsFitTest, TheColumnsFitTheListWithoutASidewaysScrollBar)
{
    for (const int dpi : {96, 192}) {
        SetScreenDpiOverride(dpi, dpi);
        const std::string d = freshDevice();
        DBHelper::getInstance().setSingleTaskWindowMax(false);
        TaskWindow::openForDevice(d);
        TaskWindow* w = TaskWindow::findDeviceWindow(d);
        ASSERT_NE(w, nullptr);
        const int index = w->dpiIndex;
        SCOPED_TRACE(index);
        TaskDeviceEntry* entry = nullptr;
        w->deviceEntries.findValue(d, entry);
        ASSERT_NE(entry, nullptr);
        entry->setExpanded(true);
        const TaskDeviceGroup& group = w->deviceGroups[entry];
        const SIZE least = w->GetPaintManager().GetMinInfo();
        ::ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
        for (const int width : {static_cast<int>(least.cx), static_cast<int>(least.cx) + 333}) {
            MoveWindow(w->GetHWND(), 0, 0, width, least.cy, TRUE);
            for (const int kind : {1, 3}) {
                CommonTableUI* table = kind == 1 ? w->uploadsTable : w->finishedTable;
                TaskPageResult p = page(d, kind, 1);
                if (kind == 1) {
                    p.uploads = {upload(1, 2)};
                } else {
                    TransferHistoryItem done;
                    done.kind = 2;
                    done.downloadFile = download(2, 7);
                    p.history = {done};
                }
                (kind == 1 ? group.uploads : group.finished)->OnSelected();
                deliver(TASK_LOAD_TASK_PAGE, new TaskPageResult(p));
                ASSERT_EQ(table->rows.size(), 1u);
                ASSERT_TRUE(qmtest::drainEvents());
                const std::string what = std::string(kind == 1 ? "uploads" : "finished") + "_" + std::to_string(width);
                const std::string png = ScreenshotDir("task") + "/columns_" + what + "_dpi" + std::to_string(index) + ".png";
                ASSERT_TRUE(SaveWindowImage(w->GetHWND(), png));
                const QImage shot(QString::fromStdString(png));
                // Every text of the window is drawn whole (the sizes and the
                // time of the narrowed columns too).
                EXPECT_GT(qmtest::expectTextsShown(w->GetPaintManager(), png), 0) << what;
                CListUI* body = table->body;
                CScrollBarUI* sideways = body->GetHorizontalScrollBar();
                EXPECT_FALSE(sideways && sideways->IsVisible()) << what << ": a sideways scroll bar";
                // The last column's right edge against the list's inner right.
                const RECT list = body->GetPos();
                int inner = list.right;
                if (CScrollBarUI* bar = body->GetVerticalScrollBar(); bar && bar->IsVisible()) inner = bar->GetPos().left;
                CommonTableHeader* header = table->header;
                const RECT last = CommonTableHeader::boxOf(header->columns.back())->GetPos();
                EXPECT_LE(last.right, inner) << what << ": the last column runs " << last.right - inner << " px past";
                // Left over at most the room kept for a vertical scroll bar.
                EXPECT_GE(last.right, inner - scrollBarThickness(index) - 3)
                    << what << ": " << inner - last.right << " px left over";
                EXPECT_LE(last.right, shot.width()) << what;
            }
        }
        w->Close();
    }
}

}  // namespace
