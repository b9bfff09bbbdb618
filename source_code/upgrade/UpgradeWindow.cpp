/*
 * Builds the single upgrade window (title bar, notes area, button row), sized by the screen's DPI
 * scale index, and handles its update button. A click gets the installer folder, disables the
 * button, prepares the folder, derives the installer's file name from the stored download URL and
 * posts a download job to the engine. downloadFailed, keyRefused and installerRefused each put the
 * button back to ready and show a message; installerStarted quits the program. The message box,
 * the quit and the folder lookup go through static function pointers, which default to the
 * functions defined below and can be replaced.
 */
#include "engine/EngineRoutes.h"
#include "upgrade/UpgradeFamily.h"
#include "upgrade/UpgradeWindow.h"

#include "ui/base/HideOnClose.h"
#include "engine/InstallerStart.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "results/TaskRecords.h"
#include "net/P2pTunnel.h"
#include "platform/ui/UIEdit.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonMessageBox.h"
#include "ui/common/WindowTitleBar.h"

#include <atomic>

namespace {

// The same text colour is used by the notes caption and the notes edit.
constexpr DWORD kText = 0xFF1F1C1B;

struct Sizes {
    int width, height, titleHeight, logo, windowButton, notesHeight, rowHeight, buttonWidth, buttonHeight;
};
// One row per DPI scale index from 1 to 9. For example, index 3 gives a 900×600 window with a
// 75-pixel title bar and 160×60 buttons.
constexpr Sizes kSizes[9] = {
    {580, 400, 60, 28, 40, 200, 50, 120, 40},      {750, 500, 60, 30, 50, 250, 60, 140, 50},
    {900, 600, 75, 30, 60, 300, 70, 160, 60},      {1050, 700, 90, 35, 70, 350, 80, 180, 70},
    {1200, 800, 105, 45, 80, 400, 90, 200, 80},    {1350, 900, 120, 55, 90, 450, 100, 220, 90},
    {1500, 1000, 135, 65, 100, 500, 110, 240, 100}, {1650, 1100, 150, 75, 110, 550, 120, 260, 110},
    {1800, 1200, 180, 85, 120, 600, 130, 280, 120},
};

// An index outside 1 to 9 takes the second row.
const Sizes& sizesAt(int index) { return kSizes[index >= 1 && index <= 9 ? index - 1 : 1]; }

// Set only inside getInstance, so existingInstance can read it without building the window.
std::atomic<UpgradeWindow*> g_window{nullptr};

void showMessageBox(const std::wstring& text, const std::wstring& caption)
{
    // Before the window exists, the box is shown with no owner.
    UpgradeWindow* window = UpgradeWindow::existingInstance();
    CommonMessageBox::show(window ? window->GetHWND() : nullptr, text, caption);
}

void quitAfterInstallerStarted()
{
    // The tunnel is stopped before the quit message is posted.
    stopP2pTunnel();
    PostQuitMessage(0);
}

}  // namespace

// Static so the static click handler can read it. It stays empty until showUpgrade stores an
// address.
std::wstring UpgradeWindow::downloadUrl;
void (*UpgradeWindow::messageBox)(const std::wstring&, const std::wstring&) = &showMessageBox;
void (*UpgradeWindow::quitProgram)() = &quitAfterInstallerStarted;
std::string (*UpgradeWindow::installerFolder)() = &InstallerFolder;

UpgradeWindow* UpgradeWindow::getInstance()
{
    // The lambda runs once per process. The window is never deleted here, because its destructor
    // is private.
    static UpgradeWindow* window = [] {
        auto* w = new UpgradeWindow();
        g_window = w;
        return w;
    }();
    return window;
}

UpgradeWindow* UpgradeWindow::existingInstance() { return g_window.load(); }

UpgradeWindow::UpgradeWindow()
{
    // Stored so that each build method picks the same row of kSizes.
    dpiIndex = getDpiScaleIndex();
    const Sizes& s = sizesAt(dpiIndex);
    auto* layout = createFixedFrame(L"检查更新", s.width, s.height);
    // If no frame is made, no controls are built. The control pointers then stay null, which is
    // why the later methods check them.
    if (!layout) return;
    buildTitleBar(layout);
    buildNotes(layout);
    buildButtonRow(layout);
}

UpgradeWindow::~UpgradeWindow() = default;

bool UpgradeWindow::OnCloseQuery() { return hideWindowOnClose(*this); }

void UpgradeWindow::buildTitleBar(CContainerUI* layout)
{
    const Sizes& s = sizesAt(dpiIndex);
    // The buttons keep the bar's padding between them.
    TitleBarLook look = programWindowTitleLook(24);
    look.buttonsTogether = false;
    titleLabel = buildWindowTitleBar(this, layout, {s.titleHeight, s.logo, s.logo, s.windowButton}, L"png/3/logo.png",
                                     L"检查更新", &UpgradeWindow::onCloseClicked, look)
                     .title;
}

void UpgradeWindow::buildNotes(CContainerUI* layout)
{
    auto* area = new CContainerUI();
    area->SetMaxHeight(sizesAt(dpiIndex).notesHeight);
    layout->Add(area);
    auto* column = new CVerticalLayoutUI();
    area->Add(column);
    addLine(column, 0xFFF3F3F3);
    auto* body = new CVerticalLayoutUI();
    body->SetInset(MakeRect(60, 20, 30, 20));
    body->SetChildPadding(12);
    column->Add(body);
    notesCaption = new CLabelUI();
    styleLabel(notesCaption, 6, kText, "left");
    notesCaption->SetText(L"更新说明：");
    // At index 2, this is 60 / 2 = 30 pixels.
    notesCaption->SetFixedHeight(sizesAt(dpiIndex).rowHeight / 2);
    body->Add(notesCaption);
    notesEdit = new CRichEditUI();
    notesEdit->SetFont(3);
    notesEdit->SetTextColor(kText);
    notesEdit->SetAttribute(L"vscrollbar", L"true");
    notesEdit->SetText(L"");
    // Disabled so that the notes can only be read.
    notesEdit->SetEnabled(false);
    body->Add(notesEdit);
}

void UpgradeWindow::buildButtonRow(CContainerUI* layout)
{
    const Sizes& s = sizesAt(dpiIndex);
    auto* area = new CContainerUI();
    layout->Add(area);
    auto* row = appendRow(area, {.height = s.rowHeight, .padding = 18});
    // The spacers on both sides of the button centre it in the row.
    row->Add(newSpacer());
    updateButton = addCenteredInColumn<CommonMainButton>(row, s.buttonWidth, s.buttonHeight);
    updateButton->label->SetFont(2);
    updateButton->label->SetText(L"立即更新");
    updateButton->SetBorderColor(0xFFD5995C);
    updateButton->SetBorderSize(1);
    updateButton->SetBorderRound(MakeSize(5, 5));
    updateButton->SetName(L"update");
    updateButton->onClick = &UpgradeWindow::onUpdateClick;
    row->Add(newSpacer());
}

void UpgradeWindow::showUpgrade(const std::wstring& url, const std::wstring& notes)
{
    // The window is shown before the address is stored. The button's current state is left as it
    // is.
    showAndActivate();
    downloadUrl = url;
    if (notesEdit) notesEdit->SetText(notes.c_str());
}

void UpgradeWindow::resetUpdateButton()
{
    if (!updateButton) return;
    updateButton->enable(true);
    updateButton->label->SetText(L"立即更新");
}

void UpgradeWindow::refuse(const wchar_t* text)
{
    // Every failure path re-enables the button before the message. No message is shown if
    // messageBox is null.
    resetUpdateButton();
    if (messageBox) messageBox(text, L"提示");
}

void UpgradeWindow::downloadFailed() { refuse(L"下载安装包失败! [code: 4002]"); }

void UpgradeWindow::installerRefused() { refuse(refusedText()); }

void UpgradeWindow::installerStarted()
{
    if (quitProgram) quitProgram();
}

void UpgradeWindow::keyRefused(const std::wstring& detail)
{
    // The temporary string lives until refuse returns, so its c_str stays valid for the whole
    // call.
    refuse((std::wstring(L"发布者公钥文件不安全，未启动安装! [code: 4002]\n") + detail).c_str());
}

void UpgradeWindow::onUpdateClick(CommonMainButton*)
{
    UpgradeWindow* window = getInstance();
    const std::string folder = installerFolder ? installerFolder() : std::string();
    // Returns before the button is disabled, so a click with no folder leaves the window
    // unchanged.
    if (folder.empty() || !window->updateButton) return;
    window->updateButton->enable(false);
    window->updateButton->label->SetText(L"正在下载...");
    // The folder must be this user's alone; otherwise nothing is written.
    if (!PrepareInstallerFolder(folder)) return window->downloadFailed();
    std::string name;
    // A file name that cannot be derived from the URL gives code 4001; a folder that cannot be
    // prepared gives 4002.
    if (!InstallerFileName(downloadUrl, name)) return window->refuse(L"下载安装包失败! [code: 4001]");
    // An installer downloaded earlier is checked and started by the engine
    // (one that does not verify is fetched again): the key file and the
    // installer are never read on this thread.
    UpgradeFamily::context().engine.post(kDownloadInstaller,
                                      new InstallerDownloadJob{Utf8ToWide(folder + "/" + name), downloadUrl, true});
}

// The window is hidden rather than destroyed, so the same instance keeps its notes and URL.
void UpgradeWindow::onCloseClicked(void*) { ::ShowWindow(getInstance()->GetHWND(), SW_HIDE); }
