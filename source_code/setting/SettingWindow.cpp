/*
 * Builds the single settings window: a title bar, a separator line and a body of two switch rows
 * plus a version row with the 检查更新 button, all sized from one DPI-indexed row kept in dpiRow. The
 * constructor reads Startup and UnSleep from the settings store once, after turning a stored
 * "DefaultName" UnSleep into "on". Each switch handler writes its setting (Startup through
 * SetStartWithWindows) and moves the box only on success. The update button posts a version check
 * to the engine, and the close button hides the window.
 */
#include "engine/EngineRoutes.h"
#include "setting/SettingFamily.h"
#include "setting/SettingWindow.h"

#include "ui/base/HideOnClose.h"
#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "results/TaskRecords.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/Registry.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/WindowTitleBar.h"

namespace {

constexpr DWORD kText = 0xFF1F1C1B;

struct Sizes {
    int width, height, titleHeight, titleInset, logo, buttons, bodyLeft, bodyTop, rowHeight, rowPadding, box,
        label1, label2, version;
};
constexpr Sizes kSizes[9] = {
    {680, 510, 60, 25, 30, 40, 60, 50, 25, 6, 16, 120, 240, 110},
    {850, 640, 70, 30, 30, 50, 70, 60, 30, 6, 16, 150, 300, 120},
    {1020, 750, 80, 35, 30, 60, 80, 70, 35, 10, 20, 200, 350, 150},
    {1100, 850, 90, 40, 40, 70, 90, 80, 40, 15, 24, 250, 400, 200},
    {1200, 950, 100, 45, 50, 80, 100, 90, 45, 20, 26, 300, 450, 250},
    {1300, 1050, 110, 50, 60, 90, 110, 100, 50, 25, 28, 350, 500, 300},
    {1400, 1150, 120, 55, 70, 100, 120, 110, 55, 30, 28, 400, 550, 350},
    {1500, 1250, 130, 60, 80, 110, 130, 120, 60, 35, 32, 450, 600, 400},
    // Index 9 keeps the body inset of index 1.
    {1600, 1350, 150, 70, 90, 120, 60, 50, 70, 45, 36, 500, 700, 450},
};

// An index outside 1..9 reads row 2.
const Sizes& sizesFor(int index) { return kSizes[(index >= 1 && index <= 9 ? index : 2) - 1]; }

// Text form of a switch as it is stored in the settings file.
const wchar_t* onOff(bool on) { return on ? L"on" : L"off"; }

}  // namespace

SettingWindow* SettingWindow::getInstance()
{
    // Built on the first call and kept for the life of the process.
    static SettingWindow* window = new SettingWindow();
    return window;
}

SettingWindow::SettingWindow()
{
    // Stored so that every builder uses the row taken here.
    dpiRow = getDpiScaleIndex();
    const Sizes& s = sizesFor(dpiRow);
    auto* layout = createFixedFrame(L"设置", s.width, s.height);
    // Without a frame nothing else is built, and the boxes stay null.
    if (!layout) return;
    buildTitleBar(layout);
    addLine(layout, 0xFFF3F3F3);
    // A stored "DefaultName" becomes "on" before the box is read, so that value shows as checked.
    if (ReadSetting(L"UnSleep") == L"DefaultName") WriteSetting(L"UnSleep", L"on");
    buildBody(layout);
    // Read after buildBody, since the boxes exist only from then on.
    startupBox->setChecked(ReadSetting(L"Startup") == L"on");
    unSleepBox->setChecked(ReadSetting(L"UnSleep") == L"on");
    layout->Add(new CContainerUI());
}

SettingWindow::~SettingWindow() = default;

bool SettingWindow::OnCloseQuery() { return hideWindowOnClose(*this); }

void SettingWindow::buildTitleBar(CContainerUI* layout)
{
    const Sizes& s = sizesFor(dpiRow);
    buildWindowTitleBar(this, layout, {s.titleHeight, s.logo, s.logo, s.buttons}, L"png/3/logo.png", L"设置",
                        &SettingWindow::onCloseClicked, programWindowTitleLook(s.titleInset));
}

CommonCheckBox* SettingWindow::addSwitchRow(CContainerUI* body, const wchar_t* text, int labelWidth,
                                            void (*onToggle)(void*, bool), CLabelUI*& label)
{
    const Sizes& s = sizesFor(dpiRow);
    auto* row = appendRow(body, {.height = s.rowHeight, .padding = s.rowPadding});
    auto* box = addCenteredInColumn<CommonCheckBox>(row, s.box, s.box);
    box->SetFixedWidth(s.box);
    box->setImages(L"png/checkbox_4_yes.png", L"png/checkbox_4_no.png");
    box->onToggle = onToggle;
    // The handlers are static, so the window reaches them as the context.
    box->onToggleContext = this;
    // The words beside the box click it too.
    auto* caption = new CommonCheckBoxCaption(box);
    caption->SetFixedWidth(labelWidth);
    row->Add(caption);
    // Returned through the reference so the caller keeps the row's label.
    label = caption->label;
    styleLabel(label, 2, kText, "left");
    label->SetText(text);
    return box;
}

void SettingWindow::buildBody(CContainerUI* layout)
{
    const Sizes& s = sizesFor(dpiRow);
    auto* body = new CVerticalLayoutUI();
    // Left and top come from the size row; right and bottom are fixed at 30 and 20.
    body->SetInset(MakeRect(s.bodyLeft, s.bodyTop, 30, 20));
    body->SetChildPadding(12);
    layout->Add(body);
    startupBox = addSwitchRow(body, L"开机启动", s.label1, &SettingWindow::onStartupToggled, startupLabel);
    unSleepBox = addSwitchRow(body, L"有传输任务时电脑不休眠", s.label2, &SettingWindow::onUnSleepToggled,
                              unSleepLabel);

    auto* row = appendRow(body, {.height = s.rowHeight, .padding = s.rowPadding});
    versionLabel = new CLabelUI();
    styleLabel(versionLabel, 2, kText, "left");
    versionLabel->SetText((L"当前版本：" + AnsiToWide(GetVersionName())).c_str());
    versionLabel->SetFixedWidth(s.version);
    row->Add(versionLabel);
    checkButton = new CommonButton();
    checkButton->style = 4;
    checkButton->setText(L"检查更新", 2, "center");
    // Same width as the first switch label.
    checkButton->SetFixedWidth(s.label1);
    checkButton->SetFixedHeight(s.rowHeight);
    checkButton->SetBorderRound(MakeSize(5, 5));
    checkButton->onClick = &SettingWindow::checkForUpdate;
    checkButton->onClickContext = this;
    row->Add(checkButton);
}

void SettingWindow::onStartupToggled(void* context, bool requested)
{
    auto* window = static_cast<SettingWindow*>(context);
    // Example: the file says on but the entry is already gone. If SetStartWithWindows reports
    // failure on clearing, the fallback writes off and the box clears. Checking the box never
    // falls back.
    bool done = SetStartWithWindows(requested);
    // An entry that is already gone is the state asked for: the box and the
    // file follow, so a box checked from the file can still be cleared.
    if (!done && !requested && !AutostartEntryExists()) done = WriteSetting(L"Startup", L"off");
    if (done) window->startupBox->setChecked(requested);
}

void SettingWindow::onUnSleepToggled(void* context, bool requested)
{
    auto* window = static_cast<SettingWindow*>(context);
    // The box keeps its state when the write fails.
    if (WriteSetting(L"UnSleep", onOff(requested))) window->unSleepBox->setChecked(requested);
}

void SettingWindow::checkForUpdate(void*)
{
    // Posted with the installed version code; nothing here waits for the reply.
    SettingFamily::context().engine.post(kCheckNewVersion, new VersionCheckJob{GetVersionCode(), 1});
}

// Only hides the window.
void SettingWindow::onCloseClicked(void*) { ::ShowWindow(getInstance()->GetHWND(), SW_HIDE); }
