// The backup settings window: prefilled or empty form, 立即备份 enabled
// only with both texts, the nesting rule for a destination on this very
// computer, the success page and its buttons, closing, and a stored task
// reaching the engine (its folder watcher) and the backup tasks window.
#include "BackupTestSupport.h"
#include "support/ShownPictures.h"

#include "backup/BackupTaskDetail.h"
#include "main_window/MainWindow.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonListUI.h"

using namespace backuptest;
using tasktest::text;

namespace {

// The folder the pickFolder hook returns at call time; an empty text is the picker's answer when
// nothing was chosen, and the window then keeps whatever folder text it had.
std::wstring g_picked;
// The addresses the localAddresses hook returns; NestsOnSameComputer compares them with the device
// connection's lanIp to decide whether the destination lies on this computer.
std::vector<std::string> g_addresses;
// Each text the messageBox hook is asked to show is appended here, so a test can count refusals;
// the title argument is ignored.
std::vector<std::wstring> g_messages;

class BackupWindowTest : public BackupFixture {
protected:
    // The globals are emptied before the hooks are installed, because the hooks are static members
    // of BackupWindow and an earlier test's folder, addresses or messages would otherwise carry
    // over.
    void SetUp() override
    {
        BackupFixture::SetUp();
        g_picked.clear();
        g_addresses.clear();
        g_messages.clear();
        // The hooks capture nothing and read the globals when called, so a test can change
        // g_picked or g_addresses between two clicks and the next click sees the new value.
        BackupWindow::pickFolder = [] { return g_picked; };
        BackupWindow::localAddresses = [] { return g_addresses; };
        BackupWindow::messageBox = [](const std::wstring& t, const std::wstring&) { g_messages.push_back(t); };
    }
    static BackupWindow* win() { return BackupWindow::getInstance(); }
    // What the picker does when a node of the device is clicked.
    static void choose(const std::string& device, const std::wstring& id, const std::wstring& shown)
    {
        // The device and id are written straight into the window and the text goes last through
        // setDestinationText, the call whose effect on backupNowButton the tests check.
        win()->destinationDevice = device;
        win()->destinationId = id;
        win()->setDestinationText(shown);
    }
    // The hook's answer is set before the click, since onChooseFolderClicked reads it during the
    // click; the static handler gets a null control.
    static void pickFolder(const std::wstring& folder)
    {
        g_picked = folder;
        BackupWindow::onChooseFolderClicked(nullptr);
    }
    static bool onFormPage()
    {
        // Both pages and all four buttons are checked together; cellShown looks at the centring
        // cell held in each button's tag, not at the button, so a button could be visible while
        // its cell is hidden.
        return win()->formPage->IsVisible() && !win()->successPage->IsVisible() && cellShown(win()->backupNowButton) &&
               cellShown(win()->cancelButton) && !cellShown(win()->viewTasksButton) && !cellShown(win()->doneButton);
    }
    static bool onSuccessPage()
    {
        return !win()->formPage->IsVisible() && win()->successPage->IsVisible() && !cellShown(win()->backupNowButton) &&
               !cellShown(win()->cancelButton) && cellShown(win()->viewTasksButton) && cellShown(win()->doneButton);
    }
};

// A pending task in the database and a stale device and node set beforehand: the start message
// must show the window with the pending folder and an empty destination, while a later open(false)
// shows an empty folder.
TEST_F(BackupWindowTest, ASecondStartPrefillsThePendingFolderAndTheTasksWindowDoesNot)
{
    const std::string pending = (local_ / "交给我").string();
    ASSERT_TRUE(db().createBackupTask(pending));
    // These values are set before the start message so that the checks below prove the message
    // clears them.
    win()->destinationDevice = "vkhstale";
    win()->destinationId = L"7";
    MainWindow::getInstance()->OnCustomMessage(SHELL_BACKUP_MESSAGE, 0, 0);
    EXPECT_TRUE(visible(win()));
    EXPECT_EQ(win()->localFolderEdit->getText(), Utf8ToWide(pending));
    EXPECT_EQ(win()->destinationEdit->getText(), L"");
    EXPECT_EQ(win()->destinationDevice, "");
    EXPECT_EQ(win()->destinationId, L"");
    EXPECT_TRUE(win()->backupNowButton->disabled);
    EXPECT_TRUE(onFormPage());
    // The saved image's name carries the DPI scale index, so runs at different scales keep
    // separate pictures.
    EXPECT_TRUE(SaveWindowImage(win()->GetHWND(), shotPath("settings_form")));
    qmtest::expectPicturesShown(win()->GetPaintManager(), shotPath("settings_form"));
    win()->open(false);
    EXPECT_EQ(win()->localFolderEdit->getText(), L"");
}

TEST_F(BackupWindowTest, BackupNowIsEnabledOnlyWithBothTexts)
{
    win()->open(false);
    // Here the folder was already empty; the same empty answer at the end of the test shows that a
    // folder already chosen is kept too.
    pickFolder(L"");  // cancelled: nothing changes
    EXPECT_EQ(win()->localFolderEdit->getText(), L"");
    // With only the destination filled in, 立即备份 stays disabled; each later step changes one of the
    // two texts and the button follows.
    choose("vkhdev", L"12", L"备份\\照片");
    EXPECT_TRUE(win()->backupNowButton->disabled);
    pickFolder(L"/home/u/Pictures");
    EXPECT_EQ(win()->localFolderEdit->getText(), L"/home/u/Pictures");
    EXPECT_FALSE(win()->backupNowButton->disabled);
    win()->setDestinationText(L"");  // the picker's 取消
    EXPECT_TRUE(win()->backupNowButton->disabled);
    win()->setDestinationText(L"备份");
    EXPECT_FALSE(win()->backupNowButton->disabled);
    pickFolder(L"");
    EXPECT_EQ(win()->localFolderEdit->getText(), L"/home/u/Pictures");
}

TEST(BackupNesting, DestinationsOnThisComputerInsideTheLocalFolderAreRefused)
{
    struct Case {
        const wchar_t* local;
        const wchar_t* destination;
        bool refused;
    };
    const Case cases[] = {
        {L"D:\\Photos", L"D:\\Photos\\Backup", true},
        {L"D:\\Photos", L"D:\\Photos", true},
        {L"D:\\Photos\\", L"D:\\Photos\\x", true},
        {L"D:\\", L"D:\\Photos", true},
        {L"/home/u/Pics", L"/home/u/Pics/sub", true},
        {L"D:\\Photos", L"D:\\Photos2", false},  // only the same first characters
        {L"D:\\Photos", L"d:\\photos\\Backup", false},
        {L"D:\\Photos\\Backup", L"D:\\Photos", false},
        {L"/home/u/Pics", L"/home/u/Pictures", false},
        {L"", L"D:\\Photos", false},
    };
    // A connection whose LAN channel is usable and whose lanIp is one of the addresses below, so
    // the device counts as this computer.
    DeviceConnection here;
    here.usable[CHANNEL_LAN] = true;
    here.connectionInfo["lanIp"] = "192.168.5.9";
    const std::vector<std::string> addresses = {"10.0.0.2", "192.168.5.9"};
    for (const Case& c : cases)
        EXPECT_EQ(NestsOnSameComputer(here, addresses, c.local, c.destination), c.refused)
            << WideToUtf8(c.local) << " -> " << WideToUtf8(c.destination);

    // Another computer, an unusable local channel, or an address that is
    // no text: the same folders are accepted.
    DeviceConnection other = here;
    // other has an address missing from the list, remote an unusable LAN channel, odd a JSON
    // object in place of the address, and none an empty connection.
    other.connectionInfo["lanIp"] = "192.168.5.10";
    DeviceConnection remote = here;
    remote.usable[CHANNEL_LAN] = false;
    DeviceConnection odd = here;
    odd.connectionInfo["lanIp"] = Json::Value(Json::objectValue);
    DeviceConnection none;
    for (const DeviceConnection* c : {&other, &remote, &odd, &none})
        EXPECT_FALSE(NestsOnSameComputer(*c, addresses, L"D:\\Photos", L"D:\\Photos\\Backup"));
}

TEST_F(BackupWindowTest, ANestedDestinationOnThisComputerIsRefusedAndTheFormKept)
{
    // The simulated device's own connection supplies the lanIp that g_addresses then includes,
    // which makes this device count as this computer.
    TxDevice& pc = device(true);
    DeviceConnection connection;
    ASSERT_TRUE(ph().getDeviceConnection(pc.id(), connection));
    ASSERT_TRUE(connection.usable[CHANNEL_LAN]);
    const std::string lanIp = connection.connectionInfo["lanIp"].asString();
    win()->open(false);
    pickFolder(L"D:\\Photos");
    choose(pc.id(), L"D:\\Photos\\Backup", L"D:\\Photos\\Backup");

    g_addresses = {"10.1.2.3", lanIp};
    BackupWindow::onBackupNowClicked(nullptr);
    // Exactly one message, no stored task, and the form kept with its destination: the refusal
    // happens before anything is written.
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], L"备份的目的路径有误：不允许将同一台电脑上的备份目的路径嵌套包含源路径");
    EXPECT_TRUE(db().getBackupIds(pc.id()).empty());
    EXPECT_TRUE(onFormPage());
    EXPECT_EQ(win()->destinationEdit->getText(), L"D:\\Photos\\Backup");

    // The same folders on a device that is not this computer.
    g_addresses = {"10.1.2.3"};
    // Without lanIp among the addresses, the same click stores the task and shows the success
    // page, and no second message appears.
    BackupWindow::onBackupNowClicked(nullptr);
    EXPECT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(db().getBackupIds(pc.id()).size(), 1u);
    EXPECT_TRUE(onSuccessPage());
}

TEST_F(BackupWindowTest, AStoredTaskStartsItsWatcherAndReachesTheTasksWindow)
{
    TxDevice& hw = device(false);
    // addLabel returns the new root label's id; the destination id the form sends is its decimal
    // text.
    const long long label = hw.tree->addLabel(0, "备份");
    const fs::path local = folder("Photos");
    BackupTasksWindow::getInstance()->showDevice(hw.id());
    // The tasks window is shown for the device and its first answer is awaited before the task is
    // stored, so the single row it lists later is the task stored below.
    ASSERT_TRUE(shelltest::WaitFor([] { return delivered(TASK_GET_BACKUP_TASK) > 0; }));
    win()->open(false);
    pickFolder(Utf8ToWide(local.string()));
    choose(hw.id(), std::to_wstring(label), L"备份");
    BackupWindow::onBackupNowClicked(nullptr);

    EXPECT_TRUE(onSuccessPage());
    EXPECT_TRUE(SaveWindowImage(win()->GetHWND(), shotPath("settings_success")));
    qmtest::expectPicturesShown(win()->GetPaintManager(), shotPath("settings_success"));
    const std::vector<int32_t> ids = db().getBackupIds(hw.id());
    ASSERT_EQ(ids.size(), 1u);
    Json::Value row;
    ASSERT_TRUE(db().getBackupTaskJson(ids[0], row));
    // The stored row keeps the local path as UTF-8, the displayed destination text as
    // nas_label_path and the node id as label_id.
    EXPECT_EQ(row["local_path"].asString(), local.string());
    EXPECT_EQ(row["nas_label_path"].asString(), "备份");
    EXPECT_EQ(row["label_id"].asString(), std::to_string(label));
    // The engine starts the watcher for the new id on its own time, so this is polled.
    EXPECT_TRUE(shelltest::WaitFor([&] { return ph().backup().watcherRunning(ids[0]); }));
    BackupTasksWindow* tasks = BackupTasksWindow::getInstance();
    EXPECT_TRUE(shelltest::WaitFor([&] { return tasks->taskList->itemOrder.size() == 1; }));

    // 查看备份任务: the tasks window of the device; this window hides and
    // keeps its device and node.
    ::ShowWindow(tasks->GetHWND(), SW_HIDE);
    // The tasks window was hidden just before, so its being visible now can only come from this
    // click.
    BackupWindow::onViewTasksClicked(nullptr);
    EXPECT_TRUE(visible(tasks));
    EXPECT_EQ(tasks->deviceId, hw.id());
    EXPECT_FALSE(visible(win()));
    EXPECT_EQ(win()->destinationDevice, hw.id());
    EXPECT_EQ(win()->destinationId, std::to_wstring(label));
}

TEST_F(BackupWindowTest, DoneCancelAndClosingClearOrKeepTheDestination)
{
    win()->open(false);
    pickFolder(L"/home/u/a");
    choose("vkhdev", L"5", L"备份");
    // The title-bar close button only hides.
    BackupWindow::onCloseClicked(nullptr);
    EXPECT_FALSE(visible(win()));
    EXPECT_EQ(win()->destinationDevice, "vkhdev");
    EXPECT_EQ(win()->destinationId, L"5");
    // A close from the system acts as 取消 and is swallowed.
    ::ShowWindow(win()->GetHWND(), SW_SHOW);
    // A true result is the swallowed close; unlike onCloseClicked, it clears the device and node
    // but keeps the folder text.
    EXPECT_TRUE(win()->OnCloseQuery());
    EXPECT_FALSE(visible(win()));
    EXPECT_EQ(win()->destinationDevice, "");
    EXPECT_EQ(win()->destinationId, L"");
    EXPECT_EQ(win()->localFolderEdit->getText(), L"/home/u/a");

    // 完成 after a success, then the form again: both fields empty.
    win()->open(false);
    // A task is left pending in the database, so the final open(false) shows that 完成 empties the
    // folder even while one is pending.
    ASSERT_TRUE(db().createBackupTask("/home/u/pending"));
    pickFolder(Utf8ToWide(local_.string()));
    choose("vkhnowhere", L"5", L"备份");
    BackupWindow::onBackupNowClicked(nullptr);
    ASSERT_TRUE(onSuccessPage());
    // The click goes straight to the button's OnClick rather than to a static handler.
    win()->doneButton->OnClick();
    EXPECT_FALSE(visible(win()));
    EXPECT_EQ(win()->destinationDevice, "");
    win()->open(false);
    EXPECT_TRUE(onFormPage());
    EXPECT_EQ(win()->localFolderEdit->getText(), L"");
    EXPECT_EQ(win()->destinationEdit->getText(), L"");
    EXPECT_TRUE(win()->backupNowButton->disabled);
}

TEST_F(BackupWindowTest, TheFolderCleanUpLeavesTheUsersFilesAlone)
{
    TxDevice& hw = device(false);
    const fs::path local = folder("Marked");
    // desktop.ini gets known content and read-only bits so the checks below can tell whether the
    // clean-up calls touched it.
    writeFile(local / "desktop.ini", "[.ShellClassInfo]\n");
    fs::permissions(local / "desktop.ini", fs::perms::owner_read);
    storeTask(hw.id(), local, L"备份", L"2");
    clearBackupFolderMarks();
    // Both clean-up calls run, the one for all folders and the one for this folder, after the
    // stored task has reached the windows.
    clearBackupFolderMark(Utf8ToWide(local.string()));
    EXPECT_EQ(readFile(local / "desktop.ini"), "[.ShellClassInfo]\n");
    EXPECT_EQ(fs::status(local / "desktop.ini").permissions() & fs::perms::all, fs::perms::owner_read);
    EXPECT_EQ(readFile(local / "a.txt"), "a");
    // Write permission is given back so that the file is writable again after the test.
    fs::permissions(local / "desktop.ini", fs::perms::owner_all);
}

}  // namespace
