// Renders a sample window (title bar, CJK labels, images, gradient button,
// edit, list with header and scroll bar, tiles) and saves it as
// sample_window.png in the screenshot folder for people to look at.
#include "UiTestSupport.h"

#include "support/ScreenshotDir.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

namespace {

// Builds a label with a font index and an ARGB text colour. A width of 0 leaves the width to the
// layout, and text too long for the label ends in an ellipsis.
CLabelUI* MakeLabel(const wchar_t* text, int font, DWORD color, int width = 0)
{
    auto* l = new CLabelUI();
    l->SetText(text);
    l->SetFont(font);
    l->SetTextColor(color);
    if (width) l->SetFixedWidth(width);
    l->SetAttribute(L"endellipsis", L"true");
    return l;
}

TEST(Screenshot, SampleWindowRendersToPng)
{
    uitest::TestWindow w;
    // 640 by 420 is the size the saved image is checked against below.
    HWND h = w.Open(640, 420, L"示例窗口");
    ASSERT_NE(h, nullptr);
    CContainerUI* root = w.Layout();
    root->SetBkColor(0xFFFFFFFF);
    root->SetBorderColor(0xFF535353);
    root->SetBorderSize(1);
    // The one-pixel inset keeps the children off the border, so pixel (0,200) shows the border
    // colour 0xFF535353 and pixel (5,200) the white background.
    root->SetInset(MakeRect(1, 1, 1, 1));

    auto* title = new CHorizontalLayoutUI();
    title->SetFixedHeight(52);
    title->SetBkColor(0xFF2B2B2B);
    title->SetInset(MakeRect(16, 0, 8, 0));
    auto* logo = new CControlUI();
    logo->SetFixedWidth(24);
    // The dest box puts the 24-px logo 14 to 38 px down, which centres it in the 52-px title bar:
    // (52 - 24) / 2 = 14.
    logo->SetBkImage(L"file='png/3/logo.png' dest='0,14,24,38'");
    title->Add(logo);
    // The rectangle of this label is scanned at the end for pixels that differ from the title
    // colour, to show that text was drawn.
    auto* caption = MakeLabel(L"  设置 · Settings", 1, 0xFFFFFFFF);
    title->Add(caption);
    auto* close = new CButtonUI();
    close->SetFixedWidth(40);
    close->SetNormalImage(L"file='png/3/close_2.png' dest='8,14,32,38'");
    title->Add(close);
    root->Add(title);

    auto* body = new CHorizontalLayoutUI();
    body->SetInset(MakeRect(16, 16, 16, 16));
    body->SetChildPadding(16);
    root->Add(body);

    auto* left = new CVerticalLayoutUI();
    left->SetFixedWidth(260);
    left->SetChildPadding(10);
    left->Add(MakeLabel(L"账号密码登录", 1, 0xFF1F1C1B));
    left->GetItemAt(0)->SetFixedHeight(30);
    auto* note = new CTextUI();
    note->SetText(L"文泉驿微米黑是默认字体。这段文字会自动换行，显示多行的说明。");
    note->SetFont(2);
    note->SetTextColor(0xFF868686);
    note->SetFixedHeight(60);
    left->Add(note);
    auto* edit = new CEditUI();
    edit->SetFixedHeight(36);
    edit->SetText(L"user@example");
    edit->SetFont(2);
    edit->SetTextColor(0xFF1F1C1B);
    edit->SetBkColor(0xFFF8F8F8);
    edit->SetBorderColor(0xFFE6E6E6);
    edit->SetBorderSize(1);
    left->Add(edit);
    auto* button = new CButtonUI();
    button->SetFixedHeight(40);
    button->SetText(L"登录");
    button->SetFont(4);
    button->SetTextColor(0xFFFFFFFF);
    button->SetBkColor(0xFFF7B878);
    button->SetBkColor2(0xFFD5995C);
    button->SetBorderRound(MakeSize(8, 8));
    left->Add(button);
    auto* tiles = new CTileLayoutUI();
    tiles->SetItemSize(MakeSize(56, 56));
    tiles->SetChildPadding(8);
    const wchar_t* icons[] = {L"png/folder_2.png", L"png/file_icon_37.png", L"png/success_2.png", L"png/error_2.png"};
    for (const wchar_t* icon : icons) {
        auto* tile = new CContainerUI();
        tile->SetBkColor(0xFFF5E6D7);
        tile->SetBorderRound(MakeSize(6, 6));
        auto* pic = new CControlUI();
        // Each icon is drawn from 12 to 44 inside its 56-px tile, which leaves 12 px on every
        // side.
        pic->SetBkImage((std::wstring(L"file='") + icon + L"' dest='12,12,44,44'").c_str());
        tile->Add(pic);
        tiles->Add(tile);
    }
    left->Add(tiles);
    body->Add(left);

    auto* list = new CListUI();
    list->SetBorderColor(0xFFB3B3B3);
    list->SetBorderSize(1);
    list->SetInset(MakeRect(1, 1, 1, 1));
    // Only the vertical bar is enabled. Nine 42-px rows come to 378 px plus padding, which is
    // taller than the room left under the title bar and insets, so the bar must show after layout.
    list->EnableScrollBar(true, false);
    list->SetChildPadding(1);
    auto* header = list->GetHeader();
    header->SetFixedHeight(32);
    header->SetBkColor(0xFFF0F0F2);
    header->Add(MakeLabel(L"  名称", 3, 0xFF1F1C1B, 170));
    auto* sep = new CControlUI();
    sep->SetFixedWidth(1);
    sep->SetBkColor(0xFFB1B1B1);
    header->Add(sep);
    header->Add(MakeLabel(L"  大小", 3, 0xFF1F1C1B));
    for (int i = 0; i < 9; ++i) {
        auto* row = new CHorizontalLayoutUI();
        row->SetFixedHeight(42);
        // Rows 1 and 3 get their own colours; row 1's colour is sampled from the saved image
        // later.
        row->SetBkColor(i == 1 ? 0xFFF7DFC6 : i == 3 ? 0xFFF5E6D7 : 0xFFFFFFFF);
        auto* icon = new CControlUI();
        icon->SetFixedWidth(40);
        icon->SetBkImage(L"file='png/file_icon_37.png' dest='8,7,36,35'");
        row->Add(icon);
        // Names run from 报告 1.docx to 报告 9.docx, and sizes are (i + 1) × 128, from 128.00KB to
        // 1152.00KB.
        row->Add(MakeLabel((L"报告 " + std::to_wstring(i + 1) + L".docx").c_str(), 2, 0xFF1F1C1B, 131));
        row->Add(MakeLabel((std::to_wstring((i + 1) * 128) + L".00KB").c_str(), 2, 0xFF868686));
        list->Add(row);
    }
    body->Add(list);

    w.ShowWindow(true, false);
    // Layout runs before the reads below, so the scroll bar's visibility and the GetPos rectangles
    // reflect the final sizes.
    w.GetPaintManager().UpdateLayout();
    ASSERT_TRUE(list->GetVerticalScrollBar()->IsVisible());

    std::string path = ScreenshotDir() + "/sample_window.png";
    ASSERT_TRUE(SaveWindowImage(h, path));
    QImage shot(QString::fromStdString(path));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), 640);
    EXPECT_EQ(shot.height(), 420);
    EXPECT_EQ(shot.pixel(0, 200), 0xFF535353u);   // window border
    EXPECT_EQ(shot.pixel(300, 20), 0xFF2B2B2Bu);  // title bar
    EXPECT_EQ(shot.pixel(5, 200), 0xFFFFFFFFu);   // body background
    // The selected row's colour shows inside the list.
    const RECT& row1 = list->GetItemAt(1)->GetPos();
    // x = left + 200 lies past the 40-px icon and the 131-px name label (171 px together), and 3
    // px down stays near the row's top edge, so this pixel shows the row's background.
    EXPECT_EQ(shot.pixel(int(row1.left + 200), int(row1.top + 3)), 0xFFF7DFC6u);
    // Text was drawn: the title label holds pixels other than its background.
    const RECT& cap = caption->GetPos();
    // The loops stop at the first pixel that differs from the title-bar colour.
    bool ink = false;
    for (long x = cap.left; x < cap.right && !ink; ++x)
        for (long y = cap.top; y < cap.bottom && !ink; ++y) ink = shot.pixel(int(x), int(y)) != 0xFF2B2B2Bu;
    EXPECT_TRUE(ink);
    DestroyWindow(h);
}

}  // namespace
