// Pictures of the browse views for people to look at: the tile and the
// table form of the folder/label pane beside the file pane, and the
// device-root view, with CJK names, long names and a 64-bit label id.
// QM_SHOT_DPI=192 takes them at DPI index 4.
#include "BrowseTestSupport.h"

#include "browse/BrowseListItem.h"
#include "results/TaskIds.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIScrollBar.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/TextConvert.h"
#include "support/InkBounds.h"
#include "support/ShownPictures.h"
#include "support/ScreenshotDir.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/CommonWaitingUI.h"

namespace browsetest {
namespace {

// The same device id goes into the navigator's place and into every listing request sent in this
// file, so places and answers name one device.
const char* const kShotsHw = "vkhshots0001";
// The largest signed 64-bit value, used as the current label id so the views must carry a label id
// that cannot fit in 32 bits.
const char* const kBigLabel = "9223372036854775807";

// Appends the DPI scale index so runs at different DPI write separate files, e.g. "browse_tiles"
// at index 4 gives ".../browse_tiles_dpi4.png" in the "browse" screenshot folder.
std::string shotPath(const std::string& name)
{
    return ScreenshotDir("browse") + "/" + name + "_dpi" + std::to_string(getDpiScaleIndex()) + ".png";
}

// Builds a label-listing answer with four labels under "labels" and their count under "count",
// mixing CJK, very long and short names.
Json::Value labels()
{
    Json::Value answer(Json::objectValue);
    Json::Value& list = answer["labels"] = Json::Value(Json::arrayValue);
    const std::vector<std::pair<std::string, std::string>> items = {
        {"9223372036854775806", "家庭照片"},
        {"9223372036854775805", "一个非常非常长的目录名称用来检查省略号是否正确显示在表格和图块中"},
        {"101", "Quarterly reports 2026 with a rather long English folder name"},
        {"102", "音乐"},
    };
    for (const auto& [id, name] : items) {
        Json::Value l(Json::objectValue);
        // Ids go through std::stoll into Json::Int64 so the two ids just below the 64-bit maximum
        // keep every digit.
        l["label_id"] = Json::Int64(std::stoll(id));
        l["name"] = name;
        // Every label shares one fixed update time and type 1, so only ids and names differ
        // between pictures.
        l["updated_time"] = Json::Int64(1765756800);
        l["type"] = 1;
        list.append(l);
    }
    answer["count"] = static_cast<Json::Int64>(list.size());
    return answer;
}

// Builds one page of seven files under "contents": CJK names, a space, a name with no extension
// and names long enough to need an ellipsis.
Json::Value filesPage()
{
    Json::Value answer(Json::objectValue);
    Json::Value& list = answer["contents"] = Json::Value(Json::arrayValue);
    const std::vector<std::string> names = {
        "年度总结报告.pdf", "会议记录_二〇二六年十二月_第三季度经营分析与预算调整讨论稿.docx", "照片 001.jpg",
        "song.mp3",         "a-very-long-file-name-without-spaces-that-must-be-cut-with-an-ellipsis.tar.gz",
        "README",           "表格.xlsx",
    };
    long long id = 7000;
    for (const std::string& name : names) {
        Json::Value f(Json::objectValue);
        // Pre-increment makes the ids 7001 to 7007.
        f["file_id"] = Json::Int64(++id);
        f["file_name"] = name;
        f["updated_time"] = Json::Int64(1765756800 + id);
        // Sizes grow with the id, e.g. 7001 * 1234567 for the first file.
        f["file_size"] = Json::Int64(id * 1234567);
        // Only ids divisible by 3, here 7002 and 7005 (the second and fifth files), are marked as
        // not present.
        f["is_exists_in_nas"] = id % 3 != 0;
        f["thumb_upload"] = true;
        list.append(f);
    }
    answer["count"] = static_cast<Json::Int64>(list.size());
    return answer;
}

TEST_F(BrowseUiTest, ScreenshotsOfTilesAndTableWithCjkLongNamesAndA64BitLabel)
{
    MainWindow* main = MainWindow::getInstance();
    BrowseLocation here;
    here.facc_id = kShotsHw;
    here.parent_label_id = "2";
    here.label_id = kBigLabel;
    // placeAt pushes this place into the navigator's history and shows the side-by-side panes
    // before any listing arrives.
    placeAt(here);
    // The window's minimum size at this DPI index, as the user first sees it.
    RECT rc{};
    GetWindowRect(main->GetHWND(), &rc);
    // Runs the layout at the window's current outer size before the pictures are taken.
    main->OnSizeChanged(rc.right - rc.left, rc.bottom - rc.top);

    // Both answers carry the request for this place and are sent as if from a worker, the labels
    // first and then the file page.
    TaskPayload folders(new LabelListResult{labelRequest(kShotsHw, kBigLabel), labels()});
    shelltest::SendFromWorker(TASK_LIST_LABELS, folders);
    TaskPayload page(new LabelListResult{labelRequest(kShotsHw, kBigLabel), filesPage()});
    shelltest::SendFromWorker(TASK_LIST_LABEL_FILES, page);
    LabelBrowse* pane = LabelBrowse::getInstance();
    FileBrowse* files = FileBrowse::getInstance();
    // The counts show both answers were taken in; finding the label by the wide form of its id
    // shows the id kept all its digits.
    ASSERT_EQ(pane->items.size(), 4u);
    ASSERT_EQ(files->items.size(), 7u);
    EXPECT_TRUE(pane->items.count(L"9223372036854775806"));

    // Each form switches both panes together, drains pending events so layout and painting finish,
    // then saves the window and checks the shown pictures against that file.
    for (const char* form : {"tiles", "table"}) {
        const bool tiles = std::string(form) == "tiles";
        for (BrowseView* v : std::initializer_list<BrowseView*>{pane, files})
            tiles ? v->showTileView() : v->showListView();
        EXPECT_TRUE(qmtest::drainEvents());
        EXPECT_TRUE(SaveWindowImage(main->GetHWND(), shotPath(std::string("browse_") + form)));
        qmtest::expectPicturesShown(main->GetPaintManager(), shotPath(std::string("browse_") + form));
    }
    // Every column of both tables fits its pane: nothing scrolls sideways.
    for (BrowseView* v : std::initializer_list<BrowseView*>{pane, files})
        EXPECT_FALSE(v->table->body->GetHorizontalScrollBar()->IsVisible());

    // The device root alone, as a table of its top-level labels.
    BrowseLocation top;
    // A second place, the device root with label "0"; its answer reuses the same four labels.
    top.facc_id = kShotsHw;
    top.label_id = "0";
    placeAt(top);
    main->showSingleBrowse();
    TaskPayload root(new LabelListResult{labelRequest(kShotsHw, "0"), labels()});
    shelltest::SendFromWorker(TASK_LIST_LABELS, root);
    // The table is taken first and the tiles last, so the tile view is the one showing when the
    // name box is measured below.
    SingleBrowse::getInstance()->showListView();
    EXPECT_TRUE(qmtest::drainEvents());
    EXPECT_TRUE(SaveWindowImage(main->GetHWND(), shotPath("browse_root_table")));
    qmtest::expectPicturesShown(main->GetPaintManager(), shotPath("browse_root_table"));
    SingleBrowse::getInstance()->showTileView();
    EXPECT_TRUE(qmtest::drainEvents());
    EXPECT_TRUE(SaveWindowImage(main->GetHWND(), shotPath("browse_root_tiles")));
    qmtest::expectPicturesShown(main->GetPaintManager(), shotPath("browse_root_tiles"));
    // A long name stays inside its tile's name box.
    CommonListItem* tile = nullptr;
    // The tile is looked up by the long-named label's id in the folder pane's tile map.
    ASSERT_TRUE(pane->tileIds.findValue(L"9223372036854775805", tile));
    // The tile's tag holds a pointer to its BrowseListItem, which the cast relies on.
    auto* item = reinterpret_cast<BrowseListItem*>(tile->GetTag());
    const RECT box = item->nameButton->GetParent()->GetPos();
    const RECT name = item->nameButton->GetPos();
    // Only widths are compared: the name button may be no wider than its parent box.
    EXPECT_LE(name.right - name.left, box.right - box.left);
}

// The empty-folder and no-results texts are centred under their pictures in
// every view (the folder pane's "该目录下没有子目录" as the file pane's).
TEST_F(BrowseUiTest, EmptyAndNoResultTextsAreCentredUnderTheirPictures)
{
    MainWindow* main = MainWindow::getInstance();
    BrowseLocation here;
    here.facc_id = kShotsHw;
    here.parent_label_id = "2";
    // No listing is sent for this place; each panel is made visible by hand below.
    here.label_id = "3";
    placeAt(here);
    RECT rc{};
    GetWindowRect(main->GetHWND(), &rc);
    main->OnSizeChanged(rc.right - rc.left, rc.bottom - rc.top);
    LabelBrowse* pane = LabelBrowse::getInstance();
    FileBrowse* files = FileBrowse::getInstance();
    struct Case {
        BrowseView* view;
        bool search;
        const char* shot;
    };
    // Four cases: each pane's empty panel and each pane's no-search-results panel.
    for (const Case& c : {Case{pane, false, "browse_empty_folders"}, Case{files, false, "browse_empty_files"},
                          Case{pane, true, "browse_no_results_folders"}, Case{files, true, "browse_no_results_files"}}) {
        CVerticalLayoutUI* panel = c.search ? c.view->searchEmptyPanel : c.view->emptyPanel;
        // Only the case's panel stays visible among the five, so the grab shows it alone.
        for (CControlUI* p : std::initializer_list<CControlUI*>{c.view->waitingPanel, c.view->emptyPanel,
                                                                c.view->searchEmptyPanel, c.view->retryPanel,
                                                                c.view->contentPanel})
            p->SetVisible(p == panel);
        EXPECT_TRUE(qmtest::drainEvents());
        // The grab is the image that gets measured; the saved file is for people to look at, and
        // its result is not checked.
        const QImage shot = main->GetHWND()->widget->grab().toImage();
        SaveWindowImage(main->GetHWND(), shotPath(c.shot));
        // The panel: spacer, the picture's row, the text's row, spacer.
        auto* pictureRow = static_cast<CContainerUI*>(panel->GetItemAt(1));
        auto* textRow = static_cast<CContainerUI*>(panel->GetItemAt(2));
        const RECT pic = pictureRow->GetItemAt(1)->GetPos();
        const RECT row = textRow->GetPos();
        const RECT pane = c.view->GetPos();
        ASSERT_GT(row.right - row.left, 0) << c.shot;
        // Finds the extent of the pixels inside the text row that differ from the white
        // background.
        const InkBounds text = inkBounds(shot, row.left, row.top, row.right, row.bottom, qRgb(255, 255, 255));
        ASSERT_FALSE(text.empty()) << c.shot;
        // A width over 40 pixels shows real text was drawn rather than a stray pixel.
        EXPECT_GT(text.width(), 40) << c.shot;
        // RECT right is exclusive, hence the minus one: left 100 and right 200 give 149.5, the
        // middle of pixels 100 to 199.
        const double pictureCentre = (pic.left + pic.right - 1) / 2.0;
        const double paneCentre = (pane.left + pane.right - 1) / 2.0;
        // The text must sit within 4 pixels of both the picture's centre and the pane's centre.
        EXPECT_NEAR(text.centreX(), pictureCentre, 4.0) << c.shot;
        EXPECT_NEAR(text.centreX(), paneCentre, 4.0) << c.shot;
    }
}

}  // namespace
}  // namespace browsetest
