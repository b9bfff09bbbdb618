// The file and folder menu: the rows of every place on both kinds of
// device, the system-label test on whatever the device sent, the tree node
// at a root, the transfer count on the device menu, the submenus opening
// beside it and closing, and every menu staying on the desktop.
#include "FileMenuTestSupport.h"

#include "browse/FileBrowse.h"
#include "browse/LabelBrowse.h"
#include "engine/TransferRecords.h"
#include "ui/common/HomeDeviceItem.h"
#include "home/HomeDevicesUI.h"
#include "platform/ui/UIManager.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonTreeUI.h"
#include "dispatch/ProcessUIHelper.h"
#include "main_window/DevicesTreeUI.h"
#include "platform/ui/UIList.h"
#include "ui/base/LayoutHelpers.h"

#include "support/KeyPress.h"

#include <functional>

namespace filemenutest {
namespace {

// Tests drive the shared FileFolderMenuUI instance through its five builders (home device, tree
// device, tree node, blank area, selection) and check the rows each one builds, the kind and
// members it records, and whether its window shows. Because the menu and its ViewMenuUI and
// SortMenuUI submenus are singletons, each case rebuilds the same object, so later cases also
// check what a builder leaves untouched. The clipboard contents and a cursor-position override are
// set before a build because they decide whether the 粘贴 row appears and where the menu lands.
// Counts and clicks travel through ProcessUIHelper::dispatch and posted jobs, as they would in the
// running program.
Json::Value hwFile(long long id, const char* name)
{
    Json::Value v(Json::objectValue);
    v["file_id"] = Json::Int64(id);
    v["file_name"] = name;
    return v;
}

// Builds a label node whose integer "type" is what the system-label test reads; the name does not
// enter that test.
Json::Value hwLabel(long long id, const char* name, int type)
{
    Json::Value v(Json::objectValue);
    v["label_id"] = Json::Int64(id);
    v["name"] = name;
    v["type"] = type;
    return v;
}

// Builds a PC-hosted item. Both arguments go in unchanged, so the path holds exactly the
// characters the C literal yields.
Json::Value pcItem(const char* path, const char* name)
{
    Json::Value v(Json::objectValue);
    v["path"] = path;
    v["name"] = name;
    return v;
}

// Joins row texts with "|" and puts no separator before the first row. {"a","b"} gives "a|b", and
// an empty list gives an empty string. The separator rows "-" and "=" are rows in their own right,
// so they show up in the joined text.
std::wstring joined(const std::list<std::wstring>& rows)
{
    std::wstring out;
    for (const std::wstring& r : rows) out += (out.empty() ? L"" : L"|") + r;
    return out;
}

using Opener = std::function<void(FileFolderMenuUI*)>;

// One table case: `what` labels failures, `pasteable` chooses the clipboard text before the build,
// `open` runs one builder on the menu, and `kind` is the MENU_KIND_ value that builder must
// record.
struct RowCase {
    const char* what;
    bool pasteable;
    Opener open;
    std::int32_t kind;
};

// The rows every one-item or several-item selection in a folder pane ends with. These cases begin
// with "=", so withTail yields "head|=|查看|…".
const wchar_t* const kSelectionTail = L"=|查看|排序|-|新建目录|-|刷新";

std::wstring withTail(const wchar_t* head) { return std::wstring(head) + L"|" + kSelectionTail; }

class FileFolderMenuTest : public FileMenuTest {};

TEST_F(FileFolderMenuTest, RowsOfEveryPlaceOnBothKindsOfDevice)
{
    // Local copies for the table's lambdas to capture by reference; they stay alive for the whole
    // loop below.
    const std::string hw = kHw, pc = kPc;
    const std::wstring hwFileRows =
        withTail(L"打开|上传|下载|-|转存到其他设备|复制|剪切|-|重命名|在这里删除|彻底删除|详细信息");
    const std::wstring hwSystemLabelRows = withTail(L"打开|上传|下载|-|转存到其他设备|复制|-|在这里删除|彻底删除|详细信息");
    const std::wstring pcOneRows = withTail(L"打开|上传|下载|-|转存到其他设备|复制|剪切|-|重命名|彻底删除|详细信息");
    const std::wstring pcMediaRows =
        withTail(L"打开|上传|下载|-|转存到其他设备|复制|剪切|-|重命名|彻底删除|详细信息|复制播放链接");
    struct Table {
        RowCase c;
        std::wstring rows;
    };
    // Roots are written "0" on a hardware device and "" on a PC-hosted one. Those cases show that
    // a root selection or blank area builds only the short 查看 list and never the folder tail.
    const std::vector<Table> table = {
        {{"home card, hardware", false, [&](auto* m) { m->showForHomeDevice(hw); }, MENU_KIND_HOME_DEVICE},
         L"自动备份设置|-|传输列表|-|设备详细信息"},
        {{"home card, PC-hosted", false, [&](auto* m) { m->showForHomeDevice(pc); }, MENU_KIND_HOME_DEVICE},
         L"自动备份设置|-|传输列表|-|远程桌面|-|设备详细信息"},
        {{"tree device, hardware", false, [&](auto* m) { m->showForTreeDevice(hw); }, MENU_KIND_TREE_DEVICE},
         L"自动备份设置|-|传输列表|-|设备详细信息"},
        {{"tree device, PC-hosted", false, [&](auto* m) { m->showForTreeDevice(pc); }, MENU_KIND_TREE_DEVICE},
         L"自动备份设置|-|传输列表|-|远程桌面|-|设备详细信息"},
        {{"tree label, expanded", false,
          [&](auto* m) { m->showForTreeNode(hw, L"77", hwLabel(77, "旅行", 1), true); }, MENU_KIND_TREE_NODE},
         L"收起|上传|下载|-|转存到其他设备|复制|剪切|-|在这里删除|彻底删除|-|详细信息"},
        {{"tree system label, collapsed, pasteable", true,
          [&](auto* m) { m->showForTreeNode(hw, L"5", hwLabel(5, "图片", 5), false); }, MENU_KIND_TREE_NODE},
         L"展开|上传|下载|-|转存到其他设备|复制|粘贴|-|在这里删除|彻底删除|-|详细信息"},
        {{"tree folder, PC-hosted", false,
          [&](auto* m) { m->showForTreeNode(pc, L"D:\\docs", pcItem("D:\\\\docs", "docs"), false); },
          MENU_KIND_TREE_NODE},
         L"展开|上传|下载|-|转存到其他设备|复制|剪切|-|彻底删除|-|详细信息"},
        {{"blank area, hardware root", true, [&](auto* m) { m->showForBlankArea(hw, L"0", false); },
          MENU_KIND_BLANK_AREA},
         L"查看"},
        {{"blank area, PC-hosted root", true, [&](auto* m) { m->showForBlankArea(pc, L"", false); },
          MENU_KIND_BLANK_AREA},
         L"查看"},
        {{"blank area, folder pane", false, [&](auto* m) { m->showForBlankArea(hw, L"77", false); },
          MENU_KIND_BLANK_AREA},
         L"查看|上传|排序|-|新建目录|-|刷新"},
        {{"blank area, file pane, pasteable", true, [&](auto* m) { m->showForBlankArea(pc, L"D:\\docs", true); },
          MENU_KIND_BLANK_AREA},
         L"查看|上传|排序|-|粘贴|-|新建目录|-|刷新"},
        {{"one hardware file", false, [&](auto* m) { m->showForSelection(hw, L"77", {hwFile(501, "a.txt")}, true); },
          MENU_KIND_SELECTION},
         hwFileRows},
        {{"one hardware file, pasteable", true,
          [&](auto* m) { m->showForSelection(hw, L"77", {hwFile(501, "a.txt")}, true); }, MENU_KIND_SELECTION},
         withTail(L"打开|上传|下载|-|转存到其他设备|复制|剪切|粘贴|-|重命名|在这里删除|彻底删除|详细信息")},
        // In the file pane a "type" of a system label means nothing.
        {{"one hardware file carrying a label type", false,
          [&](auto* m) { m->showForSelection(hw, L"77", {hwLabel(9, "x.txt", 5)}, true); }, MENU_KIND_SELECTION},
         hwFileRows},
        {{"several hardware files", false,
          [&](auto* m) { m->showForSelection(hw, L"77", {hwFile(501, "a.txt"), hwFile(502, "b.txt")}, true); },
          MENU_KIND_SELECTION},
         withTail(L"上传|下载|-|转存到其他设备|复制|剪切|-|在这里删除|彻底删除")},
        {{"one label", false, [&](auto* m) { m->showForSelection(hw, L"77", {hwLabel(78, "旅行", 1)}, false); },
          MENU_KIND_SELECTION},
         hwFileRows},
        {{"one system label", false, [&](auto* m) { m->showForSelection(hw, L"2", {hwLabel(12, "视频", 12)}, false); },
          MENU_KIND_SELECTION},
         hwSystemLabelRows},
        {{"one PC-hosted file, upper-case MP3", false,
          [&](auto* m) { m->showForSelection(pc, L"D:\\music", {pcItem("D:\\\\music\\\\SONG.MP3", "SONG.MP3")}, true); },
          MENU_KIND_SELECTION},
         pcMediaRows},
        {{"one PC-hosted folder named like a film", false,
          [&](auto* m) { m->showForSelection(pc, L"D:\\", {pcItem("D:\\\\trip.mp4", "trip.mp4")}, false); },
          MENU_KIND_SELECTION},
         pcMediaRows},
        {{"one PC-hosted document", false,
          [&](auto* m) { m->showForSelection(pc, L"D:\\docs", {pcItem("D:\\\\docs\\\\a.txt", "a.txt")}, true); },
          MENU_KIND_SELECTION},
         pcOneRows},
        {{"several PC-hosted items, pasteable", true,
          [&](auto* m) {
              m->showForSelection(pc, L"D:\\docs", {pcItem("D:\\\\docs\\\\a", "a"), pcItem("D:\\\\docs\\\\b.mp3", "b.mp3")},
                                  false);
          },
          MENU_KIND_SELECTION},
         withTail(L"上传|下载|-|转存到其他设备|复制|剪切|粘贴|-|彻底删除")},
        {{"hardware root, one label", true,
          [&](auto* m) { m->showForSelection(hw, L"0", {hwLabel(1, "私人空间", 0)}, false); }, MENU_KIND_SELECTION},
         L"打开|-|剪切|=|查看"},
        {{"hardware root, one system label", false,
          [&](auto* m) { m->showForSelection(hw, L"0", {hwLabel(3, "图片", 3)}, false); }, MENU_KIND_SELECTION},
         L"打开|=|查看"},
        {{"hardware root, two labels", false,
          [&](auto* m) { m->showForSelection(hw, L"0", {hwLabel(1, "私人空间", 0), hwLabel(2, "共享空间", 0)}, false); },
          MENU_KIND_SELECTION},
         L"-|剪切|=|查看"},
        {{"PC-hosted root, one drive", true,
          [&](auto* m) { m->showForSelection(pc, L"", {pcItem("D:\\\\", "D:")}, false); }, MENU_KIND_SELECTION},
         L"打开|=|查看"},
    };
    // The same instance serves every case, so each iteration checks the rows of a fresh build and
    // not rows left over from the previous case.
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    for (const Table& t : table) {
        // Any JSON text counts as pasteable (see the paste test below), and an empty string does
        // not, so this alone decides whether 粘贴 appears.
        clipboard().text = t.c.pasteable ? L"{\"any\":\"json\"}" : L"";
        t.c.open(menu);
        EXPECT_EQ(joined(menuRowTexts(*menu)), t.rows) << t.c.what;
        EXPECT_EQ(menu->kind, t.c.kind) << t.c.what;
        EXPECT_TRUE(menu->shown) << t.c.what;
        // Both the menu's own flag and the real window are checked, because the submenu tests show
        // they can differ.
        EXPECT_TRUE(IsWindowVisible(menu->GetHWND())) << t.c.what;
    }
}

// Checks the per-row decorations: the submenu arrow cell is shown on 查看 and 排序 but not on 上传, the
// backup icon is shown on 自动备份设置, and the transfer badge starts hidden. transferListRow must be
// the very button that reads 传输列表, since counts are later written through that pointer.
TEST_F(FileFolderMenuTest, RowsShowTheirArrowBackupIconAndBadgeCells)
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    menu->showForBlankArea(kHw, L"77", true);
    for (const wchar_t* text : {L"查看", L"排序"}) {
        CommonMenuButton* row = findMenuRow(*menu, text);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(cellOf(row->moreIcon)->IsVisible()) << text;
    }
    EXPECT_FALSE(cellOf(findMenuRow(*menu, L"上传")->moreIcon)->IsVisible());

    menu->showForTreeDevice(kHw);
    EXPECT_TRUE(cellOf(findMenuRow(*menu, L"自动备份设置")->backupIcon)->IsVisible());
    ASSERT_EQ(menu->transferListRow, findMenuRow(*menu, L"传输列表"));
    EXPECT_FALSE(cellOf(menu->transferListRow->badge)->IsVisible());
}

// 粘贴 appears when the clipboard holds local files, or when its text parses as JSON of any shape.
// Empty text, plain words and the truncated "{\"infos\":[" fail to parse and give no 粘贴 row.
// "[1,2,3]" and "{}" both pass, and a file list with empty text also passes.
TEST_F(FileFolderMenuTest, PasteRowFollowsLocalFilesOrAnyJsonText)
{
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> files;
        bool pasteable;
    } cases[] = {
        {L"", {}, false},
        {L"plain words", {}, false},
        {L"{\"infos\":[", {}, false},
        {L"[1,2,3]", {}, true},
        {L"{}", {}, true},
        {L"", {L"/home/u/a.txt"}, true},
    };
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    for (const Case& c : cases) {
        clipboard().text = c.text;
        // Files are reset on every case so that one case's list cannot make a later case
        // pasteable.
        clipboard().files = c.files;
        menu->showForBlankArea(kHw, L"77", false);
        EXPECT_EQ(findMenuRow(*menu, L"粘贴") != nullptr, c.pasteable) << c.text;
    }
}

// Feeds the system-label check every shape a device might send. Reading the table: integer types 2
// and 19 count but 20 does not, 31 and 39 count but 40 does not, and "5" as text and 5.0 as a real
// count as 5. Words, 2^40, null, an object, a missing key, or a node that is not an object all
// give false.
TEST_F(FileFolderMenuTest, SystemLabelTestTakesWhateverTheDeviceSent)
{
    auto nodeWithType = [](const Json::Value& type) {
        Json::Value node(Json::objectValue);
        node["label_id"] = 9;
        node["name"] = "x";
        node["type"] = type;
        return node;
    };
    struct Case {
        const char* what;
        Json::Value node;
        bool system;
    } cases[] = {
        {"type 2", nodeWithType(2), true},
        {"type 19", nodeWithType(19), true},
        {"type 20", nodeWithType(20), false},
        {"type 31", nodeWithType(31), true},
        {"type 39", nodeWithType(39), true},
        {"type 40", nodeWithType(40), false},
        {"type as text", nodeWithType("5"), true},
        {"type as words", nodeWithType("five"), false},
        {"huge type", nodeWithType(Json::Int64(1) << 40), false},
        {"real type", nodeWithType(5.0), true},
        {"type null", nodeWithType(Json::Value()), false},
        {"type object", nodeWithType(Json::Value(Json::objectValue)), false},
        {"no type", Json::Value(Json::objectValue), false},
        {"node is an array", Json::Value(Json::arrayValue), false},
        {"node is text", Json::Value("5"), false},
    };
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    for (const Case& c : cases) {
        menu->showForTreeNode(kHw, L"9", c.node, false);
        EXPECT_EQ(menu->isSystemLabel(), c.system) << c.what;
        // A system label loses 剪切 in the tree-node menu and 重命名 in the selection menu; any other
        // label keeps both.
        EXPECT_EQ(findMenuRow(*menu, L"剪切") == nullptr, c.system) << c.what;
        // The same item selected in the folder/label pane.
        menu->showForSelection(kHw, L"9", {c.node}, false);
        EXPECT_EQ(menu->isSystemLabel(), c.system) << c.what;
        EXPECT_EQ(findMenuRow(*menu, L"重命名") == nullptr, c.system) << c.what;
    }
    // A PC-hosted device has no system labels.
    menu->showForTreeNode(kPc, L"D:\\x", nodeWithType(5), false);
    EXPECT_FALSE(menu->isSystemLabel());
}

// A tree-node build at a root ("0" on hardware, "" on PC-hosted) must neither show the menu nor
// overwrite any member. Every field read below must therefore still hold the hardware selection
// built first. The menu is hidden beforehand so that a false `shown` can only come from the root
// build.
TEST_F(FileFolderMenuTest, TreeNodeAtARootShowsNothingAndKeepsTheMembers)
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    menu->showForSelection(kHw, L"77", {hwFile(501, "a.txt")}, true);
    const std::wstring before = joined(menuRowTexts(*menu));
    hideMenuWindow(*menu);
    for (auto [device, root] : {std::pair<std::string, std::wstring>{kHw, L"0"}, {kPc, L""}}) {
        menu->showForTreeNode(device, root, hwLabel(1, "x", 0), true);
        EXPECT_FALSE(menu->shown);
        EXPECT_FALSE(IsWindowVisible(menu->GetHWND()));
        EXPECT_EQ(joined(menuRowTexts(*menu)), before);
        EXPECT_EQ(menu->kind, MENU_KIND_SELECTION);
        EXPECT_EQ(menu->deviceId, kHw);
        EXPECT_EQ(menu->location, L"77");
        // Either no node was ever stored, or the stored one is not the root label just offered.
        EXPECT_TRUE(menu->node.isNull() || menu->node != hwLabel(1, "x", 0));
    }
}

// Each builder writes only the members its kind uses. After a selection of two files, a blank-area
// build on the PC device keeps the two items but sets location and isFileView. A tree-device build
// then changes deviceId but not location, and a tree-node build replaces node while the items
// stay.
TEST_F(FileFolderMenuTest, BuildersWriteOnlyTheMembersOfTheirKind)
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    menu->showForSelection(kHw, L"77", {hwFile(501, "a.txt"), hwFile(502, "b.txt")}, true);
    menu->showForBlankArea(kPc, L"D:\\docs", false);
    EXPECT_EQ(menu->items.size(), 2u);  // the blank area keeps the last selection
    EXPECT_FALSE(menu->isFileView);
    menu->showForTreeDevice(kHw);
    EXPECT_EQ(menu->location, L"D:\\docs");
    EXPECT_EQ(menu->deviceId, kHw);
    menu->showForTreeNode(kHw, L"78", hwLabel(78, "旅行", 1), false);
    EXPECT_EQ(menu->node, hwLabel(78, "旅行", 1));
    EXPECT_EQ(menu->items.size(), 2u);
}

// Opening a browse-pane menu also moves the device tree's current item to that device's row. The
// device is added first so that itemOf has a row to return.
TEST_F(FileFolderMenuTest, BrowseMenusSelectTheDeviceInTheTree)
{
    DevicesTreeUI* tree = DevicesTreeUI::getInstance();
    Json::Value device(Json::objectValue);
    device["faccid"] = kHw;
    tree->addDevice(device);
    FileFolderMenuUI::getInstance()->showForBlankArea(kHw, L"77", false);
    EXPECT_EQ(tree->currentItem, tree->itemOf(kHw));
}

// Counts arrive as a TaskCountsResult dispatched under TASK_REFRESH_ENTRY, and only the row of the
// device the menu shows takes them. The expected badge "  7  " equals 2 + 1 + 4: both upload
// counts and the status-1 download count. It leaves out the 9 at status 7 and the backup count of
// 50. Empty counts hide the badge again.
TEST_F(FileFolderMenuTest, TransferCountReachesOnlyTheShownDevicesRow)
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    auto deliver = [](const std::string& device, TransferStatusCounts counts) {
        TaskPayload payload(new TaskCountsResult{device, counts});
        ProcessUIHelper::getInstance().dispatch(TASK_REFRESH_ENTRY, payload);
    };
    TransferStatusCounts counts;
    counts.uploadCounts = {{0, 2}, {3, 1}};
    counts.downloadCounts = {{1, 4}, {7, 9}};  // 7: finished
    counts.backupFileCounts = {{1, {{0, 50}}}};

    menu->showForHomeDevice(kHw);
    CommonMenuButton* row = menu->transferListRow;
    ASSERT_NE(row, nullptr);
    // A count for the other device must leave this menu's badge alone.
    deliver(kPc, counts);
    EXPECT_FALSE(cellOf(row->badge)->IsVisible());
    deliver(kHw, counts);
    EXPECT_TRUE(cellOf(row->badge)->IsVisible());
    EXPECT_EQ(row->badge->GetText(), L"  7  ");
    deliver(kHw, TransferStatusCounts{});
    EXPECT_FALSE(cellOf(row->badge)->IsVisible());

    // Hidden on focus loss, the menu forgets the row; a later count finds none.
    SendMessageW(menu->GetHWND(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(menu->transferListRow, nullptr);
    deliver(kHw, counts);
    // A rebuild into another kind leaves no row either.
    menu->showForTreeDevice(kHw);
    ASSERT_NE(menu->transferListRow, nullptr);
    menu->showForBlankArea(kHw, L"77", false);
    EXPECT_EQ(menu->transferListRow, nullptr);
    deliver(kHw, counts);
}

// Submenu placement with the cursor fixed at (40, 30). The view submenu opens two pixels right of
// the menu, at own.left + width + 2, with its top on the hovered row's top. While a submenu is up,
// the menu's `shown` is false but its window stays visible. ViewMenuUI::deviceId is static, and
// hovering takes it from the menu.
TEST_F(FileFolderMenuTest, SubmenusOpenBesideTheRowAndCloseAgain)
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    ViewMenuUI* view = ViewMenuUI::getInstance();
    SortMenuUI* sort = SortMenuUI::getInstance();
    POINT cursor = MakePoint(40, 30);
    SetCursorPosOverride(&cursor);
    menu->showForSelection(kHw, L"77", {hwFile(501, "a.txt")}, true);
    const RECT own = rectOf(menu);

    CommonMenuButton* viewRow = findMenuRow(*menu, L"查看");
    viewRow->OnMouseEnter();
    EXPECT_FALSE(menu->shown);  // the submenu is the menu on top
    EXPECT_TRUE(IsWindowVisible(menu->GetHWND()));
    ASSERT_TRUE(view->shown);
    EXPECT_EQ(ViewMenuUI::deviceId, kHw);
    RECT r = rectOf(view);
    EXPECT_EQ(r.left, own.left + menu->width + 2);
    EXPECT_EQ(r.top, menu->getItemTop(viewRow));

    // The sort submenu replaces the view submenu, for the file pane.
    CommonMenuButton* sortRow = findMenuRow(*menu, L"排序");
    // Hovering another submenu row hides the first submenu. A selection in the file pane (built
    // with isFileView true) gives the sort submenu viewKind 2.
    sortRow->OnMouseEnter();
    EXPECT_FALSE(IsWindowVisible(view->GetHWND()));
    ASSERT_TRUE(sort->shown);
    EXPECT_EQ(sort->viewKind, 2);
    EXPECT_EQ(rectOf(sort).top, menu->getItemTop(sortRow));

    // Back on an ordinary row: the submenus close, the menu is shown again.
    findMenuRow(*menu, L"复制")->OnMouseEnter();
    EXPECT_FALSE(IsWindowVisible(sort->GetHWND()));
    EXPECT_FALSE(IsWindowVisible(view->GetHWND()));
    EXPECT_TRUE(menu->shown);
    EXPECT_TRUE(IsWindowVisible(menu->GetHWND()));

    // A submenu that loses the focus takes the menu with it.
    menu->showForBlankArea(kHw, L"77", false);
    findMenuRow(*menu, L"排序")->OnMouseEnter();
    // A blank area built with isFileView false gives viewKind 1, so viewKind follows the pane and
    // not the builder.
    EXPECT_EQ(sort->viewKind, 1);
    // Focus loss in the submenu hides its parent menu too, so no orphaned menu stays on screen.
    SendMessageW(sort->GetHWND(), WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(IsWindowVisible(sort->GetHWND()));
    EXPECT_FALSE(IsWindowVisible(menu->GetHWND()));
    EXPECT_FALSE(menu->shown);
}

// Escape on the menu hides it but keeps its window, so the next build can show it again. Each
// check runs twice to prove the reopen works. Escape on the sort submenu closes both the submenu
// and the menu; the list count is checked first so that the key reaches a filled submenu.
TEST_F(FileFolderMenuTest, EscapeClosesTheMenuOrItsSubmenuAndBothOpenAgain)
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    SortMenuUI* sort = SortMenuUI::getInstance();
    POINT cursor = MakePoint(40, 30);
    SetCursorPosOverride(&cursor);
    for (int round = 0; round < 2; ++round) {
        menu->showForSelection(kHw, L"77", {hwFile(501, "a.txt")}, true);
        ASSERT_TRUE(IsWindowVisible(menu->GetHWND())) << round;
        ASSERT_NE(findMenuRow(*menu, L"复制"), nullptr) << round;
        ASSERT_TRUE(qmtest::pressKey(menu->GetHWND(), Qt::Key_Escape)) << round;
        EXPECT_FALSE(IsWindowVisible(menu->GetHWND())) << round;
        EXPECT_FALSE(menu->shown) << round;
        EXPECT_TRUE(IsWindow(menu->GetHWND())) << round;
    }
    // Esc on the sort submenu closes it and the menu it came from.
    for (int round = 0; round < 2; ++round) {
        menu->showForBlankArea(kHw, L"77", false);
        findMenuRow(*menu, L"排序")->OnMouseEnter();
        ASSERT_TRUE(sort->shown) << round;
        ASSERT_GT(sort->list->GetCount(), 0) << round;
        ASSERT_TRUE(qmtest::pressKey(sort->GetHWND(), Qt::Key_Escape)) << round;
        EXPECT_FALSE(IsWindowVisible(sort->GetHWND())) << round;
        EXPECT_FALSE(IsWindowVisible(menu->GetHWND())) << round;
        EXPECT_TRUE(IsWindow(sort->GetHWND())) << round;
    }
}

// Each row click hides the menu and acts on the members the last build stored.
TEST_F(FileFolderMenuTest, RowsHideTheMenuAndActOnWhatItShows)
{
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    auto click = [&](const wchar_t* text) {
        CommonMenuButton* row = findMenuRow(*menu, text);
        ASSERT_NE(row, nullptr) << text;
        row->OnClick();
    };

    // 新建目录 in the private space: the job names the menu's device and place.
    menu->showForBlankArea(kHw, L"1", false);
    click(L"新建目录");
    EXPECT_FALSE(menu->shown);
    EXPECT_FALSE(IsWindowVisible(menu->GetHWND()));
    const std::vector<Posted> jobs = postedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].taskId, TASK_NEW_FOLDER);
    EXPECT_EQ(jobs[0].device, kHw);
    // The new-folder path is the menu's location followed by "/新建文件夹": location "1" gives
    // "1/新建文件夹".
    EXPECT_EQ(jobs[0].path, L"1/新建文件夹");

    // 复制 puts the selection as the menu holds it on the clipboard.
    menu->showForSelection(kHw, L"77", {hwFile(501, "a.txt"), hwFile(502, "b.txt")}, true);
    click(L"复制");
    EXPECT_FALSE(IsWindowVisible(menu->GetHWND()));
    // The copied JSON carries the device, the location as parent_label_id, is_file from the
    // isFileView flag passed to the build, is_copy for 复制, and the items in selection order, which
    // is why infos[1] is the second file.
    Json::Value copied;
    ASSERT_TRUE(ReadClipboardJson(clipboard(), copied));
    EXPECT_EQ(copied["facc_id"], kHw);
    EXPECT_EQ(copied["parent_label_id"], "77");
    EXPECT_EQ(copied["is_file"], true);
    EXPECT_EQ(copied["is_copy"], true);
    ASSERT_EQ(copied["infos"].size(), 2u);
    EXPECT_EQ(copied["infos"][1], hwFile(502, "b.txt"));

    // 展开 changes nothing in the tree but hides the menu.
    menu->showForTreeNode(kHw, L"78", hwLabel(78, "旅行", 1), false);
    // 展开 is expected only to hide the menu; no tree state is checked.
    click(L"展开");
    EXPECT_FALSE(IsWindowVisible(menu->GetHWND()));

    // 详细信息 and 传输列表 leave the menu to their window, which closes it as
    // it comes forward.
    menu->showForSelection(kPc, L"D:\\docs", {pcItem("D:\\\\docs\\\\a.txt", "a.txt")}, true);
    click(L"详细信息");
    EXPECT_FALSE(menu->shown);
    EXPECT_FALSE(IsWindowVisible(menu->GetHWND()));
    menu->showForTreeDevice(kPc);
    click(L"传输列表");
    EXPECT_FALSE(menu->shown);
    EXPECT_FALSE(IsWindowVisible(menu->GetHWND()));
}

// A right click as the mouse gives it, at the control's centre (or at
// `offset` from its top-left).
void rightClick(WindowImplBase* window, CControlUI* control, POINT offset = MakePoint(-1, -1))
{
    // The layout is updated first so that GetPos returns the control's current rectangle and not a
    // stale one. A negative offset.x is the "no offset" case: for a rectangle (10,20)-(110,60) the
    // click lands at (60,40), while offset (5,3) lands at (15,23). The move comes before the
    // button messages so that the control under the point is hot when the press arrives.
    window->GetPaintManager().UpdateLayout();
    const RECT r = control->GetPos();
    const POINT pt = offset.x < 0 ? MakePoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)
                                  : MakePoint(r.left + offset.x, r.top + offset.y);
    SendMessageW(window->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    SendMessageW(window->GetHWND(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
    SendMessageW(window->GetHWND(), WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

// The main window is fixed at 1400×800 so that tiles and tree rows lay out at known places.
TEST_F(FileFolderMenuTest, RightClicksOpenTheMenuOfTheirPlace)
{
    MainWindow* main = MainWindow::getInstance();
    MoveWindow(main->GetHWND(), 0, 0, 1400, 800, TRUE);
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();

    // The file pane of a label: a tile, then the free space below the tiles.
    placeAt(hwPlace("2", "77"));
    main->showLabelFilePanel();
    Json::Value answer(Json::objectValue);
    answer["count"] = 2;
    answer["contents"].append(hwFile(501, "a.txt"));
    answer["contents"].append(hwFile(502, "b.txt"));
    LabelListRequest request;
    request.faccId = kHw;
    request.labelId = "77";
    FileBrowse* files = FileBrowse::getInstance();
    // Whatever an earlier test left the pane waiting for, it waits for this.
    files->expectListing(kHw, "77", L"");
    TaskPayload page(new LabelListResult{request, answer});
    ProcessUIHelper::getInstance().dispatch(TASK_LIST_LABEL_FILES, page);
    ASSERT_TRUE(files->tilePanel->IsVisible());
    CommonListItem* tile = nullptr;
    ASSERT_TRUE(files->tileIds.findValue(L"502", tile));
    // Right-clicking one tile selects only that tile, so the menu holds file 502 alone even though
    // the page has two.
    rightClick(main, tile);
    ASSERT_TRUE(menu->shown);
    EXPECT_EQ(menu->kind, MENU_KIND_SELECTION);
    EXPECT_EQ(menu->deviceId, kHw);
    EXPECT_EQ(menu->location, L"77");
    EXPECT_TRUE(menu->isFileView);
    ASSERT_EQ(menu->items.size(), 1u);
    EXPECT_EQ(JsonInt(menu->items.front(), "file_id"), 502);
    hideMenuWindow(*menu);
    // Five pixels in from the left and five above the bottom of the tile list lies below the two
    // tiles, which gives the blank-area menu for the same label.
    rightClick(main, files->tileList, MakePoint(5, files->tileList->GetHeight() - 5));
    ASSERT_TRUE(menu->shown);
    EXPECT_EQ(menu->kind, MENU_KIND_BLANK_AREA);
    EXPECT_EQ(menu->location, L"77");
    EXPECT_TRUE(menu->isFileView);
    hideMenuWindow(*menu);

    // A device row of the tree opens the device menu; the root row none.
    DevicesTreeUI* tree = DevicesTreeUI::getInstance();
    Json::Value device(Json::objectValue);
    device["faccid"] = kPc;
    tree->addDevice(device);
    // The tree's root row belongs to no device, so a right click there opens nothing.
    rightClick(main, tree->root);
    EXPECT_FALSE(menu->shown);
    rightClick(main, tree->itemOf(kPc));
    ASSERT_TRUE(menu->shown);
    EXPECT_EQ(menu->kind, MENU_KIND_TREE_DEVICE);
    EXPECT_EQ(menu->deviceId, kPc);
    hideMenuWindow(*menu);

    // A card of the home page opens it too, whatever the card's state.
    device["nickname"] = "书房电脑";
    HomeDevicesUI::getInstance()->addOrUpdateDevice(device);
    main->showHomePage();
    HomeDeviceItem* card = HomeDevicesUI::getInstance()->findCard(kPc);
    ASSERT_NE(card, nullptr);
    rightClick(main, card);
    ASSERT_TRUE(menu->shown);
    EXPECT_EQ(menu->kind, MENU_KIND_HOME_DEVICE);
    EXPECT_EQ(menu->deviceId, kPc);
}

// Puts the cursor at each corner, each edge midpoint and one point near the right edge. At each
// point it builds a device menu and then a selection menu, and requires each to lie fully inside
// the desktop with a nonzero size.
TEST_F(FileFolderMenuTest, MenusNearEveryEdgeStayOnTheDesktop)
{
    const RECT d = desktop();
    const int w = d.right - d.left, h = d.bottom - d.top;
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    auto inside = [&](CommonMenuUI* m) {
        const RECT r = rectOf(m);
        return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.right > r.left && r.bottom > r.top;
    };
    const POINT points[] = {{0, 0},         {w - 1, 0},     {0, h - 1},     {w - 1, h - 1},
                            {w / 2, 0},     {w / 2, h - 1}, {0, h / 2},     {w - 1, h / 2},
                            {w - 250, h / 3}};
    for (const POINT& p : points) {
        POINT cursor = p;
        SetCursorPosOverride(&cursor);
        for (bool device : {true, false}) {
            if (device)
                menu->showForHomeDevice(kPc);
            else
                menu->showForSelection(kHw, L"77", {hwFile(501, "a.txt")}, true);
            EXPECT_TRUE(inside(menu)) << p.x << "," << p.y;
        }
        // `own` is the rectangle of the selection menu, the last one shown, whose 查看 and 排序 rows
        // the submenus hang from.
        const RECT own = rectOf(menu);
        for (const wchar_t* text : {L"查看", L"排序"}) {
            findMenuRow(*menu, text)->OnMouseEnter();
            CommonMenuUI* sub = text == std::wstring(L"查看") ? static_cast<CommonMenuUI*>(ViewMenuUI::getInstance())
                                                              : SortMenuUI::getInstance();
            EXPECT_TRUE(inside(sub)) << p.x << "," << p.y;
            // Beside the menu, never over it (the desktop has room for both).
            const RECT r = rectOf(sub);
            EXPECT_TRUE(r.left >= own.right || r.right <= own.left) << p.x << "," << p.y;
            // Opens on the left when the right has no room.
            EXPECT_EQ(r.left < own.left, own.left + 2 * menu->width + 2 > w) << p.x << "," << p.y;
        }
        // Hovering 复制 closes the submenus so that the next point starts from the menu alone.
        findMenuRow(*menu, L"复制")->OnMouseEnter();
    }
}

TEST_F(FileFolderMenuTest, SubmenuOnADesktopNarrowerThanTwoMenusStartsAtItsLeftEdge)
{
    const RECT d = desktop();
    FileFolderMenuUI* menu = FileFolderMenuUI::getInstance();
    const int width = menu->width;
    // A width half the desktop plus ten makes two menus wider than the desktop. With the cursor at
    // (0,0), the submenu then has room on neither side, and its origin must be clamped to x = 0.
    menu->width = (d.right - d.left) / 2 + 10;
    POINT cursor = MakePoint(0, 0);
    SetCursorPosOverride(&cursor);
    menu->showForBlankArea(kHw, L"77", false);
    EXPECT_EQ(menu->submenuOrigin(findMenuRow(*menu, L"查看")).x, 0);
    // The singleton's width is put back because later tests build the same instance.
    menu->width = width;
}

}  // namespace
}  // namespace filemenutest
