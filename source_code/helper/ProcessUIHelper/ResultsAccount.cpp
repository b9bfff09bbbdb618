// Login, avatar and logout results.
#include "helper/ProcessHelper/HttpResult.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/dbhelper/DBHelper.h"
#include "login/LoginWindow.h"
#include "net/P2pTunnel.h"
#include "platform/ui/UIWin32.h"
#include "ui/common/CommonEdit.h"

void ProcessUIHelper::showLoginError(TaskPayload& payload)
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
    LoginError* row = answer["code"].isIntegral() && answer["code"].asInt64() == 1010 ? w->passwordError
                                                                                       : w->generalError;
    row->label->SetText(getCloudErrorText(answer).c_str());
    row->SetVisible(true);
}

void ProcessUIHelper::logout(TaskPayload&)
{
    DBHelper::getInstance().setRestartFlag();
    stopP2pTunnel();
    PostQuitMessage(0);
    getInstance().restartRequested = 1;
}
