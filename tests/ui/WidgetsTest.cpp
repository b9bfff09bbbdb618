// Buttons, the animated spinner, images and profile icons, title-bar buttons
// and the check box.
#include "ToolkitHarness.h"

#include "platform/ui/UIRender.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonWindowButtons.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
// Converts a UTF-8 path to the wide string the toolkit takes, going through QString.
std::wstring W(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

// A description that fails to parse records a non-fatal failure naming the string, and the
// returned info is whatever the parser filled in.
TDrawInfo parse(const std::wstring& image)
{
    TDrawInfo info;
    EXPECT_TRUE(CRenderEngine::ParseImageString(image.c_str(), info)) << QString::fromStdWString(image).toStdString();
    return info;
}

// Both helpers read the laid-out rectangle, so they mean something only after a layout or paint.
long width(CControlUI* c) { return c->GetPos().right - c->GetPos().left; }
long height(CControlUI* c) { return c->GetPos().bottom - c->GetPos().top; }
}  // namespace

// The caption button is as wide as its text drawn in the window's own fonts,
// at every DPI index: the whole caption shows, no ellipsis.
TEST(E1Buttons, CaptionButtonHoldsItsWholeTextAtEachIndex)
{
    // Each DPI gets a fresh host, so fonts and measures come from that window.
    for (int dpi : {96, 192}) {
        E1Host<> host(600, 200, dpi);
        auto* row = new CHorizontalLayoutUI();
        host.add(row);
        // One short, one long and one mixed-script caption.
        for (const wchar_t* text : {L"上传", L"新建文件夹", L"Upload 上传"}) {
            auto* inWindow = new CommonButton();
            row->Add(inWindow);
            inWindow->setText(text, 2, "center");
            auto* before = new CommonButton();  // captioned before it joins the window, as the navigator does
            before->setText(text, 2, "center");
            row->Add(before);
            host.layout();
            // The needed width comes from the window's paint manager with the label's font. The
            // button captioned before joining must still be at least that wide, both as a whole
            // and in its label.
            const long drawn = CRenderEngine::GetTextSize(nullptr, &host.pm(), text, inWindow->label->GetFont(), 0).cx;
            for (CommonButton* b : {inWindow, before}) {
                EXPECT_GE(width(b), drawn) << "dpi " << dpi;
                EXPECT_GE(width(b->label), drawn) << "dpi " << dpi;
            }
        }
        // A last plain control is added after the buttons and laid out again before the next DPI.
        row->Add(new CControlUI());
        host.layout();
    }
}

TEST(E1Buttons, CaptionButtonSizesToItsTextAndStylesKeepTheirLooks)
{
    E1Host<> host(600, 200);
    auto* row = new CHorizontalLayoutUI();
    host.add(row);
    auto* caption = new CommonButton();
    row->Add(caption);
    caption->setText(L"上传", 2, "center");
    // setText gives the caption button a fixed width from its text, so a longer text must give a
    // wider button.
    int shortWidth = caption->GetFixedWidth();
    EXPECT_GT(shortWidth, 0);
    caption->setText(L"上传到设备的文件夹", 2, "center");
    EXPECT_GT(caption->GetFixedWidth(), shortWidth);
    EXPECT_EQ(caption->getText(), L"上传到设备的文件夹");

    auto* page = new CommonButton();
    // The style is set before the button is added and captioned.
    page->style = 1;
    page->SetFixedWidth(40);
    row->Add(page);
    page->setText(L"3", 5, "center");
    auto* player = new CommonButton();
    player->style = 5;
    player->SetFixedWidth(40);
    row->Add(player);
    auto* orange = new CommonButton();
    orange->style = 4;
    orange->SetFixedWidth(80);
    row->Add(orange);
    orange->setText(L"立即备份", 2, "center");
    row->Add(new CControlUI());
    host.layout();

    EXPECT_EQ(page->GetBkColor(), 0xFFF1F2F3u);
    EXPECT_EQ(page->label->GetTextColor(), 0xFF868686u);
    // After the click the mouse moves to empty space, so the check sees the selected look and not
    // a hover look.
    host.click(page);
    host.move(MakePoint(590, 150));
    // Clicked style-1 buttons stay dark until the owner unselects them.
    EXPECT_TRUE(page->selected);
    EXPECT_EQ(page->GetBkColor(), 0xFF858586u);
    EXPECT_EQ(page->label->GetTextColor(), 0xFFFFFFFFu);

    host.move(host.center(player));
    // Style 5 is black both while hovered and after the mouse leaves.
    EXPECT_EQ(player->GetBkColor(), 0xFF000000u);
    host.move(MakePoint(590, 150));
    EXPECT_EQ(player->GetBkColor(), 0xFF000000u);  // its normal look changes nothing

    EXPECT_EQ(orange->label->GetTextColor(), 0xFFD5995C);
    EXPECT_EQ(orange->GetBkColor(), 0xFFFFFFFFu);
}

TEST(E1Buttons, IconPairSwapsWhileDisabledAndClicksReachTheOwner)
{
    E1Host<> host(300, 100);
    auto* button = new CommonButton();
    host.add(button);
    button->setIcons(L"png/start_2.png", L"png/start_6.png", 20, 20);
    host.layout();
    EXPECT_EQ(width(button->icon), 20);
    EXPECT_TRUE(button->icon->IsVisible());
    EXPECT_FALSE(button->altIcon->IsVisible());
    // clicks is static and reset here; the handler reaches it only through the context pointer.
    static int clicks = 0;
    clicks = 0;
    button->onClick = [](void* ctx) { ++*static_cast<int*>(ctx); };
    button->onClickContext = &clicks;
    host.click(button);
    EXPECT_EQ(clicks, 1);
    // Once disabled, the icon pair swaps to the alternate icon, and a click no longer reaches
    // onClick, so the count stays 1.
    button->PaintDisabled();
    button->disabled = true;
    EXPECT_FALSE(button->icon->IsVisible());
    EXPECT_TRUE(button->altIcon->IsVisible());
    host.click(button);
    EXPECT_EQ(clicks, 1);

    auto* main = new CommonMainButton();
    auto* second = new CommonSecondButton();
    // The root is emptied before the main and second buttons are tried in a fresh row.
    host.root->RemoveAll();
    auto* row = new CHorizontalLayoutUI();
    row->Add(main);
    row->Add(second);
    host.add(row);
    // The pressed look of the main button keeps both of its normal gradient colours.
    DWORD normalTop = main->GetBkColor(), normalBottom = main->GetBkColor2();
    main->PaintPressed();
    EXPECT_EQ(main->GetBkColor(), normalTop);
    EXPECT_EQ(main->GetBkColor2(), normalBottom);
    static CommonMainButton* clicked = nullptr;
    // This onClick takes the button itself instead of a context, so the captureless lambda records
    // it in a static.
    main->onClick = [](CommonMainButton* b) { clicked = b; };
    host.click(main);
    EXPECT_EQ(clicked, main);
    second->PaintDisabled();
    EXPECT_EQ(second->label->GetTextColor(), 0xFFC9C9C9u);
    EXPECT_EQ(second->GetBkColor(), 0x7FEFEFEFu);
}

TEST(E1AniButton, SpinnerCyclesThroughAllFramesAndIgnoresTheMouse)
{
    // Makes sure the application exists, since this spinner lives in no host window.
    qmtest::app();
    // The spinner is owned here because it never joins a window.
    std::unique_ptr<CAniButtonUI> spinner(createLoadingAnimation(L"gif/gif_4.png"));
    ASSERT_EQ(spinner->frames.size(), 22u);
    EXPECT_TRUE(spinner->loop);
    EXPECT_EQ(spinner->interval, 100);
    TDrawInfo first = parse(spinner->frames[0]);
    EXPECT_EQ(std::wstring(first.sFile), L"gif/gif_4.png");
    // Frames are 96-pixel steps along the strip, each 95 wide by its inclusive right edge: frame
    // 21 spans 2016 to 2111.
    EXPECT_EQ(first.rcSource, MakeRect(0, 0, 95, 97));
    EXPECT_EQ(parse(spinner->frames[1]).rcSource, MakeRect(96, 0, 191, 97));
    EXPECT_EQ(parse(spinner->frames[21]).rcSource, MakeRect(21 * 96, 0, 21 * 96 + 95, 97));

    std::vector<std::wstring> shown;
    TEventUI tick;
    tick.Type = UIEVENT_TIMER;
    tick.wParam = CAniButtonUI::kTimerId;
    shown.push_back(spinner->GetNormalImage());
    // 23 ticks after the first frame give 24 entries. Ticks 1 to 21 walk the frames, tick 22 wraps
    // to frame 0 and tick 23 shows frame 1.
    for (int i = 0; i < 23; ++i) {
        spinner->DoEvent(tick);
        shown.push_back(spinner->GetNormalImage());
    }
    for (int i = 0; i < 22; ++i) EXPECT_EQ(shown[i], spinner->frames[i]) << i;
    EXPECT_EQ(shown[22], spinner->frames[0]);
    EXPECT_EQ(shown[23], spinner->frames[1]);
    TEventUI enter;
    enter.Type = UIEVENT_MOUSEENTER;
    // A looping spinner ignores mouse entry: the frame stays where the timer left it.
    spinner->DoEvent(enter);
    EXPECT_EQ(std::wstring(spinner->GetNormalImage()), shown[23]);
}

// A looping spinner ticks only while it is shown: hidden ones (one on every
// tree row) cost no timer.
TEST(E1AniButton, LoopingSpinnerTicksOnlyWhileShown)
{
    E1Host<> host(300, 200);
    auto* row = new CHorizontalLayoutUI();
    host.add(row);
    CAniButtonUI* shown = createLoadingAnimation(L"gif/gif_4.png");
    CAniButtonUI* hidden = createLoadingAnimation(L"gif/gif_4.png");
    hidden->SetVisible(false);  // as a tree row's spinner before the row joins the window
    row->Add(shown);
    row->Add(hidden);
    // The paint manager holds a timer only for the spinner that joined while visible.
    EXPECT_TRUE(host.pm().HasTimer(shown, CAniButtonUI::kTimerId));
    EXPECT_FALSE(host.pm().HasTimer(hidden, CAniButtonUI::kTimerId));
    hidden->SetVisible(true);
    EXPECT_TRUE(host.pm().HasTimer(hidden, CAniButtonUI::kTimerId));
    const std::wstring before = hidden->GetNormalImage();
    // waitFor polls until the frame changes, which shows the timer actually fires once the spinner
    // is shown.
    EXPECT_TRUE(qmtest::waitFor([&] { return std::wstring(hidden->GetNormalImage()) != before; }));
    hidden->SetVisible(false);
    EXPECT_FALSE(host.pm().HasTimer(hidden, CAniButtonUI::kTimerId));
    // Hiding one spinner leaves the other's timer running.
    EXPECT_TRUE(host.pm().HasTimer(shown, CAniButtonUI::kTimerId));
}

// A spinner that is not drawn (a part around it is hidden, or its window
// is) stops its timer at the next tick and keeps its frame; the next time
// it is drawn the timer runs again. Idle windows wake nobody.
TEST(E1AniButton, ASpinnerNotDrawnStopsItsTimerUntilItIsDrawnAgain)
{
    E1Host<> host(300, 200);
    auto* part = new CHorizontalLayoutUI();
    host.add(part);
    CAniButtonUI* spinner = createLoadingAnimation(L"gif/gif_4.png");
    part->Add(spinner);
    host.layout();
    ASSERT_TRUE(spinner->IsTicking());
    TEventUI tick;
    tick.Type = UIEVENT_TIMER;
    tick.wParam = CAniButtonUI::kTimerId;
    for (bool wholeWindow : {false, true}) {
        SCOPED_TRACE(wholeWindow ? "the window hidden" : "a part around it hidden");
        host.paint();  // drawn once: the next tick advances
        if (wholeWindow) ShowWindow(host.hwnd(), SW_HIDE);
        else part->SetVisible(false);
        // The first tick after hiding still advances, because the spinner was drawn since the last
        // tick; the frame is read after it.
        spinner->DoEvent(tick);
        const std::wstring frame = spinner->GetNormalImage();
        // Not drawn since: no timer, and the frame stays.
        spinner->DoEvent(tick);
        EXPECT_FALSE(spinner->IsTicking());
        EXPECT_EQ(std::wstring(spinner->GetNormalImage()), frame);
        if (wholeWindow) ShowWindow(host.hwnd(), SW_SHOW);
        else part->SetVisible(true);
        // The timer restarts only when the spinner is drawn again, which needs a paint, so this
        // waits.
        EXPECT_TRUE(qmtest::waitFor([&] { return spinner->IsTicking(); }));
    }
}

TEST(E1AniButton, ParsingStopsAtBadSeparatorsAndOutOfOrderEventsStayInRange)
{
    qmtest::app();
    CAniButtonUI twoBlanks;
    // Two blanks between pairs stop the parse before width and height are read, so no frames are
    // made.
    twoBlanks.SetAttribute(L"animimage", L"file='a.png'  width='10' height='10' frame='3'");
    EXPECT_TRUE(twoBlanks.frames.empty());  // stopped after the first pair: no size
    CAniButtonUI noFrames;
    // A count of zero also leaves no frames.
    noFrames.SetAttribute(L"animimage", L"file='a.png' width='10' height='10' frame='0'");
    EXPECT_TRUE(noFrames.frames.empty());
    TEventUI e;
    // Enter, leave and timer events on a spinner with no frames must not index into the empty
    // list.
    for (int type : {UIEVENT_MOUSEENTER, UIEVENT_MOUSELEAVE, UIEVENT_TIMER}) {
        e.Type = type;
        e.wParam = CAniButtonUI::kTimerId;
        noFrames.DoEvent(e);  // nothing to show, nothing indexed
    }
    CAniButtonUI hover;
    hover.SetAttribute(L"animimage", L"file='h.png' width='10' height='10' frame='3' interval='20'");
    ASSERT_EQ(hover.frames.size(), 3u);
    // A description with no loop setting gives a spinner that does not loop.
    EXPECT_FALSE(hover.loop);
    // Leave before any enter, then many enters: the frame stays in range.
    e.Type = UIEVENT_MOUSELEAVE;
    hover.DoEvent(e);
    e.Type = UIEVENT_MOUSEENTER;
    // A leave comes before any enter, then six enters on three frames; the frame must stay within
    // range.
    for (int i = 0; i < 6; ++i) hover.DoEvent(e);
    EXPECT_GE(hover.currentFrame, 0);
    EXPECT_LE(hover.currentFrame, 3);
    // The repeated enters leave the last frame, index 2, on screen.
    EXPECT_EQ(std::wstring(hover.GetNormalImage()), hover.frames[2]);
}

TEST(E1AniButton, ALoopingSpinnerAnimatesOnItsOwnTimer)
{
    E1Host<> host(200, 200);
    CAniButtonUI* spinner = createLoadingAnimation(L"gif/gif_4.png");
    host.add(spinner);
    int start = spinner->currentFrame;
    // Waits up to 5000 ms for the spinner's own timer to change the frame.
    EXPECT_TRUE(qmtest::waitFor([&] { return spinner->currentFrame != start; }, 5000));
}

TEST(E1Images, PathsWithQuotesCannotBreakAnImageDescription)
{
    E1Host<> host(300, 300);
    // The file name holds a quote and text shaped like a dest setting; e1MakePng writes a 40x20
    // PNG under that name and returns its path.
    std::string tricky = e1MakePng("o'neil dest='0,0,1,1'.png", 40, 20);
    CAniButtonUI* ani = createLoadingAnimation(W(tricky));
    ASSERT_EQ(ani->frames.size(), 22u);
    TDrawInfo a = parse(ani->frames[3]);
    EXPECT_EQ(std::wstring(a.sFile), W(tricky));
    // The parsed file is the whole path and no dest is set, so nothing in the name was read as a
    // setting.
    EXPECT_FALSE(a.bDest);
    delete ani;

    auto* image = new CommonImage();
    image->SetFixedWidth(50);
    image->SetFixedHeight(50);
    host.add(image);
    image->setImage(W(tricky));
    // The natural size is read from the file itself.
    EXPECT_EQ(image->naturalWidth, 40);
    TDrawInfo b = parse(image->picture()->GetBkImage());
    EXPECT_EQ(std::wstring(b.sFile), W(tricky));
    EXPECT_FALSE(b.bDest);

    auto* icon = new CommonProfileIcon();
    host.add(icon);
    icon->setImage(W(tricky), 20);
    TDrawInfo c = parse(icon->picture()->GetBkImage());
    // Only the end of the path is compared, since the icon's stored file may carry a prefix.
    EXPECT_TRUE(QString::fromStdWString(c.sFile).endsWith(QString::fromStdString(tricky)));
    // A 20-square is cropped from the middle of the 40x20 picture: (40 - 20) / 2 = 10, so 10..30.
    EXPECT_EQ(c.rcSource, MakeRect(10, 0, 30, 20));
    EXPECT_FALSE(c.bDest);
}

TEST(E1Images, ImagesAreFittedAndCentredInTheirBox)
{
    E1Host<> host(300, 300);
    struct Case {
        int w, h;
        long pw, ph;
    };
    // Pictures keep their aspect in a 50x50 box: 200x100 becomes 50x25, 100x200 becomes 25x50 and
    // 80x80 is enlarged to 50x50.
    const Case cases[] = {{200, 100, 50, 25}, {100, 200, 25, 50}, {80, 80, 50, 50}};
    for (const Case& c : cases) {
        host.root->RemoveAll();
        auto* image = new CommonImage();
        image->SetFixedWidth(50);
        image->SetFixedHeight(50);
        host.add(image);
        std::string file = e1MakePng("fit_" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png", c.w, c.h);
        image->setImage(W(file));
        host.layout();
        EXPECT_EQ(image->naturalWidth, c.w);
        EXPECT_EQ(image->naturalHeight, c.h);
        CControlUI* pic = image->picture();
        EXPECT_EQ(width(pic), c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(height(pic), c.ph) << c.w << "x" << c.h;
        const RECT& box = image->GetPos();
        const RECT& p = pic->GetPos();
        // Centring allows 1 pixel of difference, as an odd leftover cannot split evenly.
        EXPECT_LE(std::abs((p.left - box.left) - (box.right - p.right)), 1);
        EXPECT_LE(std::abs((p.top - box.top) - (box.bottom - p.bottom)), 1);
    }
    host.root->RemoveAll();
    auto* missing = new CommonImage();
    missing->SetFixedWidth(50);
    missing->SetFixedHeight(50);
    host.add(missing);
    // A file that cannot be read gives zero natural sizes and a zero-width picture.
    missing->setImage(L"/nonexistent/none.png");
    EXPECT_EQ(missing->naturalWidth, 0);
    EXPECT_EQ(missing->naturalHeight, 0);
    EXPECT_EQ(missing->picture()->GetFixedWidth(), 0);
}

// A tree row's icon: a fixed cell larger than the picture. The picture is
// drawn in the middle of the cell, a mask over the whole cell, and both stay
// so when the mask joins after a layout.
TEST(E1Images, ProfileIconCentresItsPictureInItsCell)
{
    E1Host<> host(300, 300);
    auto* icon = new CommonProfileIcon();
    icon->SetFixedWidth(60);
    icon->SetFixedHeight(50);
    host.add(icon);
    // A 40-square picture in a 60x50 cell sits at (60 - 40) / 2 = 10 from the left and (50 - 40) /
    // 2 = 5 from the top.
    icon->setImage(W(e1MakePng("centre_red.png", 300, 200, QColor(255, 0, 0))), 40);
    host.layout();
    const RECT cell = icon->GetPos();
    const RECT pic = icon->picture()->GetPos();
    EXPECT_EQ(pic.left - cell.left, 10);
    EXPECT_EQ(pic.top - cell.top, 5);
    EXPECT_EQ(width(icon->picture()), 40);
    EXPECT_EQ(height(icon->picture()), 40);

    // The mask becomes the second child and takes the whole cell, while the picture keeps its
    // offsets.
    icon->setImageWithMask(L"png/tree_mask_10.png");
    host.layout();
    ASSERT_EQ(icon->GetCount(), 2);
    EXPECT_EQ(icon->GetItemAt(1)->GetPos(), cell);
    EXPECT_EQ(icon->picture()->GetPos().left - cell.left, 10);
    EXPECT_EQ(icon->picture()->GetPos().top - cell.top, 5);

    // What is drawn: the picture's red inside its square, nothing of it in
    // the cell's margins.
    icon->setImage(W(e1MakePng("centre_red.png", 300, 200, QColor(255, 0, 0))), 40);
    const QImage shot = host.paint();
    // The cell's centre, 30 by 25, lies inside the 40-square at 10..50 by 5..45.
    const QColor inside = shot.pixelColor(cell.left + 30, cell.top + 25);
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 60);
    // The margin points are x 4 and 55 and y 2 and 47, all outside the square. A red minus green
    // below 60 there means no picture colour was drawn.
    for (QPoint margin : {QPoint(cell.left + 4, cell.top + 25), QPoint(cell.left + 55, cell.top + 25),
                          QPoint(cell.left + 30, cell.top + 2), QPoint(cell.left + 30, cell.top + 47)})
        EXPECT_LT(shot.pixelColor(margin).red() - shot.pixelColor(margin).green(), 60)
            << margin.x() << "," << margin.y();
}

TEST(E1Images, ProfileIconCropsFallsBackAndKeepsItsVeil)
{
    E1Host<> host(300, 300);
    auto* icon = new CommonProfileIcon();
    host.add(icon);
    icon->setImage(W(e1MakePng("wide.png", 300, 200)), 40);
    host.layout();
    // A 300x200 picture is cropped to its middle 200-square: (300 - 200) / 2 = 50, so 50..250. A
    // 100x300 picture gives 100..200 vertically.
    EXPECT_EQ(parse(icon->picture()->GetBkImage()).rcSource, MakeRect(50, 0, 250, 200));
    EXPECT_EQ(width(icon->picture()), 40);
    EXPECT_EQ(height(icon->picture()), 40);
    icon->setImage(W(e1MakePng("tall.png", 100, 300)), 40);
    EXPECT_EQ(parse(icon->picture()->GetBkImage()).rcSource, MakeRect(0, 100, 100, 200));

    // Unreadable device pictures fall back to the picture of the kind.
    const std::string dir = qmtest::scratchDir("e1_images");
    // These files do not exist. A name beginning with vkp falls back to png/vkp.png, shown whole
    // at 800x800, and names beginning with vkh or anything else fall back to png/vkh.png.
    icon->setImage(W(dir + "/vkp123456.png"), 40);
    TDrawInfo pc = parse(icon->picture()->GetBkImage());
    EXPECT_TRUE(QString::fromStdWString(pc.sFile).endsWith("png/vkp.png"));
    EXPECT_EQ(pc.rcSource, MakeRect(0, 0, 800, 800));
    icon->setImage(W(dir + "/vkh999.png"), 40);
    EXPECT_TRUE(QString::fromStdWString(parse(icon->picture()->GetBkImage()).sFile).endsWith("png/vkh.png"));
    icon->setImage(W(dir + "/other.png"), 40);
    EXPECT_TRUE(QString::fromStdWString(parse(icon->picture()->GetBkImage()).sFile).endsWith("png/vkh.png"));

    // Inactive stays veiled over a new picture and over a mask.
    icon->setActive(false);
    ASSERT_NE(icon->veil, nullptr);
    EXPECT_FALSE(icon->veil->GetBkImage().empty());
    icon->setImage(W(e1MakePng("wide.png", 300, 200)), 40);
    ASSERT_NE(icon->veil, nullptr);
    EXPECT_FALSE(icon->veil->GetBkImage().empty());
    EXPECT_EQ(icon->GetItemAt(icon->GetCount() - 1), icon->veil);
    icon->setImageWithMask(L"png/background_color_10.png");
    EXPECT_EQ(icon->GetItemAt(icon->GetCount() - 1), icon->veil);
    EXPECT_FALSE(icon->veil->GetBkImage().empty());
    // Going active again clears the veil's image.
    icon->setActive(true);
    EXPECT_TRUE(icon->veil->GetBkImage().empty());
}

TEST(E1TitleButtons, CloseLooksAndMaximiseToggles)
{
    E1Host<> host(300, 100);
    auto* row = new CHorizontalLayoutUI();
    host.add(row);
    // Each title button sits in a 40x40 centred column.
    auto* close = addCenteredInColumn<CommonCloseWindowButton>(row, 40, 40);
    auto* max = addCenteredInColumn<CommonMaxWindowButton>(row, 40, 40);
    auto* min = addCenteredInColumn<CommonMinWindowButton>(row, 40, 40);
    row->Add(new CControlUI());
    host.layout();
    EXPECT_EQ(width(close->glyph), 20);  // index 1

    // Hover and press each swap the glyph image and the background colours.
    host.move(host.center(close));
    EXPECT_EQ(parse(close->glyph->GetBkImage()).sFile, CDuiString(L"png/3/close_3.png"));
    EXPECT_EQ(close->GetBkColor(), 0xFFFF9191u);
    EXPECT_EQ(close->GetBkColor2(), 0xFFF66767u);
    host.send(WM_LBUTTONDOWN, host.center(close), MK_LBUTTON);
    EXPECT_EQ(parse(close->glyph->GetBkImage()).sFile, CDuiString(L"png/3/close_2.png"));
    EXPECT_EQ(close->GetBkColor(), 0xFFF58484u);
    host.release(host.center(close));

    static std::vector<bool> toggles;
    toggles.clear();
    // onToggle gets the new maximised state: true on the first click, false on the second. The
    // glyph shows the narrow image while maximised.
    max->onToggle = [](bool m, void*) { toggles.push_back(m); };
    host.click(max);
    EXPECT_EQ(parse(max->glyph->GetBkImage()).sFile, CDuiString(L"png/3/narrow_3.png"));
    host.click(max);
    EXPECT_EQ(toggles, (std::vector<bool>{true, false}));
    EXPECT_EQ(parse(max->glyph->GetBkImage()).sFile, CDuiString(L"png/3/maximize_3.png"));

    static int minimised = 0;
    min->onClick = [](void*) { ++minimised; };
    host.click(min);
    EXPECT_EQ(minimised, 1);
    // The constructor argument picks a different minimise glyph.
    CommonMinWindowButton dark(1);
    EXPECT_EQ(dark.image, L"png/3/minimize_2.png");
    // Glyph sizes for DPI indexes 1 to 9.
    const int glyph[9] = {20, 20, 30, 30, 30, 35, 35, 40, 45};
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(windowButtonGlyphSize(i), glyph[i - 1]);
}

TEST(E1CheckBox, TogglesAloneOrAsksItsOwner)
{
    E1Host<> host(200, 100);
    auto* row = new CHorizontalLayoutUI();
    host.add(row);
    auto* box = addCenteredInColumn<CommonCheckBox>(row, 20, 20);
    row->Add(new CControlUI());
    std::string on = e1MakePng("check_on.png", 40, 40, Qt::green);
    std::string off = e1MakePng("check_off.png", 40, 40, Qt::gray);
    box->setImages(W(on), W(off));
    // Painted once so the box is laid out before the faces are checked.
    host.paint();
    // Nothing shown until the owner sets a state (or the first click).
    EXPECT_FALSE(box->checkedFace->IsVisible());
    EXPECT_FALSE(box->uncheckedFace->IsVisible());
    // With no onToggle, a click flips the state and the faces itself.
    host.click(box);
    EXPECT_TRUE(box->checked);
    EXPECT_TRUE(box->checkedFace->IsVisible());
    EXPECT_FALSE(box->uncheckedFace->IsVisible());
    host.click(box);
    EXPECT_FALSE(box->checked);
    EXPECT_TRUE(box->uncheckedFace->IsVisible());

    static std::vector<bool> asked;
    asked.clear();
    // Once onToggle is set, a click only reports the requested state (true, from unchecked). The
    // state and faces stay as they were until the owner changes them.
    box->onToggle = [](void*, bool requested) { asked.push_back(requested); };
    host.click(box);
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_FALSE(box->checked);
    EXPECT_TRUE(box->uncheckedFace->IsVisible());

    // A resize refits both faces.
    cellOf(box)->SetFixedWidth(30);
    box->SetFixedHeight(30);
    host.paint();
    EXPECT_EQ(box->checkedFace->GetFixedWidth(), 30);
    EXPECT_EQ(box->uncheckedFace->GetFixedHeight(), 30);
    EXPECT_EQ(box->checkedFace->picture()->GetFixedHeight(), 30);
    EXPECT_EQ(cellOf(box->checkedFace->picture())->GetFixedWidth(), 30);
}

// Spinners made from one description share its frames (a tree has one on
// every row), yet each keeps its own frame and timer, and a setting the
// description leaves out keeps the control's own value.
TEST(E1AniButton, SpinnersOfOneDescriptionShareFramesButRunEachOnItsOwn)
{
    qmtest::app();
    std::unique_ptr<CAniButtonUI> a(createLoadingAnimation(L"gif/gif_4.png"));
    std::unique_ptr<CAniButtonUI> b(createLoadingAnimation(L"gif/gif_4.png"));
    ASSERT_EQ(b->frames.size(), 22u);
    // The same address for a frame shows both spinners use one shared list.
    EXPECT_EQ(&a->frames[5], &b->frames[5]);
    TEventUI tick;
    tick.Type = UIEVENT_TIMER;
    tick.wParam = CAniButtonUI::kTimerId;
    // Three ticks on a reach frame 3 while b stays on frame 0, so the frame index is per spinner.
    for (int i = 0; i < 3; ++i) a->DoEvent(tick);
    EXPECT_EQ(std::wstring(a->GetNormalImage()), a->frames[3]);
    EXPECT_EQ(std::wstring(b->GetNormalImage()), b->frames[0]);
    b->DoEvent(tick);
    EXPECT_EQ(std::wstring(b->GetNormalImage()), b->frames[1]);

    for (int pass = 0; pass < 2; ++pass) {  // the second parse comes from the shared one
        CAniButtonUI own;
        own.loop = true;
        own.interval = 33;
        // A description without loop or interval leaves the values set on the control. The other
        // spinner's explicit values are taken as given, on both passes.
        own.SetAttribute(L"animimage", L"file='shared.png' width='10' height='10' frame='2'");
        EXPECT_TRUE(own.loop) << pass;
        EXPECT_EQ(own.interval, 33) << pass;
        ASSERT_EQ(own.frames.size(), 2u) << pass;
        CAniButtonUI other;
        other.SetAttribute(L"animimage", L"file='shared.png' width='10' height='10' frame='2' loop='true' interval='7'");
        EXPECT_TRUE(other.loop);
        EXPECT_EQ(other.interval, 7);
    }
}

// The skin's pictures are found and measured once; a name the skin does not
// hold is looked for again (it may be added), and a picture outside the
// skin is measured again when it changes.
TEST(E1Images, SkinPicturesAreMeasuredOnceOtherPicturesWhenTheyChange)
{
    qmtest::app();
    // The resource path is global and is put back at the end of the test.
    const std::wstring saved = CPaintManagerUI::GetResourcePath();
    const std::string skin = qmtest::scratchDir("e1_skin_memo") + "/";
    QDir(QString::fromStdString(skin)).removeRecursively();
    QDir().mkpath(QString::fromStdString(skin));
    CPaintManagerUI::SetResourcePath(W(skin));
    // Writes a solid red PNG; the ASSERT inside the lambda leaves only the lambda.
    auto png = [](const std::string& path, int w, int h) {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(QString::fromStdString(path)));
    };
    png(skin + "pic.png", 40, 20);
    EXPECT_EQ(probeImagePath(L"pic.png"), W(skin + "pic.png"));
    // Repeated measures of a skin picture give the same 40x20.
    for (int i = 0; i < 3; ++i) {
        const SIZE s = measureImage(L"pic.png");
        EXPECT_EQ(s.cx, 40);
        EXPECT_EQ(s.cy, 20);
    }
    // A name missing from the skin measures 0, yet once the file appears it is found and measured.
    EXPECT_EQ(measureImage(L"late.png").cx, 0);
    png(skin + "late.png", 10, 30);
    EXPECT_EQ(measureImage(L"late.png").cy, 30);
    EXPECT_EQ(probeImagePath(L"late.png"), W(skin + "late.png"));

    // A picture outside the skin is rewritten with a new size, and measuring it again gives the
    // new width of 24.
    const std::string outside = qmtest::scratchDir("e1_skin_memo_out") + "/thumb.png";
    png(outside, 16, 16);
    EXPECT_EQ(measureImage(W(outside)).cx, 16);
    QFile::remove(QString::fromStdString(outside));
    png(outside, 24, 12);
    EXPECT_EQ(measureImage(W(outside)).cx, 24);
    CPaintManagerUI::SetResourcePath(saved);
}

// A box given its pictures before it is placed (a tree row's expander) shows
// them once it is, fitted to its size, and a resize fits them again.
TEST(E1CheckBox, FacesSetBeforeTheBoxIsPlacedShowOnceItIs)
{
    E1Host<> host(200, 100);
    std::string on = e1MakePng("early_on.png", 40, 40, Qt::green);
    std::string off = e1MakePng("early_off.png", 40, 40, Qt::gray);
    auto* box = new CommonCheckBox();
    // The faces and the state are set while the box has no parent or position yet.
    box->setImages(W(on), W(off));
    box->setChecked(false);
    auto* row = new CHorizontalLayoutUI();
    host.add(row);
    // The box goes into a 20x20 centred column cell.
    CContainerUI* cell = addCenteredInColumn<CContainerUI>(row, 20, 20);
    cell->Add(box);
    row->Add(new CControlUI());
    host.paint();
    ASSERT_NE(box->uncheckedFace->picture(), nullptr);
    EXPECT_EQ(std::wstring(parse(box->uncheckedFace->picture()->GetBkImage()).sFile), W(off));
    EXPECT_EQ(width(box->uncheckedFace->picture()), 20);
    EXPECT_EQ(height(box->uncheckedFace->picture()), 20);
    box->setChecked(true);
    host.paint();
    EXPECT_EQ(std::wstring(parse(box->checkedFace->picture()->GetBkImage()).sFile), W(on));
    EXPECT_EQ(width(box->checkedFace->picture()), 20);
    // A third paint gives the picture; the box's centre shows the green of the checked face.
    const QImage shot = host.paint();
    EXPECT_EQ(QColor(shot.pixel((box->GetPos().left + box->GetPos().right) / 2,
                                (box->GetPos().top + box->GetPos().bottom) / 2)),
              QColor(Qt::green));

    cell->SetFixedWidth(30);
    cell->SetFixedHeight(30);
    // The control whose pointer the cell keeps in its tag is widened to 30 along with the cell.
    reinterpret_cast<CControlUI*>(cell->GetTag())->SetFixedWidth(30);
    host.paint();
    host.paint();
    EXPECT_EQ(width(box->checkedFace->picture()), 30);
    EXPECT_EQ(height(box->checkedFace->picture()), 30);
}
