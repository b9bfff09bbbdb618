// The browse views' rules on results handed to the dispatcher directly: a
// result for another device, list or place than the one shown changes
// nothing; thumbnails, removals, empty pages, the playlist, the target
// folder and label checks and the stored sort of each pane.
#include "BrowseTestSupport.h"
#include "support/QtTestApp.h"
#include "support/TestShell.h"
#include "platform/ui/UIList.h"
#include "platform/ui/UIScrollBar.h"
#include "ui/base/LayoutHelpers.h"

#include "browse/BrowseItems.h"
#include "browse/BrowseListItem.h"
#include "browse/BrowseSettings.h"
#include "menu/SortViewMenus.h"
#include "engine/Playlist.h"
#include "results/TaskIds.h"
#include "engine/TransferRecords.h"
#include "ui_routines/BrowseSelection.h"
#include "navigator/NavigatorUI.h"
#include "support/EngineIdle.h"

#include <mutex>
#include "quillmerecommon/TextConvert.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonRetryUI.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/CommonTableUI.h"
#include "ui/common/PageUI.h"
#include "ui/common/CommonTableHeader.h"
#include "ui/common/CommonWindowButtons.h"

namespace browsetest {
namespace {

// Hands results to the dispatcher directly through shelltest::SendFromWorker and checks which of
// them the browse views apply. SetUp places the navigator at hardware label 77 under label 2 and
// shows a two-file page. The tests then send results aimed at other devices, other labels or other
// kinds of place, and compare rows, tiles and icons against that page. hwFiles builds a hardware
// listing body, and sendLabelFiles and sendFolderFiles wrap it as the answer to a label or folder
// request. Other tests swap engine handlers to record thumbnail or tree-reload requests, or check
// column widths, media kinds, header arrows and the folder pane's answers.
const char* const kHw = "vkhrules0001";
const char* const kPc = "vkprules0001";

// A count below zero means the list's own size; passing a count lets a page claim a total other
// than its entries, as hwFiles({}, 0) does. Every entry gets the same time and size, is marked
// stored, and has no thumbnail of its own; tests change these fields afterwards where they need
// to.
Json::Value hwFiles(std::vector<std::pair<long long, std::string>> list, long long count = -1)
{
    Json::Value answer(Json::objectValue);
    answer["count"] = Json::Int64(count < 0 ? static_cast<long long>(list.size()) : count);
    Json::Value& contents = answer["contents"] = Json::Value(Json::arrayValue);
    for (const auto& [id, name] : list) {
        Json::Value f(Json::objectValue);
        f["file_id"] = Json::Int64(id);
        f["file_name"] = name;
        f["updated_time"] = Json::Int64(1700000000);
        f["file_size"] = Json::Int64(1024);
        f["is_exists_in_nas"] = true;
        f["thumb_upload"] = false;
        contents.append(f);
    }
    return answer;
}

void sendLabelFiles(const std::string& device, const std::string& label, const Json::Value& answer,
                    int task = TASK_LIST_LABEL_FILES)
{
    // labelRequest(device, label) ties the answer to the request it answers; the views compare
    // that request with the place they show.
    TaskPayload p(new LabelListResult{labelRequest(device, label), answer});
    shelltest::SendFromWorker(task, p);
}

void sendFolderFiles(const std::string& device, const std::wstring& path, const Json::Value& answer,
                     int task = TASK_LIST_FOLDER_FILES)
{
    TaskPayload p(new PathListResult{pathRequest(device, path), answer});
    shelltest::SendFromWorker(task, p);
}

class BrowseRulesTest : public BrowseUiTest {
protected:
    void SetUp() override
    {
        BrowseUiTest::SetUp();
        BrowseLocation here;
        here.facc_id = kHw;
        here.parent_label_id = "2";
        here.label_id = "77";
        // The navigator is placed before any result is sent, since results for any other place are
        // dropped.
        placeAt(here);
        sendLabelFiles(kHw, "77", hwFiles({{501, "a.txt"}, {502, "b.jpg"}}));
        // An ASSERT failing in SetUp ends the test before its body runs.
        ASSERT_EQ(rowNames(FileBrowse::getInstance()), (std::vector<std::wstring>{L"a.txt", L"b.jpg"}));
    }
};

TEST_F(BrowseRulesTest, AResultForAnotherDeviceListOrPlaceChangesNothing)
{
    FileBrowse* files = FileBrowse::getInstance();
    const std::vector<std::wstring> shown = rowNames(files);
    // The result reuses id 501, which is listed, so if it were wrongly applied it would visibly
    // replace a.txt.
    const Json::Value other = hwFiles({{501, "intruder.txt"}});
    struct Case {
        const char* what;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"files of another device", [&] { sendLabelFiles("vkhrules0002", "77", other); }},
        {"files of another label", [&] { sendLabelFiles(kHw, "78", other); }},
        {"files of the device root", [&] { sendLabelFiles(kHw, "0", other); }},
        {"folder files under a hardware id", [&] { sendFolderFiles(kHw, L"", other); }},
        {"label files under a PC-hosted id", [&] { sendLabelFiles(kPc, "77", other); }},
        {"folder files of a PC-hosted device", [&] { sendFolderFiles(kPc, L"D:\\x", other); }},
        {"thumbnail of another device",
         [&] {
             // The thumbnail names id 502, which is listed, but on another device.
             TaskPayload p(new ThumbnailResult{"vkhrules0002", L"502", L"png/file_icon_42.png"});
             shelltest::SendFromWorker(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, p);
         }},
        {"thumbnail of an id not listed",
         [&] {
             TaskPayload p(new ThumbnailResult{kHw, L"999", L"png/file_icon_42.png"});
             shelltest::SendFromWorker(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, p);
         }},
        {"removal on another device",
         [&] {
             auto* job = new RemoveFileJob;
             job->facc_id = "vkhrules0002";
             job->parent = L"77";
             // Id 501 is listed here, but the job names another device.
             job->file_ids = {L"501"};
             TaskPayload p(job);
             shelltest::SendFromWorker(TASK_REMOVE_FILE, p);
         }},
        {"removal in another label",
         [&] {
             auto* job = new RemoveFileJob;
             job->facc_id = kHw;
             job->parent = L"78";
             job->file_ids = {L"501"};
             TaskPayload p(job);
             shelltest::SendFromWorker(TASK_REMOVE_FILE, p);
         }},
        {"rename answered on another device",
         [&] {
             auto* job = new RenameJob;
             job->facc_id = "vkhrules0002";
             job->parent = L"77";
             job->target = L"501";
             job->is_file = true;
             TaskPayload p(job);
             shelltest::SendFromWorker(TASK_RENAME_NAS_FILE_OR_LABEL, p);
         }},
    };
    CommonTableRow* row = nullptr;
    // The icon of row 502 is captured now, so that any thumbnail change shows as a different
    // picture.
    ASSERT_TRUE(files->rowIds.findValue(L"502", row));
    auto* cell = dynamic_cast<CommonTableName*>(files->table->getCell(row, 0));
    const CControlUI* iconBefore = cell->icon->picture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.send();
        EXPECT_EQ(rowNames(files), shown);
        EXPECT_EQ(tileNames(files), shown);
        EXPECT_EQ(files->deviceId, kHw);
        EXPECT_EQ(files->labelId, "77");
        EXPECT_TRUE(files->contentPanel->IsVisible());
        EXPECT_EQ(cell->icon->picture(), iconBefore);
    }
    // The same kinds of result for the place shown do apply.
    TaskPayload thumb(new ThumbnailResult{kHw, L"502", L"png/file_icon_42.png"});
    // The same kind of thumbnail, sent for the shown device and a listed id, replaces the icon.
    shelltest::SendFromWorker(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, thumb);
    EXPECT_NE(cell->icon->picture(), iconBefore);
    auto* job = new RemoveFileJob;
    job->facc_id = kHw;
    job->parent = L"77";
    // Id 12345 is not listed and is passed over; only 501 is removed, which leaves b.jpg.
    job->file_ids = {L"501", L"12345"};
    TaskPayload removal(job);
    shelltest::SendFromWorker(TASK_REMOVE_FILE, removal);
    EXPECT_EQ(rowNames(files), std::vector<std::wstring>{L"b.jpg"});
    EXPECT_EQ(tileNames(files), std::vector<std::wstring>{L"b.jpg"});
    EXPECT_EQ(files->rowIds.size(), 1u);
    // Both id maps shrink to match, not only the shown rows.
    EXPECT_EQ(files->tileIds.size(), 1u);
}

TEST_F(BrowseRulesTest, WhileAViewWaitsForAPlaceOnlyThatPlacesPageIsShown)
{
    FileBrowse* files = FileBrowse::getInstance();
    // The view asked for label 78; the navigator still stands at 77.
    files->expectListing(kHw, "78", L"");
    // While it waits, a page for the navigator's own place is dropped.
    sendLabelFiles(kHw, "77", hwFiles({{801, "late.txt"}}));
    EXPECT_EQ(rowNames(files), (std::vector<std::wstring>{L"a.txt", L"b.jpg"}));
    sendLabelFiles(kHw, "78", hwFiles({{802, "asked.txt"}}));
    EXPECT_EQ(rowNames(files), std::vector<std::wstring>{L"asked.txt"});
    // Waiting over, the navigator's place is shown again (a refresh there).
    sendLabelFiles(kHw, "77", hwFiles({{803, "here.txt"}}));
    EXPECT_EQ(rowNames(files), std::vector<std::wstring>{L"here.txt"});
    // A late failure of a place left behind (or of another device) changes
    // nothing; the failure of the awaited place ends the wait.
    files->expectListing(kHw, "79", L"");
    // Failures for 78 (already received), for 77 (not awaited) and for another device all leave
    // the page and hide the retry panel.
    for (const auto& [device, label] : {std::pair<const char*, const char*>{kHw, "78"}, {kHw, "77"}, {"vkhother", "79"}}) {
        SCOPED_TRACE(std::string(device) + " " + label);
        TaskPayload late(new ListFailure{true, L"", device, label, L""});
        shelltest::SendFromWorker(TASK_LIST_FAILED, late);
        EXPECT_FALSE(files->retryPanel->IsVisible());
        EXPECT_EQ(rowNames(files), std::vector<std::wstring>{L"here.txt"});
    }
    TaskPayload failure(new ListFailure{true, L"", kHw, "79", L""});
    // Only the failure of the awaited place, 79, shows the retry panel with its message.
    shelltest::SendFromWorker(TASK_LIST_FAILED, failure);
    EXPECT_TRUE(files->retryPanel->IsVisible());
    EXPECT_EQ(std::wstring(files->retryPanel->label->GetText()), L"加载失败，请检查网络后重新尝试");
    // The failure ended the wait, so a page for 77 replaces the retry panel.
    sendLabelFiles(kHw, "77", hwFiles({{804, "again.txt"}}));
    EXPECT_EQ(rowNames(files), std::vector<std::wstring>{L"again.txt"});
}

TEST_F(BrowseRulesTest, PagesReadHostileItemsAndRebuildThePlaylist)
{
    FileBrowse* files = FileBrowse::getInstance();
    Json::Value answer = hwFiles({{601, "song.mp3"}, {602, "clip.mp4"}, {603, "pic.png"}});
    Json::Value& list = answer["contents"];
    // pic.png declares its own thumbnail, so it is not asked for one.
    list[2]["thumb_upload"] = true;  // has its own thumbnail: not asked for
    Json::Value odd(Json::objectValue);
    // An entry with a non-numeric id is dropped, as is the non-object entry after it.
    odd["file_id"] = "not a number";
    odd["file_name"] = "bad.txt";
    list.append(odd);
    list.append(Json::Value("not an object"));
    Json::Value big(Json::objectValue);
    // The largest unsigned 64-bit id, on an entry that lacks the size, time and stored fields, is
    // still listed.
    big["file_id"] = Json::UInt64(18446744073709551615ull);
    big["file_name"] = "missing fields";
    list.append(big);
    // A repeat of song.mp3's id is dropped, and the first occurrence is kept.
    list.append(list[0]);  // the same id twice
    sendLabelFiles(kHw, "77", answer);
    EXPECT_EQ(rowNames(files),
              (std::vector<std::wstring>{L"song.mp3", L"clip.mp4", L"pic.png", L"missing fields"}));
    // The id is kept in full decimal form, not clipped to a signed value.
    EXPECT_TRUE(files->items.count(L"18446744073709551615"));
    // A hardware item that does not say it is stored gets the badge.
    CommonListItem* tile = nullptr;
    ASSERT_TRUE(files->tileIds.findValue(L"18446744073709551615", tile));
    // is_exists_in_nas is missing on this entry, so it counts as not stored.
    EXPECT_TRUE(reinterpret_cast<BrowseListItem*>(tile->GetTag())->badge->IsVisible());
    // Only song.mp3 and clip.mp4 are media, and they enter the playlist in list order; the picture
    // does not.
    ASSERT_EQ(ProcessPlaylist().size(), 2u);
    EXPECT_EQ(ProcessPlaylist().front().mediaType, MEDIA_TYPE_MUSIC);
    EXPECT_EQ(ProcessPlaylist().back().mediaType, MEDIA_TYPE_MOVIE);

    // A page without media empties the playlist; an empty page shows the
    // empty panel with its count.
    sendLabelFiles(kHw, "77", hwFiles({}, 0));
    EXPECT_TRUE(ProcessPlaylist().empty());
    EXPECT_TRUE(files->emptyPanel->IsVisible());
    EXPECT_EQ(std::wstring(files->tilePager->countLabel->GetText()), L"0文件");
    // The table form shows the empty panel under its header.
    files->showListView();
    EXPECT_TRUE(files->emptyPanel->IsVisible());
    EXPECT_TRUE(files->tablePanel->IsVisible());  // the header stays
    SingleBrowse* root = SingleBrowse::getInstance();
    BrowseLocation top;
    top.facc_id = kHw;
    top.label_id = "0";
    placeAt(top);
    // An empty answer to the root's label listing gives the root view no items.
    TaskPayload p(new LabelListResult{labelRequest(kHw, "0"), Json::Value(Json::objectValue)});
    shelltest::SendFromWorker(TASK_LIST_LABELS, p);
    root->showListView();
    EXPECT_TRUE(root->emptyPanel->IsVisible());
    EXPECT_FALSE(root->tablePanel->IsVisible());  // the root view shows no header
}

TEST_F(BrowseRulesTest, ThumbnailsAreAskedOnlyForFilesThatQualify)
{
    // These are static so that the captureless handler can reach them; the mutex guards them
    // because both the handler and the test touch them.
    static std::mutex lock;
    static std::vector<ThumbnailRequest> asked;
    {
        std::lock_guard<std::mutex> g(lock);
        asked.clear();
    }
    ProcessHelper::getInstance().engine().setHandler(
        TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, [](TaskEngine&, int, TaskPayload& payload) {
            std::lock_guard<std::mutex> g(lock);
            if (auto* rq = payload.as<ThumbnailRequest>()) asked.push_back(*rq);
        });
    // The thumbnails the set-up's page asked for are not this test's.
    ASSERT_TRUE(qmtest::waitEngineIdle());
    {
        std::lock_guard<std::mutex> g(lock);
        asked.clear();
    }
    // Polls until at least n requests have been recorded; each listed page makes one request.
    auto waitAsked = [](std::size_t n) {
        return shelltest::WaitFor([n] {
            std::lock_guard<std::mutex> g(lock);
            return asked.size() >= n;
        });
    };
    // Hardware: pictures without their own thumbnail, music and movies.
    Json::Value hw = hwFiles({{701, "p.jpg"}, {702, "q.jpg"}, {703, "s.flac"}, {704, "m.mkv"}, {705, "t.txt"}});
    hw["contents"][1]["thumb_upload"] = true;
    sendLabelFiles(kHw, "77", hw);
    ASSERT_TRUE(waitAsked(1));
    // PC-hosted: only pictures the device says have one.
    BrowseLocation folder;
    folder.facc_id = kPc;
    folder.path = L"D:\\pics";
    placeAt(folder);
    Json::Value pc(Json::objectValue);
    pc["count"] = 3;
    for (const char* name : {"a.png", "b.png", "c.mp3"}) {
        Json::Value f(Json::objectValue);
        f["name"] = name;
        f["path"] = std::string("D:\\pics\\") + name;
        // b.png reports no thumbnail and c.mp3 is not a picture, so only a.png is asked for.
        f["thumb_exists"] = std::string(name) != "b.png";
        pc["data"].append(f);
    }
    sendFolderFiles(kPc, L"D:\\pics", pc);
    ASSERT_TRUE(waitAsked(2));
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(asked[0].facc_id, kHw);
    EXPECT_EQ(asked[0].file_ids, (std::vector<std::wstring>{L"701", L"703", L"704"}));
    EXPECT_EQ(asked[1].facc_id, kPc);
    // PC-hosted files are asked for by their full path, not by an id.
    EXPECT_EQ(asked[1].file_ids, (std::vector<std::wstring>{L"D:\\pics\\a.png"}));
}

TEST_F(BrowseRulesTest, HeaderHoverShowsTheOtherColumnsArrowWhileInside)
{
    FileBrowse* files = FileBrowse::getInstance();
    files->showListView();
    // Without a stored sort the name column is marked, descending.
    ASSERT_TRUE(files->nameColumn->sortArrowCell()->IsVisible());
    EXPECT_FALSE(files->timeColumn->sortArrowCell()->IsVisible());
    // Hovering over a column that does not sort shows its arrow unchecked, in descending order,
    // for as long as the pointer is inside.
    files->timeColumn->onHover(files->timeColumn, true);
    EXPECT_TRUE(files->timeColumn->sortArrowCell()->IsVisible());
    EXPECT_FALSE(files->timeColumn->sortArrow->checked);
    files->nameColumn->onHover(files->nameColumn, true);
    EXPECT_TRUE(files->nameColumn->sortArrowCell()->IsVisible());
    // Leaving the time column hides its arrow; the name column keeps its arrow because it is the
    // sort column.
    files->timeColumn->onHover(files->timeColumn, false);
    EXPECT_FALSE(files->timeColumn->sortArrowCell()->IsVisible());
    EXPECT_TRUE(files->nameColumn->sortArrowCell()->IsVisible());
    // 类型 and 大小 never show an arrow.
    CommonTableHeaderButton* size = files->table->header->columns[3];
    size->onHover(size, true);
    EXPECT_FALSE(size->sortArrowCell()->IsVisible());
}

TEST_F(BrowseRulesTest, CtrlASelectsEveryItemOfThePaneChosenInLast)
{
    FileBrowse* files = FileBrowse::getInstance();
    // Ctrl-A selects in the pane recorded as focused, here the file pane.
    ProcessHelper::getInstance().focusedBrowsePane = FOCUSED_PANE_FILES;
    MainWindow::getInstance()->OnKey('A', true, false, false);
    EXPECT_EQ(files->getSelectedItems().size(), 2u);
    // The selection reaches the shell's context as well: both files on the page.
    EXPECT_EQ(qmtest::windowShell().context().browse.selectedFiles().size(), 2u);
}

// The tables' columns fit their panes, at the window's least width and at a
// wider one, at this run's DPI index (the program runs at 1 and at 4): the
// device root's one column, and the file pane's four beside a long page's
// vertical scroll bar. No horizontal scroll bar shows.
TEST_F(BrowseRulesTest, TheTablesColumnsFitTheirPanesAtTheLeastWidthAndWider)
{
    MainWindow* main = MainWindow::getInstance();
    auto expectFits = [&](BrowseView* view, const char* what) {
        // The window's resize reaches its layout through the event queue.
        ASSERT_TRUE(qmtest::drainEvents());
        main->GetPaintManager().NeedUpdate();
        main->GetPaintManager().UpdateLayout();
        CListUI* body = view->table->body;
        const RECT& r = body->GetPos();
        CScrollBarUI* across = body->GetHorizontalScrollBar();
        CScrollBarUI* down = body->GetVerticalScrollBar();
        // The room is the body's width less the vertical scroll bar's width when that bar shows.
        const int room = (r.right - r.left) - (down && down->IsVisible() ? down->GetFixedWidth() : 0);
        EXPECT_GT(room, 0) << what;
        EXPECT_LE(view->table->header->totalWidth(), room) << what;
        EXPECT_FALSE(across && across->IsVisible()) << what << ": a horizontal scroll bar";
    };
    // The paint manager's minimum size gives the window's least width.
    const int least = main->GetPaintManager().GetMinInfo().cx;
    for (const int width : {least, least + 200}) {
        SCOPED_TRACE("window width " + std::to_string(width));
        MoveWindow(main->GetHWND(), 0, 0, width, 900, TRUE);
        RECT placed{};
        GetWindowRect(main->GetHWND(), &placed);
        // If the window refused the width, the checks would measure the wrong size.
        ASSERT_EQ(placed.right - placed.left, width) << "the window did not take the width";
        BrowseLocation here;
        here.facc_id = kHw;
        here.parent_label_id = "2";
        here.label_id = "77";
        placeAt(here);
        std::vector<std::pair<long long, std::string>> many;
        // 60 rows make the page long enough for the vertical scroll bar to show.
        for (int i = 0; i < 60; ++i) many.push_back({600 + i, "file " + std::to_string(i) + ".txt"});
        sendLabelFiles(kHw, "77", hwFiles(many));
        FileBrowse* files = FileBrowse::getInstance();
        files->showListView();
        ASSERT_EQ(rowNames(files).size(), many.size());
        expectFits(files, "the file pane");

        BrowseLocation top;
        top.facc_id = kHw;
        top.label_id = "0";
        placeAt(top);
        main->showSingleBrowse();
        Json::Value spaces(Json::objectValue);
        spaces["count"] = 2;
        Json::Value& list = spaces["labels"] = Json::Value(Json::arrayValue);
        // The root lists two spaces, and it shows as the one-column table.
        for (const auto& [id, name] : std::vector<std::pair<long long, const char*>>{{1, "私人空间"}, {2, "共享空间"}}) {
            Json::Value l(Json::objectValue);
            l["label_id"] = Json::Int64(id);
            l["name"] = name;
            l["type"] = 1;
            list.append(l);
        }
        TaskPayload p(new LabelListResult{labelRequest(kHw, "0"), spaces});
        shelltest::SendFromWorker(TASK_LIST_LABELS, p);
        SingleBrowse* root = SingleBrowse::getInstance();
        root->showListView();
        ASSERT_EQ(root->table->rows.size(), 2u);
        expectFits(root, "the device root");
    }
}

TEST(BrowseColumnsTest, FileColumnsFitBesideAScrollBarAndOnlyShrinkWhenTheyMust)
{
    struct Case {
        int dpiIndex, window, devicePane;
        std::array<int, 4> expected;  // {} when only the rules below are checked
    };
    const Case cases[] = {
        {1, 1600, 320, {290, 180, 100, 150}},  // wide: the names take the rest
        {4, 3200, 600, {713, 300, 180, 300}},
        {1, 1400, 320, {}},  // narrow: all shrink alike
        {4, 1800, 352, {}},
        {4, 1200, 352, {}},  // the least widths press on the widest
        {4, 1100, 352, {100, 100, 100, 100}},  // too narrow even for those
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpiIndex) + " " + std::to_string(c.window));
        const std::array<int, 4> w = FileBrowse::columnWidthsFor(c.dpiIndex, c.window, c.devicePane);
        // A zeroed first expected width marks a case where only the general rules are checked.
        if (c.expected[0]) {
            EXPECT_EQ(w, c.expected);
        }
        // In the first case, 1600 * 2 / 3 = 1066, and 1066 - 320 - 8 = 738. The expected widths
        // sum to 720, which satisfies the sum check only if scrollBarThickness(1) is 18.
        const int room = c.window * 2 / 3 - c.devicePane - 8 - scrollBarThickness(c.dpiIndex);
        const int sum = w[0] + w[1] + w[2] + w[3];
        for (int width : w) EXPECT_GE(width, 100);
        // Four columns of at least 100 each set a floor of 400. In the last case, 733 - 352 - 8 is
        // already below 400, so every column is 100.
        EXPECT_EQ(sum, room >= 400 ? room : 400);
        // Shrinking keeps the order of the first widths' sizes.
        EXPECT_GE(w[1], w[2]);
        // The type column stays no wider than either the time or the size column while the columns
        // shrink.
        EXPECT_GE(w[3], w[2]);
    }
}

TEST(BrowseItemsTest, MediaKindsTakeTheFirstMatch)
{
    struct Case {
        const wchar_t* name;
        int kind;
    };
    // Matching ignores letter case and looks only at the last extension: a.mp3.txt counts as text,
    // and a bare "mp3" has no extension at all.
    const Case cases[] = {{L"a.JPG", MEDIA_KIND_PICTURE}, {L"a.mp3", MEDIA_TYPE_MUSIC}, {L"a.MKV", MEDIA_TYPE_MOVIE},
                          {L"a.txt", MEDIA_KIND_NONE},    {L"mp3", MEDIA_KIND_NONE},    {L"a.mp3.txt", MEDIA_KIND_NONE},
                          {L"", MEDIA_KIND_NONE}};
    for (const Case& c : cases) EXPECT_EQ(MediaKindOf(c.name), c.kind) << WideToUtf8(c.name);
}

TEST_F(BrowseRulesTest, TheFolderPaneAnswersTargetAndLabelQuestions)
{
    LabelBrowse* labels = LabelBrowse::getInstance();
    Json::Value answer(Json::objectValue);
    answer["count"] = 3;
    Json::Value& list = answer["labels"] = Json::Value(Json::arrayValue);
    // Each pair is an id and a type: 31 with type 31, 9 with type 9, and 40 with type 1.
    for (auto [id, type] : std::vector<std::pair<long long, int>>{{31, 31}, {9, 9}, {40, 1}}) {
        Json::Value l(Json::objectValue);
        l["label_id"] = Json::Int64(id);
        l["name"] = "label " + std::to_string(id);
        l["type"] = type;
        list.append(l);
    }
    TaskPayload p(new LabelListResult{labelRequest(kHw, "77"), answer});
    shelltest::SendFromWorker(TASK_LIST_LABELS, p);
    ASSERT_EQ(labels->items.size(), 3u);
    EXPECT_FALSE(labels->canCreateFolder("31"));
    EXPECT_TRUE(labels->canCreateFolder("9"));
    EXPECT_TRUE(labels->isSystemLabel("31", true));
    EXPECT_FALSE(labels->isSystemLabel("40", false));

    std::string device;
    std::wstring where;
    // With nothing selected, the target folder is the place shown, label 77.
    EXPECT_TRUE(labels->getTargetFolder(device, where));
    EXPECT_EQ(where, L"77");
    std::vector<CommonListItem*> two;
    for (CommonListItem* t : labels->tileList->itemOrder) two.push_back(t);
    labels->tileList->selectItems({two[0], two[1]});
    EXPECT_TRUE(labels->getTargetFolder(device, where));
    EXPECT_EQ(where, L"77");  // two selected: the place itself
    // Exactly one selected label becomes the target, with the pane's device.
    labels->tileList->selectItems({two[2]});
    EXPECT_TRUE(labels->getTargetFolder(device, where));
    EXPECT_EQ(device, kHw);
    EXPECT_EQ(where, L"40");
    // The root label's page goes to the root view; the pane keeps its page.
    TaskPayload root(new LabelListResult{labelRequest(kHw, "0"), answer});
    // A listing for the root label 0 goes to the root view, so the pane keeps label 77.
    shelltest::SendFromWorker(TASK_LIST_LABELS, root);
    EXPECT_EQ(labels->labelId, "77");
}

}  // namespace
}  // namespace browsetest

namespace browsetest {
namespace {

// The tree reloads asked of the engine, in the order posted (first in, first
// out), in place of the tree listing itself.
std::mutex g_reloadLock;
// Each entry pairs a device with a place: the path for a PC-hosted folder, or else the label id in
// wide form.
std::vector<std::pair<std::string, std::wstring>> g_reloaded;
void recordReload(TaskEngine&, int, TaskPayload& payload)
{
    // Payloads that are not tree requests are ignored.
    const TreeChildrenRequest* rq = payload.as<TreeChildrenRequest>();
    if (!rq) return;
    std::lock_guard<std::mutex> g(g_reloadLock);
    g_reloaded.emplace_back(rq->faccId, rq->path.empty() ? Utf8ToWide(rq->labelId) : rq->path);
}

}  // namespace

// A finished copy or move reloads the folders it touched in the destination
// tree (the destination, then the source parent); a job without a device or
// places reloads nothing.
TEST_F(BrowseRulesTest, AFinishedCopyOrMoveReloadsTheFoldersItTouched)
{
    // Waiting for idle before swapping the handler keeps earlier tree listings out of the record.
    ASSERT_TRUE(qmtest::waitEngineIdle());
    TaskEngine& engine = ProcessHelper::getInstance().engine();
    // The real handler is saved so that it can be put back after the cases.
    const TaskHandler saved = engine.handler(TASK_LIST_TREE_CHILDREN);
    engine.setHandler(TASK_LIST_TREE_CHILDREN, &recordReload);
    struct Case {
        const char* what;
        std::string device;
        std::wstring source, destination;
        std::vector<std::pair<std::string, std::wstring>> reloaded;
    };
    // Reloads come destination first, then the source parent. An empty place is skipped, and a job
    // without a device reloads nothing.
    const Case cases[] = {
        {"a move", kHw, L"12", L"34", {{kHw, L"34"}, {kHw, L"12"}}},
        {"a copy from the save window", kHw, L"", L"34", {{kHw, L"34"}}},
        {"PC-hosted folders", kPc, L"D:\\a", L"D:\\b", {{kPc, L"D:\\b"}, {kPc, L"D:\\a"}}},
        {"no places", kPc, L"", L"", {}},
        {"no device", "", L"12", L"34", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> g(g_reloadLock);
            g_reloaded.clear();
        }
        auto* job = new NasOperationJob;
        job->facc_id = c.device;
        job->source_parent = c.source;
        job->destination = c.destination;
        TaskPayload p(job);
        shelltest::SendFromWorker(TASK_NAS_FILE_OR_LABEL_OPERATION, p);
        // Waiting for idle lets every posted reload be handled before the record is compared.
        ASSERT_TRUE(qmtest::waitEngineIdle());
        std::lock_guard<std::mutex> g(g_reloadLock);
        EXPECT_EQ(g_reloaded, c.reloaded);
    }
    engine.setHandler(TASK_LIST_TREE_CHILDREN, saved);
}

}  // namespace browsetest
