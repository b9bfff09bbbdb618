#pragma once
// What a picture of a window shows of its texts: every visible label with a
// text inside the picture has ink in its box (the text was drawn, not a blank
// box), and a one-line text that is not meant to be shortened fits its box
// with its font (nothing clipped); a text the user must read whole fits even
// where an ellipsis could shorten it. For the tests that take pictures.

#include "platform/ui/UIlib.h"
#include "support/InkBounds.h"
#include "quillmerecommon/TextConvert.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <string>
#include <vector>

namespace qmtest {

struct ShownText {
    CLabelUI* label = nullptr;
    std::wstring text;
    RECT box{};
};

// The visible labels with a text, in the window's control tree, whose box
// lies inside a picture of the given size.
inline std::vector<ShownText> shownTexts(CPaintManagerUI& pm, int width, int height)
{
    std::vector<ShownText> out;
    std::vector<CControlUI*> todo{pm.GetRoot()};
    while (!todo.empty()) {
        CControlUI* c = todo.back();
        todo.pop_back();
        if (!c || !c->IsVisible()) continue;
        if (auto* box = dynamic_cast<CContainerUI*>(c))
            for (int i = box->GetCount() - 1; i >= 0; --i) todo.push_back(box->GetItemAt(i));
        auto* label = dynamic_cast<CLabelUI*>(c);
        if (!label) continue;
        const std::wstring text = label->GetText().c_str();
        const RECT r = label->GetPos();
        if (text.empty() || r.right - r.left < 4 || r.bottom - r.top < 4) continue;
        if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height) continue;
        out.push_back(ShownText{label, text, r});
    }
    return out;
}

// Checks the texts of the window in its picture at `pngPath` (as
// SaveWindowImage wrote it); returns how many were checked, so that a caller
// can insist the picture held some.
inline int expectTextsShown(CPaintManagerUI& pm, const std::string& pngPath)
{
    const QImage shot(QString::fromStdString(pngPath));
    EXPECT_FALSE(shot.isNull()) << pngPath;
    if (shot.isNull()) return 0;
    int checked = 0;
    for (const ShownText& t : shownTexts(pm, shot.width(), shot.height())) {
        const std::string what = pngPath + ": \"" + WideToUtf8(t.text) + "\"";
        // The background is taken at the box's top-left corner, where a
        // centred or padded text does not reach.
        const QRgb ground = shot.pixel(t.box.left, t.box.top);
        const InkBounds ink = inkBounds(shot, t.box.left, t.box.top, t.box.right, t.box.bottom, ground, 20);
        EXPECT_FALSE(ink.empty()) << what << " is not drawn";
        const UINT style = t.label->GetTextStyle();
        if (!(style & (DT_END_ELLIPSIS | DT_WORDBREAK))) {
            const RECT pad = t.label->GetTextPadding();
            const SIZE need = CRenderEngine::GetTextSize(nullptr, &pm, t.text.c_str(), t.label->GetFont(), 0);
            EXPECT_LE(need.cx, t.box.right - t.box.left - pad.left - pad.right) << what << " is clipped";
        }
        ++checked;
    }
    return checked;
}

// A text the user must read whole where its label would shorten it with an
// ellipsis (a message told in place of a picture): it fits its box with its
// font.
inline void expectNotShortened(CPaintManagerUI& pm, CLabelUI* label)
{
    ASSERT_NE(label, nullptr);
    const std::wstring text = label->GetText().c_str();
    const RECT box = label->GetPos();
    const RECT pad = label->GetTextPadding();
    const SIZE need = CRenderEngine::GetTextSize(nullptr, &pm, text.c_str(), label->GetFont(), 0);
    EXPECT_LE(need.cx, box.right - box.left - pad.left - pad.right) << "\"" << WideToUtf8(text) << "\" is shortened";
}

}  // namespace qmtest
