// Fuzz targets of the two parsers fed from outside text: skins and image
// descriptions. Each run mutates seeds with a fixed random sequence; the
// sanitizers catch overflow and memory faults, the checks below the
// results. A short run is part of the suite; run longer by hand with
// QM_FUZZ_ITERATIONS=200000 (and QM_FUZZ_SEED to vary the sequence).
#include "UiTestSupport.h"

#include "platform/ui/UIPaintContext.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Returns the fallback when the variable is unset or empty; otherwise the value is read as
// base-10, and text strtol finds no digits in becomes 0.
long envNumber(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// Pieces that make parsers take their rarer roads.
const std::vector<std::string> kTokens = {
    "<VerticalLayout>", "</VerticalLayout>", "<HorizontalLayout inset=\"", "<TileLayout itemsize=\"", "<Label ",
    "<Font id=\"", "<Default name=\"Label\" value=\"", "\"", "'", "\\", "=", ",", " ", "-", "9999999999999999999",
    "-99999999999", "0", "file='", "source='", "dest='", "corner='", "frame='", "fade='", "/>", ">", "<", "&amp;",
    "<![CDATA[", "]]>", "<!--", "-->", "\xe4\xb8\xad", "\xff", std::string(1, '\0')};

// Applies one to six random edits to a copy of the seed; every choice comes from rng, so the same
// seed always replays the same inputs, and reordering the rng() calls below changes the inputs a
// given seed produces.
std::string mutate(std::string s, std::mt19937& rng)
{
    const int steps = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < steps; ++i) {
        // The position may equal the size so that inserts can append; the byte-level cases below
        // take it modulo the size to stay in bounds, e.g. size 10 and at 10 flips byte 0.
        const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 5) {
        case 0:  // flip a byte
            if (!s.empty()) s[at % s.size()] = static_cast<char>(rng());
            break;
        case 1:  // insert a token
            s.insert(at, kTokens[rng() % kTokens.size()]);
            break;
        case 2:  // delete a run
            // std::string::erase clamps a count past the end, so a run of up to 16 bytes near the
            // tail just cuts the rest.
            if (!s.empty()) s.erase(at % s.size(), 1 + rng() % 16);
            break;
        case 3: {  // repeat a slice (builds nesting)
            if (s.empty()) break;
            // substr clamps in the same way, and zero to seven copies are inserted at the same
            // spot, so a tag slice repeated there deepens nesting.
            const size_t from = rng() % s.size();
            const std::string slice = s.substr(from, 1 + rng() % 40);
            for (int n = static_cast<int>(rng() % 8); n > 0; --n) s.insert(at, slice);
            break;
        }
        default:  // replace a digit run by a huge number
            // Each mt19937 draw has at most 10 digits, so this inserts up to 20 digits, past the
            // range of a 64-bit integer.
            s.insert(at, std::to_string(rng()) + std::to_string(rng()));
            break;
        }
    }
    return s;
}

// True only when all four edges lie within plus or minus uiattr::kMaxNumber.
bool inRange(const RECT& r)
{
    const long m = uiattr::kMaxNumber;
    for (long v : {r.left, r.top, r.right, r.bottom})
        if (v < -m || v > m) return false;
    return true;
}

}  // namespace

// Each mutated skin must either build a root with no error or fail with a non-empty error; a built
// tree is then attached to its own paint manager and laid out at 320x240, so clamped or odd values
// also pass through layout.
TEST(ParseFuzz, SkinsBuildOrFailWithAReason)
{
    uitest::App();
    const std::vector<std::string> seeds = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Window size=\"640,480\" caption=\"0,0,0,32\" sizebox=\"4,4,4,4\">"
        "<Font id=\"1\" name=\"WenQuanYi Micro Hei\" size=\"14\" bold=\"true\"/>"
        "<Default name=\"Label\" value=\"textcolor=&quot;#FF1F1C1B&quot; font=&quot;1&quot;\"/>"
        "<VerticalLayout name=\"layout\" inset=\"1,1,1,1\" bkcolor=\"#FFFFFFFF\" childpadding=\"4\">"
        "<HorizontalLayout height=\"32\"><Label text=\"标题\" width=\"80\"/><Button name=\"close\" width=\"32\"/>"
        "</HorizontalLayout><TileLayout itemsize=\"50,60\" vscrollbar=\"true\"><Label/><Label/><Label/></TileLayout>"
        "<Edit name=\"field\" maxchar=\"64\" password=\"true\" visible=\"false\"/>"
        "<Control float=\"true\" pos=\"10,20,60,40\" bkimage=\"file='png/x.png' corner='2,2,2,2'\"/>"
        "</VerticalLayout></Window>",
        "<Window><List header=\"hidden\" itemheight=\"30\"><Option group=\"g\" selected=\"true\"/></List></Window>",
    };
    // Seed 1 by default keeps suite runs identical; seeds alternate by iteration (i % 2).
    std::mt19937 rng(static_cast<unsigned>(envNumber("QM_FUZZ_SEED", 1)));
    const long iterations = envNumber("QM_FUZZ_ITERATIONS", 400);
    for (long i = 0; i < iterations; ++i) {
        const std::string xml = mutate(seeds[i % seeds.size()], rng);
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.CreateFromText(xml, &pm);
        // The failing input is streamed into the message so a reported case can be replayed.
        if (!root) {
            EXPECT_FALSE(builder.GetLastError().empty()) << xml;
            continue;
        }
        EXPECT_TRUE(builder.GetLastError().empty()) << xml;
        pm.AttachDialog(root);
        pm.SetInitSize(320, 240);
        pm.NeedUpdate();
        pm.UpdateLayout();
    }
}

// Parsed descriptions must name a file and keep their source, destination and corner rectangles
// within the number limit; every description, parsed or not, is also drawn.
TEST(ParseFuzz, ImageDescriptionsParseIntoRangeAndDraw)
{
    uitest::App();
    const std::vector<std::string> seeds = {
        "file='png/a b.png' source='0,0,10,10' dest='1,1,9,9' corner='2,2,2,2' fade='128' frame='1'",
        "png/plain.png",
        "file='it\\'s\\\\here.png' res='x' source='-5,-5,20,20'",
    };
    QImage canvas(64, 64, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    // The device context wraps the QPainter on a 64x64 canvas, so DrawImageString paints through
    // Qt.
    HDC__ dc;
    dc.painter = &painter;
    std::mt19937 rng(static_cast<unsigned>(envNumber("QM_FUZZ_SEED", 1)));
    const long iterations = envNumber("QM_FUZZ_ITERATIONS", 4000);
    for (long i = 0; i < iterations; ++i) {
        const std::string text = mutate(seeds[i % seeds.size()], rng);
        // QString::fromUtf8 turns invalid bytes such as a lone 0xFF into replacement characters
        // before the parser sees them.
        const std::wstring wide = QString::fromUtf8(text.data(), static_cast<int>(text.size())).toStdWString();
        TDrawInfo info;
        if (CRenderEngine::ParseImageString(wide.c_str(), info)) {
            EXPECT_FALSE(info.sFile.empty()) << text;
            EXPECT_TRUE(inRange(info.rcSource) && inRange(info.rcDest) && inRange(info.rcCorner)) << text;
        }
        // Drawing a description that names no readable file draws nothing.
        CRenderEngine::DrawImageString(&dc, MakeRect(0, 0, 64, 64), MakeRect(0, 0, 64, 64), wide.c_str());
    }
    // Painting on the canvas ends before the test returns.
    painter.end();
}
