// Login, avatar, running-transfer count and logout results.
#include "helper/ProcessHelper/HttpResult.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/dbhelper/DBHelper.h"
#include "login/LoginWindow.h"
#include "main_window/MainBar.h"
#include "main_window/MainWindow.h"
#include "menu/AccountMenus.h"
#include "net/P2pTunnel.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonWindowButtons.h"

// Brings the login form to the front and fills one error row. With no LoginFailure, or an answer
// that is not an object with a code, the general row gets a fixed network hint. Otherwise the
// cloud's error text goes to the password row when the code is 1010, and to the general row for
// any other code.
void ProcessUIHelper::showLoginError(TaskPayload& payload)
{
    LoginWindow* w = LoginWindow::getInstance();
    w->showForm();
    w->showAndActivate();
    const LoginFailure* failure = payload.as<LoginFailure>();
    // A missing record becomes a null Json value, which takes the same no-code path as a malformed
    // answer.
    const Json::Value answer = failure ? failure->answer : Json::Value();
    if (!answer.isObject() || !answer.isMember("code")) {
        w->generalError->label->SetText(L"请确认网络是否正常");
        w->generalError->SetVisible(true);
        return;
    }
    LoginError* row = JsonInteger<std::int64_t>(answer["code"]) == 1010 ? w->passwordError : w->generalError;
    row->label->SetText(getCloudErrorText(answer).c_str());
    row->SetVisible(true);
}

void ProcessUIHelper::showTrayMenu(TaskPayload&) { TrayMenuUI::getInstance()->popup(); }

void ProcessUIHelper::logout(TaskPayload&)
{
    // The cloud ended the session: the login window the restart opens says so.
    WriteSetting(kSessionExpiredSetting, L"on");
    // All of these steps happen before WM_QUIT is queued. Setting restartRequested after
    // PostQuitMessage still takes effect, since posting only queues the message and returns.
    DBHelper::getInstance().setRestartFlag();
    stopP2pTunnel();
    PostQuitMessage(0);
    getInstance().restartRequested = 1;
}

void ProcessUIHelper::finishLogin(TaskPayload&)
{
    LoginWindow* login = LoginWindow::getInstance();
    const std::string key = GetRememberedPasswordKey();
    // The fields are read while the form is still open, before Close(1). The password is stored as
    // Base64 of its DES encryption under the remembered-password key.
    const std::string password = DesEncryptToBase64(WideToUtf8(login->getPasswordText()), key);
    WriteSetting(L"Flag", L"on");
    const std::string mobile = WideToUtf8(login->getMobileText());
    DBHelper& db = DBHelper::getInstance();
    db.saveLoginResult(mobile, password, login->autoLoginBox->checked, login->rememberBox->checked);
    login->Close(1);

    MainWindow* main = MainWindow::getInstance();
    main->initLayout();
    // The window is first sized to the saved size and centered. Only when the saved state was
    // maximized is it then maximized; otherwise it is simply shown.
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
    // Marks the next device-list result as the first after sign-in. showHomeDevices clears the
    // flag and posts the version check once.
    getInstance().firstDeviceListPending = true;
    UserIconNameUI::getInstance()->setNickname(ProcessHelper::getInstance().getNickname());
}

void ProcessUIHelper::showUserProfile(TaskPayload&)
{
    UserIconNameUI::getInstance()->setAvatar(DBHelper::getInstance().getAvatarPath());
}

void ProcessUIHelper::showRunningTaskCount(TaskPayload& payload)
{
    // A payload without an int64, or a missing tasks button, leaves the shown count unchanged.
    const std::int64_t* count = payload.as<std::int64_t>();
    TasksButton* button = getTasksButton();
    if (count && button) button->setCount(*count);
}
