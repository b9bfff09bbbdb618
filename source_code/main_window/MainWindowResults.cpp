// Results the main window takes for the windows it owns: the sign-in that
// opens it, the device list its home page, device tree, save window and
// transfer list share, the avatar, the running-transfer count, the tray
// menu.
#include "engine/EngineRoutes.h"
#include "main_window/MainWindowFamily.h"
#include "main_window/MainWindowResults.h"

#include "backup/BackupWindow.h"
#include "engine/HttpResult.h"
#include "engine/ProcessHelper.h"
#include "dispatch/ProcessUIHelper.h"
#include "store/DBHelper.h"
#include "results/TaskIds.h"
#include "home/HomeDevicesUI.h"
#include "login/LoginWindow.h"
#include "main_window/DevicesTreeUI.h"
#include "main_window/MainBar.h"
#include "main_window/MainWindow.h"
#include "menu/AccountMenus.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"
#include "save/SaveWindow.h"
#include "task/TaskWindow.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonWindowButtons.h"

#include <set>
#include <vector>

namespace {

void logStep(const char* text)
{
    WriteLog("%s", "source_code/main_window", "MainWindowResultHandlers::showHomeDevices", text);
}

std::string textMember(const Json::Value& entry, const char* name)
{
    const Json::Value& v = entry.isObject() ? entry[name] : Json::Value();
    return v.isString() ? v.asString() : std::string();
}

int intMember(const Json::Value& entry, const char* name)
{
    const Json::Value& v = entry.isObject() ? entry[name] : Json::Value();
    return JsonInteger<int>(v).value_or(0);
}

}  // namespace

void MainWindowResultHandlers::routeResults(ResultRoutes& routes)
{
    routes.route<&MainWindowResultHandlers::finishLogin>(kLoggedIn, *this);
    routes.route<&MainWindowResultHandlers::showHomeDevices>(kDeviceListRead, *this);
    routes.route<&MainWindowResultHandlers::showUserProfile>(kUserInfoRead, *this);
    routes.route<&MainWindowResultHandlers::showRunningTaskCount>(kRunningTaskCount, *this);
    routes.route<&MainWindowResultHandlers::showTrayMenu>(kTrayMenuAsked, *this);
}

void MainWindowResultHandlers::showTrayMenu() { TrayMenuUI::getInstance()->popup(); }

void MainWindowResultHandlers::finishLogin()
{
    // The device list is on its way while the login is stored and the main
    // window built; its answer waits for this handler to end.
    MainWindow* main = MainWindow::getInstance();
    main->askDeviceListAhead();
    LoginWindow* login = LoginWindow::getInstance();
    const LoginEntry entry = login->enteredLogin();
    const std::string key = GetRememberedPasswordKey();
    const std::string password = DesEncryptToBase64(WideToUtf8(entry.password), key);
    WriteSetting(L"Flag", L"on");
    DBHelper& db = MainWindowFamily::context().store;
    db.saveLoginResult(WideToUtf8(entry.mobile), password, entry.autoLogin, entry.remember);
    login->Close(1);

    main->initLayout();
    const bool wasMax = db.isMainWindowMax();
    int width = 0, height = 0;
    db.getMainWindowSize(&width, &height);
    MoveWindow(main->GetHWND(), 0, 0, width, height, TRUE);
    main->CenterWindow();
    if (wasMax) {
        main->maximized = true;
        ::ShowWindow(main->GetHWND(), SW_SHOWMAXIMIZED);
    } else {
        main->showAndActivate();
    }
    main->showHomePage();
    ProcessUIHelper::getInstance().firstDeviceListPending = true;
    UserIconNameUI::getInstance()->setNickname(MainWindowFamily::context().engine.getNickname());
}

void MainWindowResultHandlers::showUserProfile()
{
    UserIconNameUI::getInstance()->setAvatar(MainWindowFamily::context().store.getAvatarPath());
}

void MainWindowResultHandlers::showRunningTaskCount(std::int64_t& count)
{
    TasksButton* button = getTasksButton();
    if (button) button->setCount(count);
}

void MainWindowResultHandlers::showHomeDevices()
{
    logStep("SHOW HOME DEVICES BEGIN...");
    HomeDevicesUI* home = HomeDevicesUI::getInstance();
    const Json::Value list = MainWindowFamily::context().engine.getFriendList();
    std::set<std::string> listed;
    // The cards first: making a card starts its device's connection, so
    // every device's requests are on their way before the other windows
    // take the list (the save window and the transfer list are built on
    // their first device). Nothing runs in between on this thread, so the
    // windows end as the list's order of steps leaves them.
    std::vector<const Json::Value*> devices;
    if (list.isArray()) {
        for (const Json::Value& entry : list) {
            const std::string id = textMember(entry, "faccid");
            listed.insert(id);
            // A device id names queues and files: an entry without one is
            // not a device.
            if (intMember(entry, "accountType") != ACCOUNT_TYPE_DEVICE || id.empty()) continue;
            const std::string icon = textMember(entry, "icon");
            if (!icon.empty()) MainWindowFamily::context().store.setDeviceThumbUrl(id, icon);
            home->addOrUpdateDevice(entry);
            devices.push_back(&entry);
        }
    }
    for (const Json::Value* entry : devices) {
        DevicesTreeUI::getInstance()->addDevice(*entry);
        SaveWindow::getInstance()->addDevice(*entry);
        TaskWindow::getInstance()->addDeviceGroup(textMember(*entry, "faccid"));
    }
    logStep("SHOW HOME DEVICES ADD DONE...");
    for (const std::string& id : home->getDeviceIds())
        if (!listed.count(id)) {
            home->removeCard(id);
            DevicesTreeUI::getInstance()->removeDevice(id);
            TaskWindow::getInstance()->removeDeviceGroup(id);
        }
    // The save window's tree may hold a device the home page no longer shows.
    if (SaveWindow* save = SaveWindow::existingInstance()) {
        const std::vector<std::string> known = save->knownDeviceIds;
        for (const std::string& id : known)
            if (!listed.count(id)) save->removeDevice(id);
    }
    logStep("SHOW HOME DEVICES REMOVE DONE...");
    home->showCards();
    DevicesTreeUI::getInstance()->root->onChildrenLoaded();
    // The backup settings window is built (hidden) once devices are known,
    // and the backed-up folders are looked at; they are left as they are.
    BackupWindow::getInstance();
    visitBackupFolders();
    logStep("SHOW HOME DEVICES END.");
    ProcessUIHelper& self = ProcessUIHelper::getInstance();
    if (self.firstDeviceListPending) {
        self.firstDeviceListPending = false;
        MainWindowFamily::context().engine.post(kCheckNewVersion, new VersionCheckJob{GetVersionCode(), 0},
                                              LINK_GROUP_NONE);
    }
}
