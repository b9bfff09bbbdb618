// The backup tasks window against the simulated devices: the task list of
// the device on show with its destination texts, answers of other devices
// dropped, created tasks without duplicates, delete and rescan through the
// confirm box, 添加自动备份, and the toast for a device that is not
// connected.
#include "BackupTestSupport.h"

#include "backup/BackupServices.h"
#include "backup/BackupTaskDetail.h"
#include "backup/NasLabelSelectUI.h"
#include "ui/common/HomeDeviceItem.h"
#include "menu/FileFolderActions.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "support/KeyPress.h"
#include "support/ShownPictures.h"

using namespace backuptest;
using tasktest::text;

namespace {

class BackupTasksWindowTest : public BackupFixture {
protected:
    static BackupTasksWindow* win() { return BackupTasksWindow::getInstance(); }
    // Opens the window from the device menu's row 自动备份设置 and waits for the list.
    static void openFromMenu(const std::string& device)
    {
        FileMenuState state;
        state.kind = MENU_KIND_TREE_DEVICE;
        state.deviceId = device;
        const int before = delivered(TASK_GET_BACKUP_TASK);
        filemenu_actions::onBackupSettings(state);
        ASSERT_TRUE(shelltest::WaitFor([&] { return delivered(TASK_GET_BACKUP_TASK) > before; }));
    }
    static std::vector<BackupTaskDetail*> cardsShown()
    {
        std::vector<BackupTaskDetail*> out;
        for (CommonListItem* item : win()->taskList->itemOrder)
            out.push_back(reinterpret_cast<BackupTaskDetail*>(item->GetTag()));
        return out;
    }
    static BackupTaskDetail* card(int backupId)
    {
        CommonListItem* item = nullptr;
        return win()->cards.findValue(backupId, item) ? reinterpret_cast<BackupTaskDetail*>(item->GetTag()) : nullptr;
    }
    static bool showsEmptyPanel()
    {
        return win()->emptyPanel->IsVisible() && !win()->taskList->IsVisible() && !win()->waitingPanel->IsVisible();
    }
};

TEST_F(BackupTasksWindowTest, DeviceWithoutTasksShowsTheEmptyPanel)
{
    TxDevice& hw = device(false);
    openFromMenu(hw.id());
    EXPECT_TRUE(visible(win()));
    EXPECT_EQ(win()->deviceId, hw.id());
    EXPECT_EQ(text(win()->countLabel), L"已备份目录(0)");
    EXPECT_TRUE(showsEmptyPanel());
    EXPECT_TRUE(win()->cards.forward.empty());
    EXPECT_TRUE(win()->header->disabled);
    EXPECT_TRUE(SaveWindowImage(win()->GetHWND(), shotPath("tasks_empty")));
    qmtest::expectPicturesShown(win()->GetPaintManager(), shotPath("tasks_empty"));
}

TEST_F(BackupTasksWindowTest, EscapeHidesTheBackupWindowsWhichOpenAgain)
{
    TxDevice& hw = device(false);
    // The tasks window, the settings window and the destination picker are
    // each built once: Esc hides them, and each opens again.
    for (int round = 0; round < 2; ++round) {
        openFromMenu(hw.id());
        ASSERT_TRUE(visible(win())) << round;
        ASSERT_TRUE(qmtest::pressKey(win()->GetHWND(), Qt::Key_Escape));
        EXPECT_FALSE(visible(win())) << round;
        EXPECT_TRUE(IsWindow(win()->GetHWND())) << round;
    }
    openFromMenu(hw.id());
    EXPECT_TRUE(visible(win()));
    ::ShowWindow(win()->GetHWND(), SW_HIDE);

    BackupWindow* form = BackupWindow::getInstance();
    for (int round = 0; round < 2; ++round) {
        form->open(false);
        ASSERT_TRUE(visible(form)) << round;
        form->destinationDevice = hw.id();
        NasLabelSelectUI* picker = NasLabelSelectUI::getInstance();
        const int before = delivered(TASK_LIST_PICKER_CHILDREN);
        BackupWindow::onChooseDestinationClicked(nullptr);
        ASSERT_TRUE(visible(picker)) << round;
        ASSERT_TRUE(shelltest::WaitFor([&] { return delivered(TASK_LIST_PICKER_CHILDREN) > before; }));
        ASSERT_TRUE(qmtest::pressKey(picker->GetHWND(), Qt::Key_Escape));
        EXPECT_FALSE(visible(picker)) << round;
        EXPECT_TRUE(IsWindow(picker->GetHWND())) << round;
        // Esc on the form acts as 取消.
        ASSERT_TRUE(qmtest::pressKey(form->GetHWND(), Qt::Key_Escape));
        EXPECT_FALSE(visible(form)) << round;
        EXPECT_TRUE(IsWindow(form->GetHWND())) << round;
        EXPECT_EQ(form->destinationDevice, "") << round;
    }
}

TEST_F(BackupTasksWindowTest, TasksAppearInStoredOrderAndTheirDestinationsArrive)
{
    // Both devices first: a device shown starts the folder watchers of its
    // tasks, and a new device waits for the engine to settle.
    TxDevice* both[] = {&device(false), &device(true)};
    for (TxDevice* each : both) {
        TxDevice& d = *each;
        const bool pc = IsPcHostedDevice(d.id());
        std::wstring id = L"D:\\";
        if (!pc) id = Utf8ToWide(std::to_string(d.tree->addLabel(0, "备份")));
        for (const char* n : {"Photos", "文档", "music"}) storeTask(d.id(), folder(n), L"whatever", id);
        openFromMenu(d.id());
        EXPECT_EQ(text(win()->countLabel), L"已备份目录(3)");
        const std::vector<BackupTaskDetail*> shown = cardsShown();
        const std::vector<int32_t> stored = db().getBackupIds(d.id());
        ASSERT_EQ(shown.size(), 3u);
        ASSERT_EQ(stored.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const std::wstring path = db().getBackupLocalPath(stored[i]);
            const std::wstring name = path.substr(path.rfind(L'/') + 1);
            EXPECT_EQ(card(stored[i]), shown[i]);
            EXPECT_EQ(text(shown[i]->nameLabel), name);
            EXPECT_EQ(text(shown[i]->sourceLabel), name + L" (" + path + L")");
            EXPECT_EQ(std::wstring(shown[i]->sourceLabel->GetToolTip()), name + L" (" + path + L")");
            const std::wstring destination = pc ? L"D:\\\\" + name : L"\\备份\\" + name;
            EXPECT_TRUE(shelltest::WaitFor([&] { return text(shown[i]->destinationLabel) == destination; }))
                << WideToUtf8(text(shown[i]->destinationLabel));
        }
        if (!pc) {
            EXPECT_TRUE(SaveWindowImage(win()->GetHWND(), shotPath("tasks_three")));
            qmtest::expectPicturesShown(win()->GetPaintManager(), shotPath("tasks_three"));
        }
    }
}

TEST_F(BackupTasksWindowTest, AnswersOfOtherDevicesAndRepeatedCreationsChangeNothing)
{
    TxDevice& shown = device(false);
    TxDevice& other = device(true);
    const int first = storeTask(shown.id(), folder("one"), L"x", L"2");
    openFromMenu(shown.id());
    ASSERT_EQ(cardsShown().size(), 1u);

    // A list computed for the device shown before.
    tasktest::deliver(TASK_GET_BACKUP_TASK, new BackupTaskListResult{other.id(), {}});
    EXPECT_EQ(cardsShown().size(), 1u);
    EXPECT_EQ(text(win()->countLabel), L"已备份目录(1)");
    // A destination text for another device's task of the same id.
    tasktest::deliver(TASK_BACKUP_DESTINATION, new BackupDestinationResult{0, other.id(), first, L"\\elsewhere"});
    EXPECT_NE(text(card(first)->destinationLabel), L"\\elsewhere");

    // A task stored now for the device shown gets one card, once.
    const int second = storeTask(shown.id(), folder("two"), L"x", L"2");
    ASSERT_TRUE(shelltest::WaitFor([&] { return card(second) != nullptr; }));
    BackupTaskInfo again;
    ASSERT_TRUE(db().getBackupTask(second, &again));
    tasktest::deliver(TASK_BACKUP_TASK_CREATED, new BackupTaskInfo(again));
    EXPECT_EQ(cardsShown().size(), 2u);
    EXPECT_EQ(text(win()->countLabel), L"已备份目录(2)");
    // A task stored for another device gets none.
    const int foreign = storeTask(other.id(), folder("three"), L"x", L"D:\\");
    EXPECT_EQ(card(foreign), nullptr);
    EXPECT_EQ(cardsShown().size(), 2u);
}

TEST_F(BackupTasksWindowTest, DeleteAfterOkRemovesTheCardAndCancelKeepsIt)
{
    TxDevice& hw = device(false);
    const int id = storeTask(hw.id(), folder("only"), L"x", L"2");
    openFromMenu(hw.id());
    ASSERT_NE(card(id), nullptr);

    card(id)->deleteButton->OnClick();
    ASSERT_NE(StrongHintUI::current(), nullptr);
    StrongHintUI::onCancel(nullptr);
    ASSERT_TRUE(shelltest::WaitFor([] { return StrongHintUI::current() == nullptr; }));
    // A deletion of no task through the same first-in-first-out queue: once
    // its answer is back, a deletion posted by the cancel would have run.
    const int before = delivered(TASK_DELETE_BACKUP_TASKS);
    BackupTasksConfirmHost().deleteBackupTask(hw.id(), 987654);
    ASSERT_TRUE(shelltest::WaitFor([&] { return delivered(TASK_DELETE_BACKUP_TASKS) > before; }));
    EXPECT_TRUE(db().isBackupTaskExists(id));
    EXPECT_NE(card(id), nullptr);

    card(id)->deleteButton->OnClick();
    ASSERT_NE(StrongHintUI::current(), nullptr);
    StrongHintUI::performAction();
    ASSERT_TRUE(shelltest::WaitFor([&] { return card(id) == nullptr; }));
    EXPECT_FALSE(db().isBackupTaskExists(id));
    EXPECT_EQ(text(win()->countLabel), L"已备份目录(0)");
    EXPECT_TRUE(showsEmptyPanel());
}

TEST_F(BackupTasksWindowTest, RebackupAfterOkPostsOneFullRescanOfThatTask)
{
    TxDevice& pc = device(true);
    storeTask(pc.id(), folder("keep"), L"x", L"D:\\");
    const int id = storeTask(pc.id(), folder("scan"), L"x", L"D:\\");
    openFromMenu(pc.id());
    ASSERT_NE(card(id), nullptr);
    tasktest::recordPosts({TASK_BACKUP_SCAN});

    card(id)->rebackupButton->OnClick();
    ASSERT_NE(StrongHintUI::current(), nullptr);
    StrongHintUI::performAction();
    std::vector<BackupQueueJob> full;
    ASSERT_TRUE(shelltest::WaitFor([&] {
        full.clear();
        for (const BackupQueueJob& j : recorded<BackupQueueJob>(TASK_BACKUP_SCAN))
            if (j.full_rescan) full.push_back(j);
        return !full.empty();
    }));
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].facc_id, pc.id());
    EXPECT_EQ(full[0].backup_id, id);
    EXPECT_EQ(cardsShown().size(), 2u);
}

TEST_F(BackupTasksWindowTest, AddOpensAnEmptyFormPresetToTheDevice)
{
    TxDevice& hw = device(false);
    ASSERT_TRUE(db().createBackupTask((local_ / "pending").string()));
    openFromMenu(hw.id());
    BackupTasksWindow::onAddClicked(nullptr);
    BackupWindow* form = BackupWindow::getInstance();
    EXPECT_TRUE(visible(form));
    EXPECT_EQ(form->localFolderEdit->getText(), L"");
    EXPECT_EQ(form->destinationEdit->getText(), L"");
    EXPECT_EQ(form->destinationDevice, hw.id());
    EXPECT_TRUE(form->backupNowButton->disabled);
}

// The settings form opened from the tasks window is that window's dialog,
// the destination picker the form's: each stays above its owner. A second
// 添加自动备份 while the user fills them in brings the same form and
// picker to the front as they were, instead of a fresh form.
TEST_F(BackupTasksWindowTest, TheFormIsTheTasksWindowsDialogAndASecondAddBringsItBackAsItWas)
{
    TxDevice& hw = device(false);
    openFromMenu(hw.id());
    BackupTasksWindow::onAddClicked(nullptr);
    BackupWindow* form = BackupWindow::getInstance();
    ASSERT_TRUE(visible(form));
    EXPECT_EQ(form->GetOwner(), win()->GetHWND());
    form->localFolderEdit->setText(L"/home/user/相册", L"left");
    NasLabelSelectUI* picker = NasLabelSelectUI::getInstance();
    const int listed = delivered(TASK_LIST_PICKER_CHILDREN);
    BackupWindow::onChooseDestinationClicked(nullptr);
    ASSERT_TRUE(visible(picker));
    EXPECT_EQ(picker->GetOwner(), form->GetHWND());
    ASSERT_TRUE(shelltest::WaitFor([&] { return delivered(TASK_LIST_PICKER_CHILDREN) > listed; }));

    // Back in the tasks window, 添加自动备份 again.
    win()->showAndActivate();
    BackupTasksWindow::onAddClicked(nullptr);
    EXPECT_TRUE(visible(form));
    EXPECT_EQ(form->localFolderEdit->getText(), L"/home/user/相册") << "a fresh form replaced the one filled in";
    EXPECT_EQ(form->destinationDevice, hw.id());
    EXPECT_TRUE(visible(picker)) << "the picker was left behind";
    EXPECT_EQ(form->GetOwner(), win()->GetHWND());
    EXPECT_EQ(picker->GetOwner(), form->GetHWND());

    BackupWindow::onCancelClicked(nullptr);
    EXPECT_FALSE(visible(form));
    EXPECT_FALSE(visible(picker));
}

TEST_F(BackupTasksWindowTest, DeviceNotConnectedOnlyShowsTheToast)
{
    TxDevice& hw = device(false);
    openFromMenu(hw.id());
    ::ShowWindow(win()->GetHWND(), SW_HIDE);
    const std::string absent = "vkhabsent" + std::to_string(getpid());
    win()->showDevice(absent);
    const std::wstring toast = ph().getDeviceDisplayName(absent) + L" 设备未连接";
    EXPECT_TRUE(shelltest::WaitFor([&] { return text(WeakHintUI::getMainInstance()->label) == toast; }));
    EXPECT_FALSE(visible(win()));
    EXPECT_EQ(win()->deviceId, hw.id());
}

}  // namespace
