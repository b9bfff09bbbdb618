// Skin files into control trees, the shipped skin set, and image
// descriptions (including names that try to add keys of their own).
#include "UiTestSupport.h"

#include "support/ScreenshotDir.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include "platform/ui/UIPaintContext.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace {

TEST(Skin, BuildsTheTreeWithAttributesFontsAndWindowSettings)
{
    uitest::App();
    // The Default element gives every Label text colour #FF112233 and font 2, which the caption
    // gets without setting them. The float label keeps its pos instead of being placed by the
    // layout.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="640,480" caption="0,0,0,32" sizebox="4,4,4,4" mininfo="300,200">
  <Font id="2" name="WenQuanYi Micro Hei" size="15" bold="true"/>
  <Default name="Label" value="textcolor=&quot;#FF112233&quot; font=&quot;2&quot;"/>
  <VerticalLayout name="layout" bkcolor="#FFFFFFFF" inset="1,1,1,1">
    <HorizontalLayout name="title" height="32" childpadding="4">
      <Label name="caption" text="设置" width="120" align="center" endellipsis="true"/>
      <Control/>
      <Button name="close" width="32" normalimage="file='png/close_2.png' source='0,0,16,16'"/>
    </HorizontalLayout>
    <Container>
      <Edit name="field" maxchar="64" password="true" visible="false"/>
    </Container>
    <Label name="float" float="true" pos="10,20,60,40"/>
  </VerticalLayout>
</Window>)";
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.CreateFromText(xml, &pm);
    // The wide error text is copied element by element into a narrow string for gtest's output.
    ASSERT_NE(root, nullptr) << std::string(builder.GetLastError().begin(), builder.GetLastError().end());
    pm.AttachDialog(root);
    EXPECT_EQ(pm.FindControl(L"layout"), root);
    EXPECT_EQ(pm.GetInitSize().cx, 640);
    EXPECT_EQ(pm.GetCaptionRect().bottom, 32);
    EXPECT_EQ(pm.GetSizeBox().left, 4);
    EXPECT_EQ(pm.GetMinInfo().cy, 200);
    EXPECT_EQ(pm.GetFontInfo(2).iSize, 15);
    EXPECT_TRUE(pm.GetFontInfo(2).bBold);

    auto* caption = static_cast<CLabelUI*>(pm.FindControl(L"caption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->GetText(), L"设置");
    EXPECT_EQ(caption->GetFont(), 2);  // from the Default element
    EXPECT_EQ(caption->GetTextColor(), 0xFF112233u);
    EXPECT_TRUE(caption->GetTextStyle() & DT_CENTER);
    EXPECT_TRUE(caption->GetTextStyle() & DT_END_ELLIPSIS);
    EXPECT_EQ(caption->GetParent(), pm.FindControl(L"title"));

    // GetInterface returns the control as the named kind or null, and the ASSERT below checks for
    // null before the cast is used.
    auto* field = static_cast<CEditUI*>(pm.FindControl(L"field")->GetInterface(L"Edit"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetMaxChar(), 64u);
    EXPECT_TRUE(field->IsPasswordMode());
    EXPECT_FALSE(field->IsVisible());
    EXPECT_EQ(pm.FindControl(L"close")->GetInterface(L"Button") != nullptr, true);

    pm.SetInitSize(640, 480);
    pm.NeedUpdate();
    // NeedUpdate marks the layout stale, so UpdateLayout computes positions for 640 by 480.
    pm.UpdateLayout();
    // Inside the 1-px inset the title spans x 1 to 639 and is 32 px tall (y 1 to 33).
    EXPECT_EQ(pm.FindControl(L"title")->GetPos(), MakeRect(1, 1, 639, 33));
    // The 32-px close button sits at the right end: 639 - 32 = 607.
    EXPECT_EQ(pm.FindControl(L"close")->GetPos(), MakeRect(607, 1, 639, 33));
    // A float control keeps its pos rectangle as given.
    EXPECT_EQ(pm.FindControl(L"float")->GetPos(), MakeRect(10, 20, 60, 40));
}

TEST(Skin, BadSkinsReportWhyAndBuildNothing)
{
    uitest::App();
    // Each bad skin must build nothing and leave an error whose text begins with errorStart.
    struct Case {
        const char* xml;
        const wchar_t* errorStart;
    } cases[] = {
        {"<Window><VerticalLayout><Label></VerticalLayout></Window>", L"malformed skin"},
        {"<Window><VerticalLayout><Gadget/></VerticalLayout></Window>", L"unknown control element Gadget"},
        {"<Window><Label><Label/></Label></Window>", L"control Label inside a control that holds no children"},
        {"<Window><Label/><Label/></Window>", L"a skin holds one root control"},
        {"<Window><Font id=\"1\" size=\"12\"/></Window>", L"the skin holds no control"},
    };
    for (const Case& c : cases) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        EXPECT_EQ(builder.CreateFromText(c.xml, &pm), nullptr) << c.xml;
        // rfind starting at position 0 can only match at the start, so this checks for a prefix.
        EXPECT_EQ(builder.GetLastError().rfind(c.errorStart, 0), 0u)
            << c.xml << " -> " << std::string(builder.GetLastError().begin(), builder.GetLastError().end());
    }
    CDialogBuilder builder;
    CPaintManagerUI pm;
    // A skin file that cannot be found also gives null.
    EXPECT_EQ(builder.Create(L"no_such_skin.xml", &pm), nullptr);
}

TEST(Skin, EveryShippedSkinGivesTheFontsAndAVerticalRootLayout)
{
    uitest::App();
    // The nine scaled files come first in rising scale order; commonui_1.0.xml and commonui.xml
    // come last and are left out of the growth check.
    const wchar_t* files[] = {L"commonui_1.25.xml", L"commonui_1.5.xml", L"commonui_1.75.xml",
                              L"commonui_2.0.xml",  L"commonui_2.25.xml", L"commonui_2.5.xml",
                              L"commonui_2.75.xml", L"commonui_3.0.xml",  L"commonui_3.5.xml",
                              L"commonui_1.0.xml",  L"commonui.xml"};
    int lastBody = 0;
    for (const wchar_t* f : files) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.Create(f, &pm);
        ASSERT_NE(root, nullptr) << std::string(builder.GetLastError().begin(), builder.GetLastError().end());
        pm.AttachDialog(root);
        EXPECT_EQ(root->GetName(), L"layout");
        EXPECT_NE(root->GetInterface(L"VerticalLayout"), nullptr);
        EXPECT_EQ(pm.GetCaptionRect().top, 0);
        // Font ids 1 to 8, 10 and 11 must be present in every file; id 9 is not checked.
        for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11}) {
            EXPECT_EQ(pm.GetFontInfo(id).sFontName, L"WenQuanYi Micro Hei");
            EXPECT_GT(pm.GetFontInfo(id).iSize, 0);
        }
        // The nine DPI files grow with the scale.
        if (std::wstring(f).find(L"commonui_") == 0 && std::wstring(f) != L"commonui_1.0.xml") {
            EXPECT_GE(pm.GetFontInfo(2).iSize, lastBody);
            lastBody = pm.GetFontInfo(2).iSize;
        }
    }
}

TEST(ImageDescription, ParsesKeysAndKeepsQuotedNamesWhole)
{
    // An all-zero RECT in a case means the key is absent.
    struct Case {
        const wchar_t* text;
        bool ok;
        const wchar_t* file;
        RECT source;
        RECT dest;
        RECT corner;
    } cases[] = {
        {L"png/a.png", true, L"png/a.png", {}, {}, {}},
        {L"file='png/b.png' source='1,2,3,4' dest='5,6,7,8' corner='7,0,7,0'", true, L"png/b.png", {1, 2, 3, 4}, {5, 6, 7, 8}, {7, 0, 7, 0}},
        {L"file='/home/O\\'Neil/x.png' source='0,0,10,10'", true, L"/home/O'Neil/x.png", {0, 0, 10, 10}, {}, {}},
        {L"res=\"png/c.png\"", true, L"png/c.png", {}, {}, {}},
        {L"file='unterminated", false, L"", {}, {}, {}},
        {L"source='1,2,3,4'", false, L"", {}, {}, {}},
    };
    // A bare name is the file, and file or res names it. A backslash keeps a quote inside a quoted
    // name (O\'Neil becomes O'Neil). An unterminated quote, or a description without a file,
    // fails.
    for (const Case& c : cases) {
        TDrawInfo info;
        // Only the text's length is printed, to tell the cases apart in a failure.
        EXPECT_EQ(CRenderEngine::ParseImageString(c.text, info), c.ok) << std::wstring(c.text).size();
        if (!c.ok) continue;
        EXPECT_EQ(info.sFile, c.file);
        EXPECT_EQ(info.rcSource, c.source);
        EXPECT_EQ(info.rcDest, c.dest);
        EXPECT_EQ(info.rcCorner, c.corner);
    }
}

TEST(ImageDescription, MadeFromAnOutsideNameCannotGainKeys)
{
    // A device-supplied file name that tries to add a destination.
    std::wstring hostile = L"a' dest='0,0,1,1' corner='9,9,9,9";
    RECT src = MakeRect(0, 0, 40, 40);
    // The quote and the keys inside the name must stay part of the file name when the description
    // is parsed back.
    CDuiString desc = CRenderEngine::MakeImageString(L"/cache/" + hostile, &src);
    TDrawInfo info;
    ASSERT_TRUE(CRenderEngine::ParseImageString(desc.c_str(), info));
    EXPECT_EQ(info.sFile, L"/cache/" + hostile);
    // bDest stays false, so no dest key was taken from the name.
    EXPECT_FALSE(info.bDest);
    EXPECT_EQ(info.rcCorner, RECT());
    EXPECT_EQ(info.rcSource, src);
    // Backslashes survive too.
    desc = CRenderEngine::MakeImageString(L"/tmp/a\\b'c.png");
    ASSERT_TRUE(CRenderEngine::ParseImageString(desc.c_str(), info));
    EXPECT_EQ(info.sFile, L"/tmp/a\\b'c.png");
}

TEST(ImageDescription, DrawsSourceRectsAndNineSlices)
{
    uitest::App();
    std::string dir = qmtest::scratchDir("test_platform_ui_images");
    // 30x10 strip: red, green, blue thirds.
    QImage strip(30, 10, QImage::Format_ARGB32);
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 10; ++y) strip.setPixel(x, y, x < 10 ? 0xFFFF0000 : x < 20 ? 0xFF00FF00 : 0xFF0000FF);
    std::string stripPath = dir + "/strip.png";
    ASSERT_TRUE(strip.save(QString::fromStdString(stripPath)));
    // 9x9 frame: 3-px black corners and edges, white middle.
    QImage frame(9, 9, QImage::Format_ARGB32);
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y) frame.setPixel(x, y, (x >= 3 && x < 6 && y >= 3 && y < 6) ? 0xFFFFFFFF : 0xFF000000);
    std::string framePath = dir + "/frame.png";
    ASSERT_TRUE(frame.save(QString::fromStdString(framePath)));
    // Flushing the image cache makes the draws below load the files just written.
    CRenderEngine::FlushImageCache();

    EXPECT_EQ(CRenderEngine::GetImageFileSize(std::wstring(stripPath.begin(), stripPath.end()).c_str()).cx, 30);
    // A missing file reports a width of 0.
    EXPECT_EQ(CRenderEngine::GetImageFileSize(L"/no/such.png").cx, 0);

    QImage canvas(100, 100, QImage::Format_ARGB32);
    canvas.fill(0xFF808080);
    QPainter p(&canvas);
    // The device context wraps the QPainter, so drawing lands on canvas.
    HDC__ dc;
    dc.painter = &p;
    // Source x 10 to 20 is exactly the green third of the strip.
    RECT src = MakeRect(10, 0, 20, 10);
    CDuiString green = CRenderEngine::MakeImageString(std::wstring(stripPath.begin(), stripPath.end()), &src);
    // The first rectangle is the 40-px item. Only the green third is stretched into it, so (20,20)
    // is green and (45,45) keeps the grey fill.
    EXPECT_TRUE(CRenderEngine::DrawImageString(&dc, MakeRect(0, 0, 40, 40), MakeRect(0, 0, 100, 100), green.c_str()));
    // corner='3,3,3,3' keeps the 3-px black border unscaled in the 50-px item while the white
    // middle stretches. So y 97 to 99 is black at the bottom, and y 96 is already white.
    std::wstring nine = L"file='" + std::wstring(framePath.begin(), framePath.end()) + L"' corner='3,3,3,3'";
    EXPECT_TRUE(CRenderEngine::DrawImageString(&dc, MakeRect(50, 50, 100, 100), MakeRect(0, 0, 100, 100), nine.c_str()));
    // A file that does not exist makes the draw return false.
    EXPECT_FALSE(CRenderEngine::DrawImageString(&dc, MakeRect(0, 0, 10, 10), MakeRect(0, 0, 10, 10), L"png/none_such.png"));
    p.end();
    EXPECT_EQ(canvas.pixel(20, 20), 0xFF00FF00u);  // only the green third, stretched
    EXPECT_EQ(canvas.pixel(45, 45), 0xFF808080u);  // nothing outside the item
    EXPECT_EQ(canvas.pixel(51, 51), 0xFF000000u);  // corner kept at 3 px
    EXPECT_EQ(canvas.pixel(75, 75), 0xFFFFFFFFu);  // middle stretched
    EXPECT_EQ(canvas.pixel(75, 98), 0xFF000000u);  // bottom edge 3 px thick
    EXPECT_EQ(canvas.pixel(75, 96), 0xFFFFFFFFu);
}

// A picture drawn much smaller than it is, on a surface of two device
// pixels to a layout pixel (a Wayland output of scale 2): scaled to the
// device's pixels, its fine detail stays (scaled to the layout's pixels
// and then enlarged it would be a grey blur).
TEST(Skin, APictureDrawnSmallIsSharpOnASurfaceOfScaleTwo)
{
    uitest::App();
    TempDir dir;
    // Stripes two pixels wide, black and white, across a 64-px picture.
    QImage stripes(64, 64, QImage::Format_ARGB32);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) stripes.setPixel(x, y, (x / 2) % 2 ? 0xFFFFFFFF : 0xFF000000);
    const std::string path = (dir.path() / "stripes.png").string();
    ASSERT_TRUE(stripes.save(QString::fromStdString(path)));
    CRenderEngine::FlushImageCache();
    // With no source rectangle the whole 64-px picture is drawn.
    const CDuiString image = CRenderEngine::MakeImageString(std::wstring(path.begin(), path.end()), nullptr);
    for (const int ratio : {1, 2}) {
        SCOPED_TRACE(ratio);
        // A 16-px box of the layout: 16 or 32 device pixels.
        QImage canvas(16 * ratio, 16 * ratio, QImage::Format_ARGB32);
        // With ratio 2 the painter still works in 16 layout pixels, mapped onto 32 device pixels.
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(0xFF808080);
        QPainter p(&canvas);
        HDC__ dc;
        dc.painter = &p;
        // The 64-px picture goes into a 16-px box. At ratio 1 it shrinks by 4, so each 4-px
        // black-and-white period falls into one pixel and averages to grey. At ratio 2 it shrinks
        // by 2, to 32 device pixels, and each stripe stays one pixel wide.
        ASSERT_TRUE(CRenderEngine::DrawImageString(&dc, MakeRect(0, 0, 16, 16), MakeRect(0, 0, 16, 16), image.c_str()));
        p.end();
        int dark = 0, light = 0;
        for (int x = 0; x < canvas.width(); ++x) {
            // The middle row is sampled. Grey below 60 counts as dark, above 195 as light, and
            // mid-greys count as neither.
            const int grey = qGray(canvas.pixel(x, canvas.height() / 2));
            dark += grey < 60;
            light += grey > 195;
        }
        if (ratio == 2) {
            // A stripe a device pixel wide each: half dark, half light.
            EXPECT_GE(dark, canvas.width() * 4 / 10) << dark;
            EXPECT_GE(light, canvas.width() * 4 / 10) << light;
        } else {
            // Four layout pixels to a period: too fine to show at all.
            EXPECT_EQ(dark + light, 0);
        }
    }
}

TEST(Skin, OutOfRangeNumbersAreClamped)
{
    const long M = uiattr::kMaxNumber;
    // Values past the limit clamp to M or -M instead of wrapping.
    EXPECT_EQ(uiattr::ParseInt(L"9999999999"), M);
    EXPECT_EQ(uiattr::ParseInt(L"-99999999999999999999999"), -M);
    EXPECT_EQ(uiattr::ParseInt(L"640"), 640);
    // Each field clamps on its own, and the fields within range are kept.
    EXPECT_EQ(uiattr::ParseRect(L"-5,-5,99999999999999999999,3"), MakeRect(-5, -5, M, 3));
    EXPECT_EQ(uiattr::ParseSize(L"50,9999999999").cy, M);

    uitest::App();
    CPaintManagerUI pm;
    CDialogBuilder builder;
    // Huge item sizes, insets and control sizes also go through the builder's attribute parsing.
    CControlUI* root = builder.CreateFromText(
        "<Window><TileLayout name=\"tiles\" itemsize=\"50,9999999999\" inset=\"-99999999999,0,0,0\">"
        "<Label width=\"99999999999\" height=\"-99999999999\"/><Label/><Label/></TileLayout></Window>", &pm);
    ASSERT_NE(root, nullptr);
    pm.AttachDialog(root);
    pm.SetInitSize(640, 480);
    pm.NeedUpdate();
    pm.UpdateLayout();  // sums of clamped sizes stay in range (UBSan watches)
    // The item height read back is the clamped value M.
    EXPECT_EQ(static_cast<CTileLayoutUI*>(root)->GetItemSize().cy, M);

    TDrawInfo info;
    ASSERT_TRUE(CRenderEngine::ParseImageString(L"file='a.png' source='-5,-5,99999999999999,99999999999' "
                                                L"dest='99999999999,0,-99999999999,1' corner='9999999999,0,0,0'",
                                                info));
    EXPECT_EQ(info.rcSource, MakeRect(-5, -5, M, M));
    // Clamping does not reorder the fields: dest keeps left M and right -M.
    EXPECT_EQ(info.rcDest, MakeRect(M, 0, -M, 1));
}

TEST(Skin, NestingDeeperThanTheLimitIsRefused)
{
    uitest::App();
    // Builds `levels` nested VerticalLayout elements inside one Window element.
    auto nested = [](int levels) {
        std::string xml = "<Window>";
        for (int i = 0; i < levels; ++i) xml += "<VerticalLayout>";
        for (int i = 0; i < levels; ++i) xml += "</VerticalLayout>";
        return xml + "</Window>";
    };
    {
        // The window element counts as one level.
        CPaintManagerUI pm;
        CDialogBuilder builder;
        // kMaxDepth - 1 layouts plus the Window reach exactly kMaxDepth levels, the deepest that
        // still builds.
        CControlUI* root = builder.CreateFromText(nested(CDialogBuilder::kMaxDepth - 1), &pm);
        ASSERT_NE(root, nullptr) << std::string(builder.GetLastError().begin(), builder.GetLastError().end());
        pm.AttachDialog(root);
        pm.SetInitSize(100, 100);
        // Layout over the deepest tree that is allowed must complete.
        pm.UpdateLayout();
    }
    // kMaxDepth layouts plus the Window go one level past the limit; 10000 and 50000 must fail
    // with the same message.
    for (int levels : {CDialogBuilder::kMaxDepth, 10000, 50000}) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        EXPECT_EQ(builder.CreateFromText(nested(levels), &pm), nullptr) << levels;
        EXPECT_EQ(builder.GetLastError(), L"the skin nests controls deeper than " +
                                              std::to_wstring(CDialogBuilder::kMaxDepth) + L" levels");
    }
}

}  // namespace
