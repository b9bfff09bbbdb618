/*
 * Builds the About window: a fixed-size frame sized from a per-DPI table, a title bar, and a body
 * of two label columns, captions on the left and values on the right, filled pair by pair so each
 * caption sits beside its value. The window is made once through getInstance, and the constructor
 * records the DPI index before any size lookup because sizes() reads that static copy. Closing
 * only hides it.
 */
#include "about/AboutWindow.h"

#include "ui/base/HideOnClose.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/ProductName.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/SystemInfo.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/WindowTitleBar.h"

// Row 1 of the tables is used until the constructor stores the desktop's index.
int AboutWindow::dpiIndex = 1;

namespace {

constexpr DWORD kText = 0xFF1F1C1B;

struct Sizes {
    int width, height, titleHeight, titleInset, buttonCell, captionWidth, contentInset, logo;
};
// One row per DPI index, chosen through dpiValueAt.
constexpr Sizes kSizes[9] = {
    {680, 510, 60, 25, 40, 80, 50, 30},        {850, 640, 70, 30, 50, 100, 55, 30},
    {1020, 750, 80, 35, 60, 110, 60, 30},      {1100, 850, 90, 40, 70, 130, 65, 40},
    {1200, 950, 100, 45, 80, 160, 70, 50},     {1300, 1050, 110, 50, 90, 190, 75, 60},
    {1400, 1150, 120, 55, 100, 230, 80, 70},   {1500, 1250, 130, 60, 110, 260, 85, 80},
    {1600, 1350, 150, 70, 120, 300, 95, 90},
};

const Sizes& sizes() { return dpiValueAt(kSizes, AboutWindow::dpiIndex); }

CLabelUI* addLine(CContainerUI* column, const std::wstring& text)
{
    auto* label = new CLabelUI();
    // Every line is half the title bar's height, so at index 1 a line is 70 / 2 = 35 pixels.
    label->SetFixedHeight(sizes().titleHeight / 2);
    styleLabel(label, 2, kText, "left");
    label->SetText(text.c_str());
    column->Add(label);
    return label;
}

}  // namespace

std::wstring AboutWindow::windowText() { return L"关于\"" QM_PRODUCT_NAME L"\""; }

AboutWindow* AboutWindow::getInstance()
{
    // Built on the first call and never deleted; later calls return the same window.
    static AboutWindow* window = new AboutWindow();
    return window;
}

AboutWindow::AboutWindow()
{
    // Must come before sizes() below, or the frame would take row 1's sizes.
    dpiIndex = getDpiScaleIndex();
    const Sizes& s = sizes();
    auto* layout = createFixedFrame(windowText(), s.width, s.height);
    // Without a frame, neither the title bar nor the body is built, and captions and values stay
    // empty.
    if (!layout) return;
    buildTitleBar(layout);
    buildBody(layout);
}

AboutWindow::~AboutWindow() = default;

bool AboutWindow::OnCloseQuery() { return hideWindowOnClose(*this); }

void AboutWindow::buildTitleBar(CContainerUI* layout)
{
    const Sizes& s = sizes();
    titleLabel = buildWindowTitleBar(this, layout, {s.titleHeight, s.logo, s.logo, s.buttonCell}, L"png/3/logo.png",
                                     windowText().c_str(), &AboutWindow::onCloseClicked,
                                     programWindowTitleLook(s.titleInset))
                     .title;
}

std::wstring AboutWindow::platformName()
{
    // The kernel's name from the operating-system text ("Linux-6.1.0-18-amd64").
    const std::wstring os = GetOsVersionString();
    // find returns npos when there is no dash, so a text without one is kept whole; only an empty
    // text or one starting with a dash falls back to "Linux".
    const std::wstring name = os.substr(0, os.find(L'-'));
    return name.empty() ? L"Linux" : name;
}

void AboutWindow::buildBody(CContainerUI* layout)
{
    const Sizes& s = sizes();
    auto* body = new CContainerUI();
    layout->Add(body);
    auto* column = new CVerticalLayoutUI();
    body->Add(column);
    addLine(column, 0xFFF3F3F3);
    auto* content = appendRow(column, {.inset = MakeRect(s.contentInset, s.contentInset, 30, 30), .padding = 15});
    auto* captionColumn = new CVerticalLayoutUI();
    // The caption column has a fixed width; the value column is given none.
    captionColumn->SetFixedWidth(s.captionWidth);
    content->Add(captionColumn);
    auto* valueColumn = new CVerticalLayoutUI();
    content->Add(valueColumn);

    // Lines 4 to 8 are the product owner's texts.
    const std::pair<const wchar_t*, std::wstring> lines[] = {
        {L"产品信息：", QM_PRODUCT_NAME L"[" + platformName() + L"版]"},
        {L"版本号：", AnsiToWide(GetVersionName())},
        {L"发布日期：", L"2023.1.4"},
        {L"官网网址：", L"https://www.orvanta.example"},
        {L"", L"https://app.orvanta.example"},
        {L"版权信息：", L"Copyright © " QM_PRODUCT_NAME},
        {L"", L"All Rights Reserved. 保留所有权利。"},
        {L"", L"2021-2023"},
    };
    // Both columns receive a label at the same index and every label has the same fixed height, so
    // captions[i] and values[i] share a row; the empty captions keep continuation values aligned.
    for (const auto& [caption, value] : lines) {
        captions.push_back(addLine(captionColumn, caption));
        values.push_back(addLine(valueColumn, value));
    }
}

// Ignores the context and hides the single instance.
void AboutWindow::onCloseClicked(void*) { ::ShowWindow(getInstance()->GetHWND(), SW_HIDE); }
