// The upgrade window ("检查更新"): the notes of a newer version and the
// button 立即更新, which has the engine download the installer into this
// user's private installer folder (or find it there), verify and start it,
// and quits the program only once the installer runs. One per process, built
// hidden on first use and hidden, never destroyed, when closed.
#pragma once

#include "ui/base/WindowBaseUI.h"

#include <string>

class CommonMainButton;
class CRichEditUI;

class UpgradeWindow : public WindowBaseUI {
public:
    static UpgradeWindow* getInstance();
    // The window when it was built already, else null (never builds it).
    static UpgradeWindow* existingInstance();

    // Shows and activates the window with an offered version: the
    // installer's address and the notes. The button keeps its state.
    void showUpgrade(const std::wstring& url, const std::wstring& notes);
    // The button back to ready ("立即更新", enabled, normal look).
    void resetUpdateButton();
    // The engine started the verified installer: the program quits.
    void installerStarted();
    // The publisher key file is not safe to use: the button to ready and a
    // 4002 message that says so, and which part of it (`detail`).
    void keyRefused(const std::wstring& detail);
    // A failed download: the button to ready and "下载安装包失败! [code: 4002]".
    void downloadFailed();
    // A refused installer (not verified, not started): the button to ready
    // and the message refusedText().
    void installerRefused();
    static const wchar_t* refusedText() { return L"安装包校验失败，未启动安装! [code: 4002]"; }

    static void onUpdateClick(CommonMainButton* button);
    // The title bar's close: the window is hidden. Its minimize remembers
    // whether the window was maximized (the shared title bar's).
    static void onCloseClicked(void* context);

    bool OnCloseQuery() override;

    static std::wstring downloadUrl;
    CRichEditUI* notesEdit = nullptr;
    CommonMainButton* updateButton = nullptr;
    CLabelUI* titleLabel = nullptr;
    CLabelUI* notesCaption = nullptr;
    int dpiIndex = 1;

    // Seams of the tests: the message box (text, caption; owner this
    // window), the quit after a started installer (default: stop the
    // tunnel, post the quit message), and the installer folder (default
    // InstallerFolder()).
    static void (*messageBox)(const std::wstring& text, const std::wstring& caption);
    static void (*quitProgram)();
    static std::string (*installerFolder)();

private:
    UpgradeWindow();
    ~UpgradeWindow() override;
    void buildTitleBar(CContainerUI* layout);
    void buildNotes(CContainerUI* layout);
    void buildButtonRow(CContainerUI* layout);
    void refuse(const wchar_t* text);
};
