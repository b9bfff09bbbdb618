// Login failure and the logout the cloud ordered.
#include "login/LoginResults.h"
#include "login/LoginFamily.h"

#include "engine/HttpResult.h"
#include "dispatch/ProcessUIHelper.h"
#include "store/DBHelper.h"
#include "login/LoginWindow.h"
#include "net/P2pTunnel.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/Settings.h"

void LoginResultHandlers::routeResults(ResultRoutes& routes)
{
    routes.route<&LoginResultHandlers::showLoginError>(kLoginFailed, *this);
    routes.route<&LoginResultHandlers::logout>(kLoggedOut, *this);
}

// The form is shown again and the window activated before the error is shown.
void LoginResultHandlers::showLoginError(LoginFailure& failure)
{
    LoginWindow* w = LoginWindow::getInstance();
    w->showForm();
    w->showAndActivate();
    const Json::Value& answer = failure.answer;
    // An answer that is not an object, or has no code, gets the network hint in the general row.
    if (!answer.isObject() || !answer.isMember("code")) {
        w->generalError->label->SetText(L"请确认网络是否正常");
        w->generalError->SetVisible(true);
        return;
    }
    // Code 1010 goes to the password row; any other code goes to the general row, with the text
    // getCloudErrorText gives.
    LoginError* row = JsonInteger<std::int64_t>(answer["code"]) == 1010 ? w->passwordError : w->generalError;
    row->label->SetText(getCloudErrorText(answer).c_str());
    row->SetVisible(true);
}

void LoginResultHandlers::logout()
{
    // The cloud ended the session: the login window the restart opens says so.
    WriteSetting(kSessionExpiredSetting, L"on");
    // The restart flag makes the next start's loadLastUser skip one automatic login.
    LoginFamily::context().store.setRestartFlag();
    stopP2pTunnel();
    PostQuitMessage(0);
    // The quit message is posted before restartRequested is set.
    ProcessUIHelper::getInstance().restartRequested = 1;
}
