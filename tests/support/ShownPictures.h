#pragma once
// What a picture of a window shows of its skin pictures (glyphs, icons,
// file-type pictures): every visible control whose background is a picture
// of the skin folder has that picture drawn in its box, reaching across
// 65 % of the box or more in its longer direction (a glyph lost in the
// margin of its design does not follow its box), and no such box is smaller
// than half the height of the window's text (font 2 of the skin at the window's
// DPI index): pictures grow with the text from one index to the next.
// Backgrounds stretched over a control (colour tiles, nine-piece frames,
// masks, banners, scroll-bar thumbs, sprite strips) are not counted, nor
// the faint illustrations of empty lists and failed listings.

#include "platform/ui/UIlib.h"
#include "support/InkBounds.h"
#include "quillmerecommon/TextConvert.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

namespace qmtest {

struct ShownPicture {
    CControlUI* control = nullptr;
    std::wstring file;
    RECT box{};
};

// Skin pictures that stand for something (not a background).
inline bool isGlyphPicture(const TDrawInfo& info)
{
    const std::wstring& f = info.sFile;
    if (f.rfind(L"png/", 0) != 0) return false;  // a user's or a device's own picture
    if (info.bSource || info.rcCorner.left || info.rcCorner.top || info.rcCorner.right || info.rcCorner.bottom)
        return false;
    for (const wchar_t* background : {L"png/background_color_", L"png/tree_mask_", L"png/backup_2", L"png/scroll_bar_1.",
                                      L"png/scroll_bar_2.", L"png/scroll_bar_15", L"png/scroll_bar_16",
                                      L"png/progress_button_", L"png/vkh", L"png/vkp", L"png/empty_",
                                      L"png/error_4"})
        if (f.rfind(background, 0) == 0) return false;
    return true;
}

// The visible controls with a skin picture whose box lies inside a picture
// of the given size.
inline std::vector<ShownPicture> shownPictures(CPaintManagerUI& pm, int width, int height)
{
    std::vector<ShownPicture> out;
    std::vector<CControlUI*> todo{pm.GetRoot()};
    while (!todo.empty()) {
        CControlUI* c = todo.back();
        todo.pop_back();
        if (!c || !c->IsVisible()) continue;
        if (auto* box = dynamic_cast<CContainerUI*>(c))
            for (int i = box->GetCount() - 1; i >= 0; --i) todo.push_back(box->GetItemAt(i));
        TDrawInfo info;
        if (!CRenderEngine::ParseImageString(c->GetBkImage().c_str(), info) || !isGlyphPicture(info)) continue;
        RECT r = c->GetPos();
        if (info.bDest)
            r = MakeRect(r.left + info.rcDest.left, r.top + info.rcDest.top, r.left + info.rcDest.right,
                         r.top + info.rcDest.bottom);
        if (r.right - r.left < 2 || r.bottom - r.top < 2) continue;
        if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height) continue;
        out.push_back(ShownPicture{c, info.sFile, r});
    }
    return out;
}

// Checks the skin pictures of the window in its picture at `pngPath` (as
// SaveWindowImage wrote it); returns how many were checked.
inline int expectPicturesShown(CPaintManagerUI& pm, const std::string& pngPath)
{
    const QImage shot(QString::fromStdString(pngPath));
    EXPECT_FALSE(shot.isNull()) << pngPath;
    if (shot.isNull()) return 0;
    const int text = pm.GetFontInfo(2).iSize;
    int checked = 0;
    for (const ShownPicture& p : shownPictures(pm, shot.width(), shot.height())) {
        const std::string what = pngPath + ": " + WideToUtf8(p.file);
        const long w = p.box.right - p.box.left, h = p.box.bottom - p.box.top;
        EXPECT_GE(std::max(w, h) * 2, text) << what << " is " << w << "x" << h << " beside " << text << "-px text";
        // The ground: just left of the box, or its corner at the window's edge.
        const long gx = p.box.left > 0 ? p.box.left - 1 : p.box.left;
        const QRgb ground = shot.pixel(static_cast<int>(gx), static_cast<int>((p.box.top + p.box.bottom) / 2));
        const InkBounds ink = inkBounds(shot, p.box.left, p.box.top, p.box.right, p.box.bottom, ground, 30);
        EXPECT_FALSE(ink.empty()) << what << " is not drawn";
        if (!ink.empty()) {
            const double across = std::max(static_cast<double>(ink.width()) / w,
                                            static_cast<double>(ink.bottom - ink.top + 1) / h);
            EXPECT_GE(across, 0.65) << what << " fills " << ink.width() << "x" << ink.bottom - ink.top + 1 << " of its "
                                   << w << "x" << h << " box";
        }
        ++checked;
    }
    return checked;
}

}  // namespace qmtest
