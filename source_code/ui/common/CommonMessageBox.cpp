/*
 * Shows one modal message box at a time per nesting level and tracks the innermost open box in
 * g_current. show() builds the box, runs its modal loop, and afterwards restores whatever box was
 * current before. The static button callbacks have no instance, so they close g_current instead.
 * When the window is destroyed, OnFinalMessage clears g_current and defers the delete to the Qt
 * event loop, which must therefore be running.
 */
#include "ui/common/CommonMessageBox.h"

#include "platform/ui/UIWin32.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonWindowButtons.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr DWORD kText = 0xFF1F1C1B;

// Per DPI index: window width and height, title bar height, close button side, OK button width and
// height, and the inset used for margins.
struct Sizes {
    int width, height, titleHeight, closeButton, buttonWidth, buttonHeight, inset;
};
constexpr Sizes kSizes[9] = {
    {400, 200, 44, 30, 96, 32, 24},      {500, 250, 52, 36, 112, 38, 28},   {560, 280, 60, 42, 128, 44, 32},
    {640, 320, 68, 48, 144, 50, 36},     {720, 360, 76, 54, 160, 56, 40},   {800, 400, 84, 60, 176, 62, 44},
    {880, 440, 92, 66, 192, 68, 48},     {960, 480, 100, 72, 208, 74, 52},  {1040, 520, 108, 78, 224, 80, 56},
};

CommonMessageBox* g_current = nullptr;

}  // namespace

CommonMessageBox* CommonMessageBox::current() { return g_current; }

void CommonMessageBox::show(HWND owner, const std::wstring& text, const std::wstring& caption)
{
    // A hidden owner is dropped, so the box has no owner and is placed over the screen rather than
    // over an invisible window.
    if (owner && !IsWindowVisible(owner)) owner = nullptr;
    auto* box = new CommonMessageBox(owner, text, caption);
    // Window creation failed: nothing was shown, so the box is freed here and g_current stays
    // untouched.
    if (!box->GetHWND()) {
        delete box;
        return;
    }
    // Boxes can nest: if a second box opens while one is showing, the outer box is saved here and
    // becomes current() again once the inner box's modal loop returns.
    CommonMessageBox* outer = g_current;
    g_current = box;
    box->ShowModal();  // the box frees itself when closed
    g_current = outer;
}

CommonMessageBox::CommonMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption)
{
    dpiIndex = getDpiScaleIndex();
    const Sizes& s = dpiValueAt(kSizes, dpiIndex);
    create(caption, false, owner);
    // Without a window there is nothing to build; show() sees the missing HWND and deletes the
    // object.
    if (!GetHWND()) return;
    SetIcon(101);
    // If the skin has no "layout" control, only the bare window is sized and centred.
    auto* layout = static_cast<CContainerUI*>(m_pm.FindControl(L"layout"));
    if (layout) {
        auto* bar = appendRow(layout, {.height = s.titleHeight, .inset = MakeRect(s.inset, 0, s.inset / 2, 0)});
        captionControl = bar;
        titleLabel = addLabel(bar, 6, kText, "left", caption);
        closeButton = addCenteredInColumn<CommonCloseWindowButton>(bar, s.closeButton, s.closeButton);
        closeButton->SetFixedWidth(s.closeButton);
        closeButton->onClick = &CommonMessageBox::onCloseClicked;
        // The bar acts as the caption, and the close button is listed as an exception so that it
        // keeps its own clicks.
        nonCaptionControls.insert(closeButton);
        addLine(layout, 0xFFE6E6E6);
        auto* body = new CVerticalLayoutUI();
        body->SetInset(MakeRect(s.inset, s.inset / 2, s.inset, s.inset / 2));
        layout->Add(body);
        messageText = new CTextUI();
        styleLabel(messageText, 2, kText, "center");
        messageText->SetAttribute(L"wordbreak", L"true");
        messageText->SetAttribute(L"valign", L"vcenter");
        messageText->SetText(text.c_str());
        body->Add(messageText);
        // The row's height is the button plus a bottom inset, e.g. 32 + 24 = 56 px with the first
        // sizes row.
        auto* row = appendRow(layout, {.height = s.buttonHeight + s.inset, .inset = MakeRect(0, 0, 0, s.inset)});
        // Spacers on both sides centre the OK button horizontally.
        row->Add(newSpacer());
        okButton = addCenteredInColumn<CommonMainButton>(row, s.buttonWidth, s.buttonHeight);
        okButton->SetFixedWidth(s.buttonWidth);
        okButton->label->SetFont(2);
        okButton->label->SetText(L"确定");
        okButton->SetBorderRound(MakeSize(5, 5));
        okButton->onClick = &CommonMessageBox::onOk;
        row->Add(newSpacer());
    }
    resizeAndCenter(s.width, s.height);
}

CommonMessageBox::~CommonMessageBox()
{
    if (g_current == this) g_current = nullptr;
}

// Static callbacks get no instance, so they close the innermost open box; with none open they do
// nothing.
void CommonMessageBox::onOk(CommonMainButton*)
{
    if (g_current) g_current->Close(IDOK);
}

void CommonMessageBox::onCloseClicked(void*)
{
    if (g_current) g_current->Close(IDCANCEL);
}

// Esc closes with the same result as the ×, and returning true marks the key as handled.
bool CommonMessageBox::OnEscape()
{
    Close(IDCANCEL);
    return true;
}

void CommonMessageBox::OnFinalMessage(HWND)
{
    // Cleared now, so current() stops returning a window that is already gone.
    if (g_current == this) g_current = nullptr;
    // The close may come from a click inside this window: free it once the
    // event in progress has returned.
    CommonMessageBox* self = this;
    QTimer::singleShot(0, QCoreApplication::instance(), [self] { delete self; });
}
