// Confirm box: the owner is disabled while it is open and enabled again on
// every way of closing it; the confirm action posts the right job (delete
// backup task, rescan, delete items from the menu node or the selection,
// here or completely); more than 100 items are refused before any panel
// changes; device paths lose their doubled backslashes.
#include "ToolkitHarness.h"

#include "engine/ProcessHelper.h"
#include "ui/base/ConfirmHosts.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/StrongHintUI.h"
#include "ui/common/WeakHintUI.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>
#include "support/EngineIdle.h"

namespace {

// The windows that open the box: the backup tasks window and the browse
// views, recording what the box asked of them.
struct Recorder final : DeleteConfirmHost {
    // These handles are returned as confirm owners. The tests check that these windows are
    // disabled while the box is open.
    HWND main = nullptr;
    HWND backup = nullptr;
    // The selection handed to the box. It defaults to an empty array, so kinds that read no
    // selection see nothing.
    Json::Value files{Json::arrayValue};
    Json::Value folders{Json::arrayValue};
    UiLocation location;
    std::vector<RemoveFileRequest> removes;
    // Each entry is a pair of device and task id, as passed to the host.
    std::vector<std::pair<std::string, int>> deletedTasks, rescans;
    // How many times each pane was asked to show its waiting state.
    int fileWaiting = 0, labelWaiting = 0;

    // A separate host for the backup-task kinds. Its owner is the backup window, and it records
    // into the enclosing recorder through a reference.
    struct Backup final : BackupTaskConfirmHost {
        explicit Backup(Recorder& r) : r(r) {}
        HWND confirmOwner() override { return r.backup; }
        // Only task 7 has a device; any other id gives an empty string.
        std::string backupTaskDevice(int id) override { return id == 7 ? "vkh_box" : ""; }
        void deleteBackupTask(const std::string& d, int id) override { r.deletedTasks.push_back({d, id}); }
        void rescanBackupTask(const std::string& d, int id) override { r.rescans.push_back({d, id}); }
        Recorder& r;
    } backupTasks{*this};

    HWND confirmOwner() override { return main; }
    Json::Value selectedLabels() override { return folders; }
    Json::Value selectedFiles() override { return files; }
    UiLocation shownPlace() override { return location; }
    void showLabelPaneWaiting() override { ++labelWaiting; }
    void showFilePaneWaiting() override { ++fileWaiting; }
    void removeFiles(const RemoveFileRequest& r) override { removes.push_back(r); }
};

Json::Value parseJson(const std::string& text)
{
    Json::Value v;
    // The parse result is ignored. The tests only pass literal JSON here.
    Json::Reader().parse(text, v);
    return v;
}

class E1Confirm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hosts are built fresh for each test, and their window handles are copied into the
        // recorder so the box disables the right owner.
        mainHost.emplace(800, 600, 96, L"e1-main");
        backupHost.emplace(500, 400, 96, L"e1-backup");
        rec.main = mainHost->hwnd();
        rec.backup = backupHost->hwnd();
    }
    void TearDown() override
    {
        // If a test ended with the box still open, for example after a failed assertion, closing
        // it here frees the single instance for the next test.
        if (StrongHintUI* box = StrongHintUI::current()) {
            if (box->GetHWND()) SendMessageW(box->GetHWND(), WM_CLOSE, 0, 0);
        }
        // This waits until the instance is cleared, so the next test's getInstance starts with no
        // box open.
        qmtest::waitFor([] { return StrongHintUI::current() == nullptr; });
        // An OK shows a toast whose hide comes three seconds later: let it
        // finish here rather than in the next test.
        EXPECT_TRUE(qmtest::waitEngineIdle(20000));
        // This drains the Qt events left over from the toast and the close, so they do not run
        // inside the next test.
        QCoreApplication::processEvents();
    }

    // Clicks a control of the open box through its window.
    void clickInBox(CControlUI* c)
    {
        HWND h = StrongHintUI::current()->GetHWND();
        // The layout is brought up to date first so GetPos gives the control's current rectangle
        // before its centre is taken.
        StrongHintUI::current()->GetPaintManager().UpdateLayout();
        const RECT& r = c->GetPos();
        // The centre is in client coordinates; for example, left 10 and right 110 give 60.
        LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // Moving first hovers the control the way a real pointer would, before the press and
        // release.
        SendMessageW(h, WM_MOUSEMOVE, 0, at);
        SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(h, WM_LBUTTONUP, 0, at);
    }
    // Returns true once the box instance has been cleared, within waitFor's polling.
    bool closed() { return qmtest::waitFor([] { return StrongHintUI::current() == nullptr; }); }

    Recorder rec;
    std::optional<E1Host<>> mainHost;
    std::optional<E1Host<>> backupHost;
};

}  // namespace

TEST_F(E1Confirm, DeleteSelectionDisablesOwnerPostsAndReenables)
{
    rec.location.deviceId = "vkh_box";
    rec.location.labelId = "12";
    // One id is a number and one is a string; the request must carry both as the wide strings
    // "101" and "102".
    rec.files = parseJson(R"([{"file_id": 101}, {"file_id": "102"}])");
    rec.folders = parseJson(R"([{"label_id": 55}])");
    StrongHintUI* box = StrongHintUI::getInstance();
    // false means not complete, so the request gets mode 0 and the shown label id as its parent.
    ASSERT_TRUE(box->showDeleteConfirm(rec, false, L"确定删除选中的文件吗？"));
    EXPECT_EQ(box->kind, 3);
    EXPECT_FALSE(IsWindowEnabled(rec.main));
    // Only the window returned by this host's confirmOwner is disabled.
    EXPECT_TRUE(IsWindowEnabled(rec.backup));
    EXPECT_TRUE(IsWindowVisible(box->GetHWND()));
    EXPECT_EQ(std::wstring(box->titleLabel->GetText()), L"删除");
    RECT rc;
    GetWindowRect(box->GetHWND(), &rc);
    EXPECT_EQ(rc.right - rc.left, 390);
    // 159 is also the first entry of the height table checked in the last test.
    EXPECT_EQ(rc.bottom - rc.top, 159);
    // A second request while the box is open is ignored.
    EXPECT_FALSE(StrongHintUI::getInstance()->showRebackup(rec.backupTasks, 7, L"x"));

    clickInBox(box->confirmButton);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(IsWindowEnabled(rec.main));
    ASSERT_EQ(rec.removes.size(), 1u);
    const RemoveFileRequest& r = rec.removes[0];
    EXPECT_EQ(r.deviceId, "vkh_box");
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.parent, L"12");
    EXPECT_EQ(r.files, (std::vector<std::wstring>{L"101", L"102"}));
    EXPECT_EQ(r.labels, (std::vector<std::wstring>{L"55"}));
    EXPECT_EQ(rec.fileWaiting, 1);
    // Confirming a selection delete puts both the file pane and the label pane into their waiting
    // state once each.
    EXPECT_EQ(rec.labelWaiting, 1);
}

TEST_F(E1Confirm, HundredItemsPassAndMoreAreRefusedBeforeAnyPanelChanges)
{
    rec.location.deviceId = "vkp_pc";
    rec.location.path = L"D:\\share";
    auto items = [](int n, bool file) {
        Json::Value a(Json::arrayValue);
        for (int i = 0; i < n; ++i) {
            Json::Value v;
            // The C++ literal puts two backslashes between the parts of the path. The request must
            // carry them reduced to one, as in D:\share\f3.
            v["path"] = std::string("D:\\\\share\\\\") + (file ? "f" : "d") + std::to_string(i);
            a.append(v);
        }
        return a;
    };
    struct Case {
        int files, folders;
        bool posted;
    };
    // Exactly 100 files or exactly 100 folders pass. Each refused case has 101 entries in one of
    // the two lists.
    for (const Case& c : {Case{100, 0, true}, Case{1, 101, false}, Case{101, 1, false}, Case{0, 100, true}}) {
        rec.removes.clear();
        rec.fileWaiting = rec.labelWaiting = 0;
        rec.files = items(c.files, true);
        rec.folders = items(c.folders, false);
        // true means complete delete, which gives mode 1 and a different title.
        ASSERT_TRUE(StrongHintUI::getInstance()->showDeleteConfirm(rec, true, L"彻底删除？"));
        EXPECT_EQ(std::wstring(StrongHintUI::current()->titleLabel->GetText()), L"彻底删除");
        // This runs the confirm action directly instead of clicking the button.
        StrongHintUI::performAction();
        ASSERT_TRUE(closed());
        EXPECT_TRUE(IsWindowEnabled(rec.main));
        EXPECT_EQ(rec.removes.size(), c.posted ? 1u : 0u) << c.files << "/" << c.folders;
        if (!c.posted) {
            // A refusal happens before any pane changes. No waiting state is shown, and the weak
            // hint shows the error colour.
            EXPECT_EQ(rec.fileWaiting + rec.labelWaiting, 0) << "a refused delete must not leave a spinner";
            EXPECT_EQ(WeakHintUI::getMainInstance()->GetBkColor(), WeakHintUI::kErrorColor);
            continue;
        }
        const RemoveFileRequest& r = rec.removes[0];
        EXPECT_EQ(r.mode, 1);
        // For this device the parent is the shown path, not a label id.
        EXPECT_EQ(r.parent, L"D:\\share");
        if (c.files) {
            ASSERT_EQ(r.files.size(), 100u);
            EXPECT_EQ(r.files[3], L"D:\\share\\f3");
        }
    }
}

TEST_F(E1Confirm, MenuNodeDeleteHereOrCompletely)
{
    // A node with label 88 and the direct parents 9 and 4.
    Json::Value node = parseJson(R"({"label_id": 88, "direct_parent_labels": [{"label_id": 9}, {"label_id": 4}]})");
    // The here delete posts mode 0 with the first direct parent, 9, as the parent.
    ASSERT_TRUE(StrongHintUI::getInstance()->showDeleteNode(rec, false, L"删除？", "vkh_box", node));
    StrongHintUI::performAction();
    ASSERT_TRUE(closed());
    // The complete delete posts mode 1 with an empty parent.
    ASSERT_TRUE(StrongHintUI::getInstance()->showDeleteNode(rec, true, L"删除？", "vkh_box", node));
    StrongHintUI::performAction();
    ASSERT_TRUE(closed());
    // After JSON decoding, the path has four backslashes after the drive and two before the file
    // name. The request's label must have each run reduced to one.
    node = parseJson(R"({"path": "C:\\\\\\\\data\\\\a.txt"})");
    ASSERT_TRUE(StrongHintUI::getInstance()->showDeleteNode(rec, false, L"删除？", "vkp_pc", node));
    StrongHintUI::performAction();
    ASSERT_TRUE(closed());

    ASSERT_EQ(rec.removes.size(), 3u);
    EXPECT_EQ(rec.removes[0].deviceId, "vkh_box");
    EXPECT_EQ(rec.removes[0].mode, 0);
    EXPECT_EQ(rec.removes[0].parent, L"9");
    EXPECT_EQ(rec.removes[0].labels, std::vector<std::wstring>{L"88"});
    EXPECT_EQ(rec.removes[1].mode, 1);
    EXPECT_EQ(rec.removes[1].parent, L"");
    EXPECT_EQ(rec.removes[2].labels, std::vector<std::wstring>{L"C:\\data\\a.txt"});
}

TEST_F(E1Confirm, ChoiceRowsSetTheModeAndPcDevicesHaveNoHereRow)
{
    rec.location.deviceId = "vkh_box";
    rec.location.labelId = "3";
    rec.files = parseJson(R"([{"file_id": 1}])");
    StrongHintUI* box = StrongHintUI::getInstance();
    // For this device the choice box has a here row as well as a permanent row, and is 234 high.
    ASSERT_TRUE(box->showDeleteChoice(rec, "vkh_box", L"选择删除方式"));
    ASSERT_NE(box->hereButton, nullptr);
    RECT rc;
    GetWindowRect(box->GetHWND(), &rc);
    EXPECT_EQ(rc.bottom - rc.top, 234);
    // The here row posts mode 0; the permanent row, clicked next, posts mode 1.
    clickInBox(box->hereButton);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(StrongHintUI::getInstance()->showDeleteChoice(rec, "vkh_box", L"选择删除方式"));
    clickInBox(StrongHintUI::current()->permanentButton);
    ASSERT_TRUE(closed());
    ASSERT_EQ(rec.removes.size(), 2u);
    EXPECT_EQ(rec.removes[0].mode, 0);
    EXPECT_EQ(rec.removes[1].mode, 1);
    EXPECT_TRUE(IsWindowEnabled(rec.main));

    ASSERT_TRUE(StrongHintUI::getInstance()->showDeleteChoice(rec, "vkp_pc", L"选择删除方式"));
    // For the pc device there is no here row, only the permanent one.
    EXPECT_EQ(StrongHintUI::current()->hereButton, nullptr);
    EXPECT_NE(StrongHintUI::current()->permanentButton, nullptr);
}

TEST_F(E1Confirm, EveryWayOfClosingReenablesTheOwner)
{
    // Cancel button (kind 1, owner: backup tasks window).
    ASSERT_TRUE(StrongHintUI::getInstance()->showDeleteBackupTask(rec.backupTasks, 7, L"确定删除该任务吗？已备份的文件不会被删除"));
    EXPECT_FALSE(IsWindowEnabled(rec.backup));
    EXPECT_TRUE(IsWindowEnabled(rec.main));
    // Cancel reenables the backup window and posts no task deletion.
    clickInBox(StrongHintUI::current()->cancelButton);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(IsWindowEnabled(rec.backup));
    EXPECT_TRUE(rec.deletedTasks.empty());
    // Title close button (kind 4).
    ASSERT_TRUE(StrongHintUI::getInstance()->showDeleteChoice(rec, "vkh_box", L"删除"));
    EXPECT_FALSE(IsWindowEnabled(rec.main));
    clickInBox(StrongHintUI::current()->closeButton);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(IsWindowEnabled(rec.main));
    EXPECT_TRUE(rec.removes.empty());
    // The window's own close (kind 2).
    ASSERT_TRUE(StrongHintUI::getInstance()->showRebackup(rec.backupTasks, 7, L"重新扫描"));
    EXPECT_FALSE(IsWindowEnabled(rec.backup));
    // A WM_CLOSE sent straight to the box must reenable the owner just as its buttons do.
    SendMessageW(StrongHintUI::current()->GetHWND(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(IsWindowEnabled(rec.backup));
    // Confirm of kinds 1 and 2 posts for the task's device.
    ASSERT_TRUE(StrongHintUI::getInstance()->showDeleteBackupTask(rec.backupTasks, 7, L"删除"));
    // The device posted comes from backupTaskDevice(7), which is "vkh_box".
    StrongHintUI::performAction();
    ASSERT_TRUE(closed());
    ASSERT_TRUE(StrongHintUI::getInstance()->showRebackup(rec.backupTasks, 7, L"重新扫描"));
    RECT rc;
    GetWindowRect(StrongHintUI::current()->GetHWND(), &rc);
    EXPECT_EQ(rc.bottom - rc.top, 180);
    StrongHintUI::performAction();
    ASSERT_TRUE(closed());
    EXPECT_EQ(rec.deletedTasks, (std::vector<std::pair<std::string, int>>{{"vkh_box", 7}}));
    EXPECT_EQ(rec.rescans, (std::vector<std::pair<std::string, int>>{{"vkh_box", 7}}));
    EXPECT_TRUE(IsWindowEnabled(rec.backup));
}

TEST(E1ConfirmText, DoubledBackslashesAreReduced)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\\\\\\\data\\\\a", L"C:\\data\\a"},
        {L"C:\\\\data", L"C:\\data"},
        {L"C:\\data", L"C:\\data"},
        {L"\\\\\\\\\\\\", L"\\\\"},
        {L"", L""},
    };
    // By this table: a run of two or four backslashes becomes one, a single one stays, a run of
    // six becomes two, and empty stays empty.
    for (const auto& [in, out] : cases) EXPECT_EQ(StrongHintUI::reduceBackslashes(in), out);
    const int height13[9] = {159, 199, 239, 289, 339, 389, 439, 489, 620};
    // The table is indexed from 1; index 1 gives 159, the height measured for the delete box.
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(strongHintSizes(i).window13.cy, height13[i - 1]);
}
