/*
 * Builds the login window and handles its input. getInstance makes and builds the window once, and
 * the static handlers reach it through getInstance. The form holds the mobile and password rows,
 * the remember and auto-login boxes and the login button. A logging-in panel shares the same area,
 * and only one of the two is visible at a time. Field commits keep the clear buttons, the password
 * toggle and the button's enabled state in step. loadLastUser fills the form from the store and
 * may log in by itself. postLogin shows the panel and posts the request to the engine; a failure
 * comes back through showLoginError, which shows the form again.
 */
#include "engine/EngineRoutes.h"
#include "login/LoginFamily.h"
#include "login/LoginWindow.h"

#include "engine/ProcessHelper.h"
#include "dispatch/ProcessUIHelper.h"
#include "dispatch/ShellShutdown.h"
#include "store/DBHelper.h"
#include "net/P2pTunnel.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/ProductName.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonWindowButtons.h"

namespace {

// Sizes by DPI index 1..9.
struct WindowSizes {
    int width, height, titleHeight, logoRowWidth, logoSide, buttonSide, errorSide;
};
// One row per DPI index. build takes the row for the current index through dpiValueAt, so the
// window, its title bar, buttons and error rows are all sized from the same row.
constexpr WindowSizes kWindow[9] = {
    {600, 560, 90, 300, 30, 40, 18},     {750, 700, 100, 350, 30, 50, 20},   {800, 750, 110, 400, 30, 60, 22},
    {950, 900, 120, 450, 40, 70, 24},    {1050, 1000, 130, 500, 50, 80, 26}, {1150, 1100, 140, 550, 60, 90, 28},
    {1250, 1200, 150, 600, 70, 100, 30}, {1350, 1300, 160, 650, 80, 110, 32}, {1450, 1400, 170, 700, 90, 120, 36},
};
struct InputSizes {
    int rowHeight, prefixW, prefixH, mobileEditH, lockBoxW, lockW, lockH, passwordEditH, clearSide, toggleSide;
};
// Sizes for the input rows: their height, the +86 prefix, the lock image and its box, both edits,
// and the clear buttons and password toggle.
constexpr InputSizes kInput[9] = {
    {50, 28, 21, 25, 28, 14, 17, 25, 18, 22},     {63, 35, 26, 31, 35, 14, 17, 31, 18, 24},
    {75, 49, 37, 44, 42, 21, 25, 38, 20, 26},     {87, 59, 47, 54, 52, 21, 25, 48, 24, 30},
    {99, 69, 57, 64, 62, 21, 25, 58, 26, 32},     {111, 79, 67, 74, 72, 31, 35, 68, 28, 24},
    {123, 89, 77, 84, 82, 31, 35, 78, 30, 36},    {135, 99, 87, 94, 92, 42, 51, 88, 36, 40},
    {155, 119, 107, 104, 112, 62, 71, 108, 42, 48},
};
struct CheckSizes {
    int rowHeight, padding, boxSide, labelWidth, rememberLabelH, autoLabelH, buttonHeight;
};
// Sizes for the check-box row and the login button. The logging-in panel's label also uses
// buttonHeight.
constexpr CheckSizes kCheck[9] = {
    {21, 6, 16, 100, 21, 21, 50},  {25, 6, 16, 100, 21, 25, 63},  {30, 10, 20, 110, 25, 30, 75},
    {35, 10, 24, 120, 30, 30, 87}, {40, 15, 26, 140, 35, 35, 99}, {45, 15, 28, 150, 40, 40, 111},
    {50, 20, 28, 160, 45, 45, 123}, {60, 20, 32, 170, 50, 50, 135}, {80, 30, 40, 190, 60, 60, 159},
};

// Set in build; every size lookup there uses this index.
int g_dpiIndex = 1;

constexpr DWORD kInputBk = 0xFFF8F8F8;
constexpr DWORD kInputBorder = 0xFFE6E6E6;
constexpr DWORD kTextColor = 0xFF1F1C1B;

// Shows or hides the cell that holds the control, not the control itself. A control with no cell
// is left alone.
void showCell(CControlUI* control, bool visible)
{
    if (CControlUI* cell = cellOf(control)) cell->SetVisible(visible);
}

// Every input row shares the same background, one-pixel border, inner padding and child spacing;
// only its height changes with DPI.
CHorizontalLayoutUI* newInputRow(int height)
{
    auto* row = new CHorizontalLayoutUI();
    row->SetBkColor(kInputBk);
    row->SetBorderSize(1);
    row->SetBorderColor(kInputBorder);
    row->SetInset(RECT{14, 0, 14, 0});
    row->SetChildPadding(8);
    row->SetFixedHeight(height);
    return row;
}

void addSeparator(CContainerUI* row)
{
    CControlUI* line = addCenteredInColumn<CControlUI>(row, 1, 16);
    line->SetBkColor(kInputBorder);
}

CommonEdit* addEdit(CContainerUI* row, int height, const wchar_t* placeholder)
{
    // The edit uses the row's colour for its focus background and native edit, and clears the
    // editor's own background. Font 2 is used for both the text and the placeholder.
    CommonEdit* edit = addCenteredInColumn<CommonEdit>(row, 0, height);
    edit->focusBkColor = kInputBk;
    edit->editor->SetBkColor(0);
    edit->editor->SetNativeEditBkColor(kInputBk);
    edit->editor->SetFont(2);
    edit->placeholder->SetFont(2);
    edit->placeholder->SetText(placeholder);
    return edit;
}

CommonIconButton* addClearButton(CContainerUI* row, int side, const wchar_t* normal, const wchar_t* hover,
                                 const wchar_t* pressed)
{
    auto* button = addCenteredInColumn<CommonIconButton>(row, side, side);
    button->SetFixedWidth(side);
    button->normalImage = normal;
    button->hoverImage = hover;
    button->pressedImage = pressed;
    button->PaintNormal();
    // Clear buttons start hidden. The commit handlers and loadLastUser show them once their field
    // has text.
    cellOf(button)->SetVisible(false);
    return button;
}

CommonCheckBox* addCheckBox(CContainerUI* row, int side, const wchar_t* checked, const wchar_t* unchecked)
{
    auto* box = addCenteredInColumn<CommonCheckBox>(row, side, side);
    box->SetFixedWidth(side);
    box->setImages(checked, unchecked);
    // Boxes start unchecked; callers that need another start set it afterwards.
    box->setChecked(false);
    return box;
}

// The box's words; a click on them clicks the box.
CommonCheckBoxCaption* addCheckLabel(CContainerUI* row, CommonCheckBox* box, const wchar_t* text, int width,
                                     int height)
{
    auto* caption = addCenteredInColumn<CommonCheckBoxCaption>(row, width, height);
    caption->box = box;
    styleLabel(caption->label, 2, kTextColor, "left");
    caption->label->SetText(text);
    return caption;
}

}  // namespace

// An error row: an icon as wide as the row is tall, next to a label. Callers set the label's text
// before they show the row.
LoginError::LoginError(int height)
{
    SetChildPadding(2);
    SetFixedHeight(height);
    auto* icon = addCenteredInColumn<CommonImage>(this, height, height);
    icon->SetFixedWidth(height);
    icon->setImage(L"png/error_2.png");
    label = addLabel(this, 2, 0xFFE95F5F, "left");
}

LoginWindow* LoginWindow::getInstance()
{
    // The window is made and built on the first call only; later calls return the same window.
    static LoginWindow* instance = []() {
        auto* w = new LoginWindow();
        w->build();
        return w;
    }();
    return instance;
}

void LoginWindow::build()
{
    create(L"登录" QM_PRODUCT_NAME, false, nullptr);
    // A window of its own, never a dialog of another.
    ownedByOpener = false;
    SetIcon(101);
    // The DPI index is read after create and before the three size rows are looked up, so every
    // size below comes from it.
    g_dpiIndex = getDpiScaleIndex();
    const WindowSizes& ws = dpiValueAt(kWindow, g_dpiIndex);
    const InputSizes& is = dpiValueAt(kInput, g_dpiIndex);
    const CheckSizes& cs = dpiValueAt(kCheck, g_dpiIndex);
    resizeAndCenter(ws.width, ws.height);

    auto* root = static_cast<CContainerUI*>(m_pm.FindControl(L"layout"));

    // Title bar: the only place the window is dragged from.
    auto* bar = new CHorizontalLayoutUI();
    titleBar = bar;
    bar->SetBkColor(0xFFF3F3F3);
    bar->SetFixedHeight(ws.titleHeight);
    root->Add(bar);
    // The whole bar is the caption control; the button row below is added to nonCaptionControls.
    captionControl = bar;
    bar->Add(newSpacer());
    auto* logoRow = new CHorizontalLayoutUI();
    logoRow->SetFixedWidth(ws.logoRowWidth);
    logoRow->SetChildPadding(8);
    bar->Add(logoRow);
    logoRow->Add(newSpacer());
    auto* logo = addCenteredInColumn<CommonImage>(logoRow, ws.logoSide, ws.logoSide);
    logo->SetFixedWidth(ws.logoSide);
    logo->setImage(L"png/3/logo.png");
    auto* title = addLabel(logoRow, 11, kTextColor, "left", L" " QM_PRODUCT_NAME);
    fitLabelWidth(title);
    logoRow->Add(newSpacer());
    auto* buttonColumn = new CVerticalLayoutUI();
    bar->Add(buttonColumn);
    auto* buttonRow = new CHorizontalLayoutUI();
    buttonRow->SetFixedHeight(ws.buttonSide);
    buttonColumn->Add(buttonRow);
    buttonColumn->Add(newSpacer());
    nonCaptionControls.insert(buttonRow);
    buttonRow->Add(newSpacer());
    auto* minButton = new CommonMinWindowButton(0);
    minButton->SetFixedWidth(ws.buttonSide);
    minButton->SetFixedHeight(ws.buttonSide);
    minButton->onClick = [](void*) {
        LoginWindow* w = LoginWindow::getInstance();
        // Whether the window was zoomed is stored in maximized before it is minimised.
        w->maximized = IsZoomed(w->GetHWND());
        ::ShowWindow(w->GetHWND(), SW_MINIMIZE);
    };
    buttonRow->Add(minButton);
    auto* closeButton = new CommonCloseWindowButton(0);
    closeButton->SetFixedWidth(ws.buttonSide);
    closeButton->SetFixedHeight(ws.buttonSide);
    // Closing the login window quits the application.
    closeButton->onClick = [](void*) { quitApplication(); };
    buttonRow->Add(closeButton);

    // Form and logging-in panel share one area.
    auto* content = new CContainerUI();
    root->Add(content);

    form = new CVerticalLayoutUI();
    form->SetInset(RECT{62, 0, 62, 0});
    form->SetChildPadding(34);
    content->Add(form);
    form->Add(newSpacer());
    heading = new CLabelUI();
    styleLabel(heading, 1, kTextColor, "center");
    heading->SetText(L"账号密码登录");
    heading->SetFixedHeight(ws.titleHeight / 2);
    form->Add(heading);

    // The general error row sits above the mobile row and the password error row above the
    // password row. Both start hidden, and showLoggingIn hides them again.
    generalError = new LoginError(ws.errorSide);
    generalError->SetVisible(false);
    form->Add(generalError);

    auto* mobileRow = newInputRow(is.rowHeight);
    form->Add(mobileRow);
    CLabelUI* prefix = addCenteredInColumn<CLabelUI>(mobileRow, is.prefixW, is.prefixH);
    styleLabel(prefix, 2, kTextColor, "center");
    prefix->SetText(L"+86");
    addSeparator(mobileRow);
    mobileEdit = addEdit(mobileRow, is.mobileEditH, L"请输入手机号");
    mobileEdit->SetName(L"mobile");
    // At most 11 characters, digits only. Commits update the clear button and login button; Enter
    // goes to login, which checks that the button is enabled.
    mobileEdit->editor->SetMaxChar(11);
    mobileEdit->editor->SetNumberOnly(true);
    mobileEdit->onCommit = &LoginWindow::onMobileCommit;
    mobileEdit->onEnter = &LoginWindow::login;
    auto* mobileClearButton = addClearButton(mobileRow, is.clearSide, L"png/delete_3.png", L"png/delete_5.png",
                                             L"png/delete_7.png");
    mobileClearButton->onClick = &LoginWindow::onMobileCleared;
    mobileClear = mobileClearButton;

    passwordError = new LoginError(ws.errorSide);
    passwordError->SetVisible(false);
    form->Add(passwordError);

    auto* passwordRow = newInputRow(is.rowHeight);
    form->Add(passwordRow);
    auto* lockBox = new CHorizontalLayoutUI();
    lockBox->SetFixedWidth(is.lockBoxW);
    passwordRow->Add(lockBox);
    lockBox->Add(newSpacer());
    auto* lock = addCenteredInColumn<CommonImage>(lockBox, is.lockW, is.lockH);
    lock->SetFixedWidth(is.lockW);
    lock->setImage(L"png/3/secrect.png");
    lockBox->Add(newSpacer());
    addSeparator(passwordRow);
    passwordEdit = addEdit(passwordRow, is.passwordEditH, L"请输入密码");
    passwordEdit->SetName(L"password");
    // The password starts masked. The toggle below is set to checked to match, and from then on
    // its checked state follows the password mode.
    passwordEdit->editor->SetPasswordMode(true);
    passwordEdit->onCommit = &LoginWindow::onPasswordCommit;
    passwordEdit->onEnter = &LoginWindow::login;
    auto* passwordClearButton = addClearButton(passwordRow, is.clearSide, L"png/delete_4.png", L"png/delete_6.png",
                                               L"png/delete_8.png");
    passwordClearButton->onClick = &LoginWindow::onPasswordCleared;
    passwordClear = passwordClearButton;
    visibilityToggle = addCheckBox(passwordRow, is.toggleSide, L"png/checkbox_2_yes.png", L"png/checkbox_2_no.png");
    visibilityToggle->onToggle = &LoginWindow::onVisibilityToggled;
    visibilityToggle->setChecked(true);
    // The toggle stays hidden until the password has text.
    cellOf(visibilityToggle)->SetVisible(false);

    auto* checkRow = appendRow(form, {.height = cs.rowHeight, .padding = cs.padding});
    rememberBox = addCheckBox(checkRow, cs.boxSide, L"png/checkbox_4_yes.png", L"png/checkbox_4_no.png");
    rememberCaption = addCheckLabel(checkRow, rememberBox, L"记住密码", cs.labelWidth, cs.rememberLabelH);
    auto* gap = new CControlUI();
    gap->SetFixedWidth(25);
    checkRow->Add(gap);
    autoLoginBox = addCheckBox(checkRow, cs.boxSide, L"png/checkbox_4_yes.png", L"png/checkbox_4_no.png");
    // Only the auto-login box has a toggle handler, so it can check the remember box too.
    autoLoginBox->onToggle = &LoginWindow::onAutoLoginToggled;
    autoLoginCaption = addCheckLabel(checkRow, autoLoginBox, L"自动登录", cs.labelWidth, cs.autoLabelH);
    checkRow->Add(newSpacer());

    loginButton = new CommonMainButton();
    loginButton->SetName(L"login");
    loginButton->SetFixedHeight(cs.buttonHeight);
    loginButton->label->SetFont(4);
    loginButton->label->SetText(L"登 录");
    loginButton->onClick = &LoginWindow::onLoginClick;
    form->Add(loginButton);
    // The button starts disabled; updateLoginButton enables it once both fields have text.
    disableLoginButton();
    form->Add(newSpacer());

    loggingInPanel = new CVerticalLayoutUI();
    loggingInPanel->SetChildPadding(6);
    content->Add(loggingInPanel);
    loggingInPanel->Add(newSpacer());
    auto* spinnerCell = addCenteredInRow<CContainerUI>(loggingInPanel, 32, 32);
    spinnerCell->SetFixedHeight(32);
    spinnerCell->Add(createLoadingAnimation(L"gif/gif_4.png"));
    auto* waiting = new CLabelUI();
    styleLabel(waiting, 4, 0xFF868686, "center");
    waiting->SetText(L"正在登录...");
    waiting->SetFixedHeight(cs.buttonHeight);
    loggingInPanel->Add(waiting);
    loggingInPanel->Add(newSpacer());
    // The panel starts hidden; showLoggingIn and showForm swap it with the form.
    loggingInPanel->SetVisible(false);
}

std::wstring LoginWindow::getMobileText() const { return mobileEdit->getText(); }
std::wstring LoginWindow::getPasswordText() const { return passwordEdit->getText(); }

LoginEntry LoginWindow::enteredLogin() const
{
    // Takes the two texts and the checked states of the auto-login and remember boxes as they are
    // at the time of the call.
    return LoginEntry{getMobileText(), getPasswordText(), autoLoginBox->checked, rememberBox->checked};
}

void LoginWindow::disableLoginButton() { loginButton->enable(false); }

void LoginWindow::updateLoginButton()
{
    // The button is enabled only when both fields have text. A mobile of "1" with an empty
    // password keeps it disabled; length is not checked here.
    loginButton->enable(!getMobileText().empty() && !getPasswordText().empty());
}

void LoginWindow::showForm()
{
    loggingInPanel->SetVisible(false);
    form->SetVisible(true);
}

void LoginWindow::showLoggingIn()
{
    // Both error rows are hidden, so a form shown again later has no old message until
    // showLoginError sets one.
    generalError->SetVisible(false);
    passwordError->SetVisible(false);
    loggingInPanel->SetVisible(true);
    form->SetVisible(false);
}

void LoginWindow::postLogin(const std::wstring& mobile, const std::wstring& password)
{
    // When the cloud address fails IsCloudUrlAllowed, the form is shown again. Only the general
    // row, with kInsecureCloudText, is visible, and no request is posted.
    if (!IsCloudUrlAllowed(GetCloudBaseUrl())) {
        // The number and password would travel in the clear: nothing is sent.
        showForm();
        passwordError->SetVisible(false);
        generalError->label->SetText(kInsecureCloudText);
        generalError->SetVisible(true);
        return;
    }
    // The panel is shown before the post, so it is visible while the engine works.
    showLoggingIn();
    LoginFamily::context().engine.post(kLogin, new LoginRequest{mobile, password}, LINK_GROUP_NONE);
}

void LoginWindow::onMobileCommit(const std::wstring& text, void*, bool)
{
    LoginWindow* w = getInstance();
    // Runs on each commit. The clear button shows only when the field has text, and the button
    // state is then recomputed from both fields.
    showCell(w->mobileClear, !text.empty());
    w->updateLoginButton();
}

void LoginWindow::onPasswordCommit(const std::wstring& text, void*, bool)
{
    LoginWindow* w = getInstance();
    showCell(w->passwordClear, !text.empty());
    // The password's clear button and its toggle show and hide together, only while the password
    // has text.
    showCell(w->visibilityToggle, !text.empty());
    w->updateLoginButton();
}

void LoginWindow::onPasswordCleared(void*)
{
    LoginWindow* w = getInstance();
    w->passwordEdit->setText(L"", L"left");
    showCell(w->passwordClear, false);
    showCell(w->visibilityToggle, false);
    // The password is now empty, so the button is disabled without checking the mobile.
    w->disableLoginButton();
}

void LoginWindow::onMobileCleared(void*)
{
    LoginWindow* w = getInstance();
    w->mobileEdit->setText(L"", L"left");
    showCell(w->mobileClear, false);
    // Clearing the mobile also clears the password. Both fields end empty, both clear buttons and
    // the toggle are hidden, and the button is disabled.
    onPasswordCleared(nullptr);
}

void LoginWindow::onVisibilityToggled(void*, bool requested)
{
    LoginWindow* w = getInstance();
    // requested is the box's new state: checked means the password is masked, unchecked means it
    // is shown.
    w->passwordEdit->editor->SetPasswordMode(requested);
    w->visibilityToggle->setChecked(requested);
}

void LoginWindow::onAutoLoginToggled(void*, bool requested)
{
    LoginWindow* w = getInstance();
    w->autoLoginBox->setChecked(requested);
    // Turning auto-login on also checks remember; turning it off leaves remember as it was.
    if (requested) w->rememberBox->setChecked(true);
}

void LoginWindow::loadLastUser()
{
    // A session the cloud ended (its token expired) restarted the program
    // into this window: the user is told why, once.
    if (ReadSetting(kSessionExpiredSetting) == L"on") {
        WriteSetting(kSessionExpiredSetting, L"off");
        generalError->label->SetText(L"登录已过期，请重新登录");
        generalError->SetVisible(true);
    }
    DBHelper& db = LoginFamily::context().store;
    // The flag a restart leaves is read and cleared at every start that
    // shows a last user, so it skips exactly one automatic login and never
    // lingers until auto-login is next switched on.
    UserInfo user;
    // With no last user, the restart flag is still read and cleared, and the form stays as build
    // left it.
    if (!db.getLastLoginUser(&user)) {
        db.checkRestartFlag(true);
        return;
    }
    const std::string key = GetRememberedPasswordKey();
    std::string stored = user.loginPassword;
    // Versions before 1.0.6 kept the password as plain text.
    if (GetVersionCode() == 105 && ReadSetting(L"Flag") != L"on") stored = DesEncryptToBase64(stored, key);
    // An empty stored value gives an empty password without decrypting. Any other value is
    // decrypted with the remembered-password key.
    std::string password = stored.empty() ? std::string() : DesDecryptFromBase64(stored, key);

    mobileEdit->setText(AnsiToWide(user.loginMobile), L"left");
    // Each clear button shows only when its field got text. The password's clear button and toggle
    // follow whether the stored value is non-empty.
    if (!user.loginMobile.empty()) showCell(mobileClear, true);
    passwordEdit->setText(AnsiToWide(password), L"left");
    if (!stored.empty()) {
        showCell(passwordClear, true);
        showCell(visibilityToggle, true);
    }
    autoLoginBox->setChecked(user.isAutoLogin);
    rememberBox->setChecked(user.isRememberPassword);
    // Recomputed from the filled fields, so a last user with both mobile and password enables the
    // button.
    updateLoginButton();

    bool restarted = db.checkRestartFlag(true);
    // Auto-login posts only when the user has it on and this start found no restart flag. After
    // the logout in LoginResults sets the flag, the form is filled but nothing is sent.
    if (user.isAutoLogin && !restarted) postLogin(AnsiToWide(user.loginMobile), AnsiToWide(password));
}

void LoginWindow::onLoginClick(CommonMainButton*)
{
    LoginWindow* w = getInstance();
    std::string password = WideToUtf8(w->getPasswordText());
    // Focus moves to the button, away from the edits, before the post.
    w->m_pm.SetFocus(w->loginButton);
    w->postLogin(w->getMobileText(), AnsiToWide(password));
}

void LoginWindow::login()
{
    LoginWindow* w = getInstance();
    // Enter from either edit, or key 13, does nothing while the button is disabled, that is, while
    // either field is empty.
    if (!w->loginButton->IsEnabled()) return;
    std::string password = WideToUtf8(w->getPasswordText());
    w->postLogin(w->getMobileText(), AnsiToWide(password));
}

void LoginWindow::OnKey(int key, bool, bool, bool)
{
    // Key 13 takes the same path as the edits' Enter handlers.
    if (key == 13) login();
}

// Quits the application when the engine's login data holds no non-zero accountId under "user".
// With a signed-in user it does nothing more. It returns false in both cases.
bool LoginWindow::OnCloseQuery()
{
    Json::Value data = LoginFamily::context().engine.getLoginData();
    const Json::Value& id = data.isObject() && data["user"].isObject() ? data["user"]["accountId"] : Json::Value();
    // A missing user object, or an accountId that is not an integer, reads 0 and so also quits.
    if (JsonInteger<std::int64_t>(id).value_or(0) == 0) quitApplication();
    return false;
}

