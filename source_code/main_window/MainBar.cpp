/*
 * Builds the main window's title bar as process-wide singletons: one row with the logo and product
 * name, the user badge (avatar and nickname), the tasks button with its count badge, and the
 * minimise, maximise and close buttons. A DPI scale index read in a constructor picks one row of
 * the size table for every dimension, and the bar and the badge each keep their own index for
 * later resizing. Each clickable child is put in the main window's non-caption set, so that
 * pressing it is not taken as dragging the window by the bar.
 */
#include "main_window/MainBar.h"
#include "main_window/MainWindowFamily.h"
#include "menu/AccountMenus.h"
#include "task/TaskWindow.h"

#include "store/DBHelper.h"
#include "main_window/MainWindow.h"
#include "platform/ui/UIRender.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/ProductName.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonWindowButtons.h"

#include <cstdio>

namespace {

struct BarSizes {
    int logoSide, buttonBoxWidth, buttonSide, tasksW, tasksH, taskIcon, badgeHeight, avatarCell, avatarSide,
        nicknameMax, badgeExtra;
};
// One row per DPI scale index, read through dpiValueAt; at index 1, for example, the window
// buttons are 50 pixels square and the tasks button is 200 by 39.
constexpr BarSizes kBar[9] = {
    {30, 150, 40, 160, 34, 16, 14, 32, 36, 170, 48},  {30, 180, 50, 200, 39, 18, 18, 40, 45, 200, 58},
    {30, 210, 60, 240, 44, 22, 20, 48, 54, 250, 68},  {40, 240, 70, 280, 49, 26, 24, 56, 63, 300, 78},
    {50, 270, 80, 320, 54, 28, 26, 64, 72, 350, 88},  {60, 300, 90, 360, 59, 30, 28, 72, 81, 400, 98},
    {70, 330, 100, 400, 64, 32, 30, 80, 90, 450, 108}, {80, 360, 110, 440, 69, 36, 32, 88, 99, 500, 118},
    {90, 390, 120, 480, 84, 40, 36, 96, 110, 600, 138},
};
// Stored by the constructors and reused by addTasksButton, setNickname and setAvatar, so that
// later sizes come from the same row as the first layout.
int g_barDpi = 1;
int g_badgeDpi = 1;
// Set by addTasksButton; until then getTasksButton returns null.
TasksButton* g_tasksButton = nullptr;

constexpr DWORD kTextColor = 0xFF1F1C1B;

// Calling this also creates the main window if it does not exist yet.
void markNonCaption(CControlUI* control) { MainWindow::getInstance()->nonCaptionControls.insert(control); }

}  // namespace

TasksButton* getTasksButton() { return g_tasksButton; }

// ----- MainBar -----

MainBar* MainBar::getInstance()
{
    // Created on the first call and never deleted; the static is initialised only once, even if
    // two threads call at the same time.
    static MainBar* instance = new MainBar();
    return instance;
}

MainBar::MainBar()
{
    // Must be set before addTasksButton runs, because that method reads g_barDpi and not a value
    // passed to it.
    g_barDpi = getDpiScaleIndex();
    const BarSizes& bs = dpiValueAt(kBar, g_barDpi);
    SetBkImage(imageDesc(L"png/background_color_4.png").c_str());
    auto* row = appendRow(this, {.inset = RECT{24, 0, 0, 0}, .padding = 10});

    auto* logo = addCenteredInColumn<CContainerUI>(row, bs.logoSide, bs.logoSide);
    logo->SetBkImage(imageDesc(L"png/3/logo.png").c_str());
    auto* title = addLabel(row, 11, kTextColor, "center", kProductName);
    fitLabelWidth(title);
    // The spacer takes the free width, which pushes everything added after it to the right edge.
    row->Add(newSpacer());

    UserIconNameUI* badge = UserIconNameUI::getInstance();
    row->Add(badge);
    markNonCaption(badge);
    auto* gap = new CControlUI();
    gap->SetFixedWidth(15);
    row->Add(gap);
    // This sets g_tasksButton, so the next line registers the new button rather than null.
    addTasksButton(row);
    markNonCaption(g_tasksButton);
    CControlUI* separator = addCenteredInColumn<CControlUI>(row, 1, 30);
    separator->SetBkColor(0xFFB3B3B3);

    auto* box = new CHorizontalLayoutUI();
    box->SetFixedWidth(bs.buttonBoxWidth);
    row->Add(box);
    auto* minButton = addCenteredInColumn<CommonMinWindowButton>(box, bs.buttonSide, bs.buttonSide);
    minButton->SetFixedWidth(bs.buttonSide);
    minButton->onClick = [](void*) {
        MainWindow* w = MainWindow::getInstance();
        // Read before minimising, while IsZoomed still reports whether the window is maximised.
        w->maximized = IsZoomed(w->GetHWND());
        ::ShowWindow(w->GetHWND(), SW_MINIMIZE);
    };
    maxButton = addCenteredInColumn<CommonMaxWindowButton>(box, bs.buttonSide, bs.buttonSide);
    maxButton->SetFixedWidth(bs.buttonSide);
    maxButton->onToggle = [](bool toMax, void*) {
        MainWindow* w = MainWindow::getInstance();
        w->maximized = toMax;
        ::ShowWindow(w->GetHWND(), toMax ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    };
    closeButton = addCenteredInColumn<CommonCloseWindowButton>(box, bs.buttonSide, bs.buttonSide);
    closeButton->SetFixedWidth(bs.buttonSide);
    closeButton->SetName(L"close");
    // As Alt+F4: hidden to the tray, or minimised where there is no tray.
    closeButton->onClick = [](void*) { MainWindow::getInstance()->closeByUser(); };
    markNonCaption(minButton);
    markNonCaption(maxButton);
    markNonCaption(closeButton);
}

void MainBar::addTasksButton(CContainerUI* row)
{
    const BarSizes& bs = dpiValueAt(kBar, g_barDpi);
    auto* button = addCenteredInColumn<TasksButton>(row, bs.tasksW, bs.tasksH);
    g_tasksButton = button;
    auto* inner = appendRow(button, {.inset = RECT{10, 0, 10, 0}, .padding = 3});
    inner->Add(newSpacer());
    auto* icon = addCenteredInColumn<CContainerUI>(inner, bs.taskIcon, bs.taskIcon);
    icon->SetBkImage(imageDesc(L"png/3/task.png").c_str());
    button->caption = addLabel(inner, 2, kTextColor, "center", L" 任务列表 ");
    fitLabelWidth(button->caption);
    // Starts with zero width; setCount sizes the badge once it has text.
    button->badge = addCenteredInColumn<CLabelUI>(inner, 0, bs.badgeHeight);
    button->badge->SetFont(7);
    button->badge->SetTextColor(0xFFFFFFFF);
    button->badge->SetAttribute(L"align", L"center");
    button->badge->SetAttribute(L"bkimage", L"file='png/background_color_6.png' corner='7,1,7,1'");
    // Hidden until setCount gets a positive count.
    cellOf(button->badge)->SetVisible(false);
    inner->Add(newSpacer());
    // The button starts with no background and no border.
    button->PaintNormal();
}

// ----- TasksButton -----

void TasksButton::setCount(std::int64_t count)
{
    CControlUI* column = cellOf(badge);
    // A zero or negative count hides the badge together with its space in the row.
    if (count <= 0) {
        column->SetVisible(false);
        return;
    }
    column->SetVisible(true);
    wchar_t exact[32];
    // The buffer of 32 fits any 64-bit count, including the padding spaces. For 1234, the tooltip
    // is " 1234 " and the text is " 999+ "; for 42, both are " 42 ".
    std::swprintf(exact, 32, L" %lld ", static_cast<long long>(count));
    badge->SetToolTip(exact);
    badge->SetText(count > 999 ? L" 999+ " : exact);
    fitLabelWidth(badge);
    // The cell copies the label's fitted width, so the row reflows around the new text.
    column->SetFixedWidth(badge->GetFixedWidth());
}

void TasksButton::PaintNormal()
{
    SetBkColor(0);
    SetBkColor2(0);
    SetBorderSize(0);
}

void TasksButton::PaintHover()
{
    SetBkColor(0xFFDCDCDE);
    SetBkColor2(0xFFCACACC);
    SetBorderSize(1);
    SetBorderColor(0xFFB3B3B3);
}

void TasksButton::PaintPressed()
{
    SetBkColor(0xFFCCCDCF);
    SetBkColor2(0xFFBBBBBD);
    SetBorderSize(1);
    SetBorderColor(0xFFB3B3B3);
}

void TasksButton::OnClick() { TaskWindow::openAllDevices(); }

// ----- UserIconNameUI -----

UserIconNameUI* UserIconNameUI::getInstance()
{
    static UserIconNameUI* instance = new UserIconNameUI();
    return instance;
}

UserIconNameUI::UserIconNameUI()
{
    // This index is separate from the bar's, so the badge keeps its own size row even when it is
    // built before the bar.
    g_badgeDpi = getDpiScaleIndex();
    SetName(L"userBadge");
    const BarSizes& bs = dpiValueAt(kBar, g_badgeDpi);
    auto* row = new CHorizontalLayoutUI();
    row->SetChildPadding(5);
    Add(row);
    // A square cell: the frame picture on top must not fill the bar's height.
    avatarCell = addCenteredInColumn<CContainerUI>(row, bs.avatarCell, bs.avatarCell);
    // Shown until setAvatar gets a picture that decodes.
    auto* defaultAvatar = new CControlUI();
    defaultAvatar->SetBkImage(imageDesc(L"png/background_color_5.png").c_str());
    avatarCell->Add(defaultAvatar);
    auto* gap = new CControlUI();
    gap->SetFixedWidth(5);
    row->Add(gap);
    nickname = new CLabelUI();
    styleLabel(nickname, 2, kTextColor, "left");
    nickname->SetMaxWidth(bs.nicknameMax);
    row->Add(nickname);
    // Goes through setNickname, so the badge is sized from the start.
    setNickname(L"我很懒，没设置昵称");
}

void UserIconNameUI::OnClick() { UserIconMenuUI::getInstance()->popup(); }

void UserIconNameUI::setNickname(const std::wstring& text)
{
    nickname->SetText(text.c_str());
    nickname->SetToolTip(text.c_str());
    // The badge's width is the text width plus badgeExtra. For example, at index 1 a 120-pixel
    // nickname gives 120 + 58 = 178.
    int width = getTextMeasureWindow()->measureTextWidth(nickname);
    SetFixedWidth(width + dpiValueAt(kBar, g_badgeDpi).badgeExtra);
    nickname->SetFixedWidth(width);
}

void UserIconNameUI::setAvatar(const std::wstring& path)
{
    SIZE natural = measureImage(path);
    const long w = natural.cx, h = natural.cy;
    // A downloaded picture that does not decode leaves the avatar shown now.
    if (w <= 0 || h <= 0) return;
    // Removes the default avatar or an earlier picture before the new layers are added.
    avatarCell->RemoveAll();
    // A copy under the executable's res folder is used when one exists; otherwise the path is used
    // as given.
    std::wstring beside = MainWindowFamily::context().store.getExeDir() + L"/res/" + path;
    std::wstring file = FileExists(beside) ? beside : path;
    const int s = dpiValueAt(kBar, g_badgeDpi).avatarSide;

    // The picture's middle square, s by s in the middle of the avatar's cell.
    auto* holder = new CControlUI();
    // A square picture counts as not wide, so it takes the second branch, and its crop is the
    // whole picture.
    const bool wide = h < w;
    // The outer layout runs across the picture's short side, with a spacer on each side of the
    // centred holder.
    CContainerUI* outer = wide ? static_cast<CContainerUI*>(new CVerticalLayoutUI()) : new CHorizontalLayoutUI();
    avatarCell->Add(outer);
    outer->Add(newSpacer());
    if (wide)
        placeCentred(outer, new CHorizontalLayoutUI(), holder, s, s);
    else
        placeCentred(outer, new CVerticalLayoutUI(), holder, s, s);
    outer->Add(newSpacer());
    // Crops the middle square of the picture. For example, 300 by 200 gives {50, 0, 250, 200}, and
    // 200 by 300 gives {0, 50, 200, 250}.
    RECT source = wide ? RECT{(w - h) / 2, 0, (w - h) / 2 + h, h} : RECT{0, (h - w) / 2, w, (h - w) / 2 + w};
    // The file name comes from outside: it is quoted so it cannot add keys.
    holder->SetBkImage(CRenderEngine::MakeImageString(file, &source).c_str());
    holder->SetBkColor(0xFF00FF00);
    auto* frame = new CControlUI();
    frame->SetBkImage(imageDesc(L"png/background_color_13.png").c_str());
    // The frame is added last of the cell's children, after the picture.
    avatarCell->Add(frame);
}
