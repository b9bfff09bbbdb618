// Login failure and the logout the cloud ordered.
#include "login/LoginResults.h"

#include "helper/ProcessHelper/HttpResult.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/dbhelper/DBHelper.h"
#include "login/LoginWindow.h"
#include "net/P2pTunnel.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/Settings.h"

void LoginResultHandlers::showLoginError(TaskPayload& payload)
{
    LoginWindow* w = LoginWindow::getInstance();
    w->showForm();
    w->showAndActivate();
    const LoginFailure* failure = payload.as<LoginFailure>();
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

void LoginResultHandlers::logout(TaskPayload&)
{
    // The cloud ended the session: the login window the restart opens says so.
    WriteSetting(kSessionExpiredSetting, L"on");
    DBHelper::getInstance().setRestartFlag();
    stopP2pTunnel();
    PostQuitMessage(0);
    ProcessUIHelper::getInstance().restartRequested = 1;
}
