// LoginWindow: the first window a user sees. It signs in with a mobile
// number (+86) and a password, fills both from the last user and may log in
// by itself at start. It posts the login and waits behind its "正在登录..."
// panel; the dispatcher's login results show the failure here or close it.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"
#include "ui/base/WindowBaseUI.h"

#include <string>

class CommonCheckBox;
class CommonCheckBoxCaption;
class CommonEdit;
class CommonMainButton;

// One error line of the form: the error icon and a red label.
class LoginError : public CHorizontalLayoutUI {
public:
    explicit LoginError(int height);
    CLabelUI* label = nullptr;
};

// "on" in "Settings.ini" while the login window owes the user the news that
// the cloud ended the session (set when it does, cleared when told).
inline constexpr const wchar_t* kSessionExpiredSetting = L"SessionExpired";

// What the user signed in with: the login window hands it over once the
// login succeeded, to be stored for the next start.
struct LoginEntry {
    std::wstring mobile;
    std::wstring password;
    bool autoLogin = false;
    bool remember = false;
};

class LoginWindow : public WindowBaseUI {
public:
    // Shown instead of signing in when the cloud address is not https.
    static constexpr const wchar_t* kInsecureCloudText = L"云服务地址不安全,须为https";

    static LoginWindow* getInstance();

    void loadLastUser();
    static void onLoginClick(CommonMainButton* button);
    static void login();
    std::wstring getMobileText() const;
    std::wstring getPasswordText() const;
    // The number, password and both boxes as the form holds them.
    LoginEntry enteredLogin() const;
    void updateLoginButton();

    // The form against the logging-in panel.
    void showForm();
    void showLoggingIn();

    bool OnCloseQuery() override;
    bool OnEscape() override { return true; }
    void OnKey(int key, bool ctrl, bool shift, bool alt) override;

    CContainerUI* titleBar = nullptr;
    CVerticalLayoutUI* form = nullptr;
    CVerticalLayoutUI* loggingInPanel = nullptr;
    CLabelUI* heading = nullptr;
    LoginError* generalError = nullptr;
    LoginError* passwordError = nullptr;
    CommonEdit* mobileEdit = nullptr;
    CommonEdit* passwordEdit = nullptr;
    CControlUI* mobileClear = nullptr;
    CControlUI* passwordClear = nullptr;
    CommonCheckBox* visibilityToggle = nullptr;
    CommonCheckBox* rememberBox = nullptr;
    CommonCheckBox* autoLoginBox = nullptr;
    // The words beside the two boxes (a click on them clicks the box).
    CommonCheckBoxCaption* rememberCaption = nullptr;
    CommonCheckBoxCaption* autoLoginCaption = nullptr;
    CommonMainButton* loginButton = nullptr;

private:
    LoginWindow() = default;
    void build();
    void postLogin(const std::wstring& mobile, const std::wstring& password);
    static void onMobileCommit(const std::wstring& text, void* context, bool changed);
    static void onPasswordCommit(const std::wstring& text, void* context, bool changed);
    static void onMobileCleared(void* context);
    static void onPasswordCleared(void* context);
    static void onVisibilityToggled(void* context, bool requested);
    static void onAutoLoginToggled(void* context, bool requested);
    void disableLoginButton();
};

