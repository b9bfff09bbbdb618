/*
 * Draws for the UI library through the QPainter held in the paint context: colours, gradients,
 * borders, images and text. Image strings are parsed into TDrawInfo, names are resolved against
 * the resource folder, and pictures come from the image cache by path and frame. DrawImageString
 * draws a picture whole, in nine slices when a corner is set, or pre-scaled through the cache when
 * it is shown much smaller. Text takes its font from the manager's table by id, and a cached width
 * lets an ellipsis be added only when the text overflows.
 */
#include "platform/ui/UIRender.h"

#include "platform/ui/UIControl.h"
#include "platform/ui/UIImageCache.h"
#include "platform/ui/UIManager.h"
#include "platform/ui/UIPaintContext.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>

#include <mutex>
#include <unordered_map>


QFont uiqt::Font(const TFontInfo& info)
{
    QFont f(ToQ(info.sFontName));
    // iSize is in pixels, not points; zero or a negative value gives 12 px.
    f.setPixelSize(info.iSize > 0 ? info.iSize : 12);
    f.setBold(info.bBold);
    f.setUnderline(info.bUnderline);
    f.setItalic(info.bItalic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace {

// An unquoted value runs to the next space. A quoted value ends at the matching quote, where a
// backslash escapes only that quote or a backslash: 'a\'b' gives a'b. The call fails when the
// closing quote is missing.
bool ReadQuoted(const wchar_t*& p, std::wstring& out)
{
    wchar_t quote = *p;
    if (quote != L'\'' && quote != L'"') {
        while (*p && *p != L' ') out.push_back(*p++);
        return true;
    }
    ++p;
    while (*p && *p != quote) {
        // A backslash before any other character is kept as written, so 'c:\dir' keeps its
        // backslash.
        if (*p == L'\\' && (p[1] == quote || p[1] == L'\\')) ++p;
        out.push_back(*p++);
    }
    if (*p != quote) return false;
    ++p;
    return true;
}

}  // namespace

// A string without '=' is taken whole as a file name. Otherwise it is read as space-separated
// key=value pairs, and unknown keys are ignored: "file='a.png' source='0,0,16,16'" gives sFile
// a.png with bSource set. A key without '=' or an unterminated quote fails the whole parse.
bool CRenderEngine::ParseImageString(LPCTSTR image, TDrawInfo& out)
{
    // out is reset first, so a failed parse leaves defaults and not earlier values.
    out = TDrawInfo();
    if (!image || !*image) return false;
    std::wstring s(image);
    if (s.find(L'=') == std::wstring::npos) {
        out.sFile = s;
        return true;
    }
    const wchar_t* p = image;
    while (*p) {
        while (*p == L' ') ++p;
        if (!*p) break;
        std::wstring key;
        while (*p && *p != L'=' && *p != L' ') key.push_back(*p++);
        while (*p == L' ') ++p;
        if (*p != L'=') return false;
        ++p;
        while (*p == L' ') ++p;
        std::wstring value;
        if (!ReadQuoted(p, value)) return false;
        if (key == L"file" || key == L"res") out.sFile = value;
        else if (key == L"source") { out.rcSource = uiattr::ParseRect(value.c_str()); out.bSource = true; }
        else if (key == L"dest") { out.rcDest = uiattr::ParseRect(value.c_str()); out.bDest = true; }
        else if (key == L"corner") out.rcCorner = uiattr::ParseRect(value.c_str());
        else if (key == L"fade") out.iFade = uiattr::ParseInt(value.c_str());
        else if (key == L"frame") out.iFrame = uiattr::ParseInt(value.c_str());
    }
    // The parse succeeds only when a file or res key named something.
    return !out.sFile.empty();
}

// Builds the inverse of ParseImageString. Quotes and backslashes are escaped so that ReadQuoted
// recovers the name (it's becomes file='it\'s'), and source is written as left,top,right,bottom.
CDuiString CRenderEngine::MakeImageString(const std::wstring& file, const RECT* source)
{
    std::wstring s = L"file='";
    for (wchar_t c : file) {
        if (c == L'\'' || c == L'\\') s.push_back(L'\\');
        s.push_back(c);
    }
    s += L"'";
    if (source) {
        s += L" source='" + std::to_wstring(source->left) + L"," + std::to_wstring(source->top) + L"," +
             std::to_wstring(source->right) + L"," + std::to_wstring(source->bottom) + L"'";
    }
    return CDuiString(s);
}

CDuiString CRenderEngine::ResolveImagePath(LPCTSTR name)
{
    std::wstring s(name ? name : L"");
    // Backslashes become slashes. An empty name or one starting with '/' is returned as it is; any
    // other name is appended to the resource path, which ends in '/'.
    for (auto& c : s)
        if (c == L'\\') c = L'/';
    if (s.empty() || s[0] == L'/') return CDuiString(s);
    return CDuiString(CPaintManagerUI::GetResourcePath() + s);
}

void CRenderEngine::PrefetchImage(LPCTSTR image)
{
    TDrawInfo info;
    if (ParseImageString(image, info)) uiqt::PrefetchImage(uiqt::ToQ(ResolveImagePath(info.sFile.c_str())));
}

SIZE CRenderEngine::GetImageFileSize(LPCTSTR path)
{
    const QSize sz = uiqt::CachedImageSize(uiqt::ToQ(ResolveImagePath(path)));
    // An image that cannot be read gives a zero size.
    if (!sz.isValid()) return SIZE();
    return MakeSize(sz.width(), sz.height());
}

void CRenderEngine::FlushImageCache()
{
    uiqt::FlushImageCache();
}

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color)
{
    // A colour of 0 (transparent black) means no fill.
    if (!hDC || !hDC->painter || color == 0) return;
    hDC->painter->fillRect(uiqt::Rect(rc), uiqt::Color(color));
}

void CRenderEngine::DrawRoundColor(HDC hDC, const RECT& rc, SIZE round, DWORD color)
{
    if (!hDC || !hDC->painter || color == 0) return;
    QPainter* p = hDC->painter;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(Qt::NoPen);
    p->setBrush(uiqt::Color(color));
    // round gives corner diameters, but Qt takes radii: round {8,8} gives a radius of 4.
    p->drawRoundedRect(uiqt::Rect(rc), round.cx / 2.0, round.cy / 2.0);
    p->restore();
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD top, DWORD bottom, SIZE round)
{
    if (!hDC || !hDC->painter) return;
    QPainter* p = hDC->painter;
    // The gradient runs vertically, from the top edge to the bottom edge.
    QLinearGradient g(rc.left, rc.top, rc.left, rc.bottom);
    g.setColorAt(0, uiqt::Color(top));
    g.setColorAt(1, uiqt::Color(bottom));
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    if (round.cx > 0 || round.cy > 0) {
        p->setRenderHint(QPainter::Antialiasing, true);
        p->drawRoundedRect(uiqt::Rect(rc), round.cx / 2.0, round.cy / 2.0);
    } else {
        p->drawRect(uiqt::Rect(rc));
    }
    p->restore();
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int size, DWORD color, SIZE round)
{
    if (!hDC || !hDC->painter || size <= 0) return;
    QPainter* p = hDC->painter;
    p->save();
    QPen pen(uiqt::Color(color));
    pen.setWidth(size);
    pen.setJoinStyle(Qt::MiterJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // The pen is centred on the path: inset by half its width so the whole
    // border lies inside the rectangle.
    QRectF r(rc.left + size / 2.0, rc.top + size / 2.0, rc.right - rc.left - size, rc.bottom - rc.top - size);
    if (round.cx > 0 || round.cy > 0) {
        p->setRenderHint(QPainter::Antialiasing, true);
        p->drawRoundedRect(r, round.cx / 2.0, round.cy / 2.0);
    } else {
        p->drawRect(r);
    }
    p->restore();
}

namespace {
// The pixels of the painter's surface a box of layout pixels covers.
QSize DeviceSize(const QSize& layout, const QPainter* p)
{
    // Without a device the ratio is 1. A ratio at or below 1 keeps the layout size, so the result
    // is only ever enlarged: 100x40 at 1.5 gives 150x60.
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    if (ratio <= 1.0) return layout;
    return QSize(qRound(layout.width() * ratio), qRound(layout.height() * ratio));
}
}  // namespace

bool CRenderEngine::DrawImageString(HDC hDC, const RECT& rcItem, const RECT& rcPaint, LPCTSTR image)
{
    TDrawInfo info;
    // Returns false when the string does not parse or the picture does not load. It returns true
    // when the picture loads, even without a painter, so callers can test that an image exists.
    if (!ParseImageString(image, info)) return false;
    const QString file = uiqt::ToQ(ResolveImagePath(info.sFile.c_str()));
    QImage img = uiqt::CachedImage(file, info.iFrame);
    if (img.isNull()) return false;
    if (!hDC || !hDC->painter) return true;
    QRect src = img.rect();
    // The source is clipped to the image's bounds; a missing or empty source means the whole
    // image.
    if (info.bSource && !IsRectEmpty(&info.rcSource)) src = uiqt::Rect(info.rcSource).intersected(img.rect());
    RECT dest = rcItem;
    // The dest offsets count from rcItem's top-left: with rcItem at (100,50) and dest 2,3,18,19,
    // the result is {102,53,118,69}.
    if (info.bDest && !IsRectEmpty(&info.rcDest)) {
        dest = MakeRect(rcItem.left + info.rcDest.left, rcItem.top + info.rcDest.top, rcItem.left + info.rcDest.right,
                        rcItem.top + info.rcDest.bottom);
    }
    QPainter* p = hDC->painter;
    p->save();
    p->setClipRect(uiqt::Rect(rcPaint), Qt::IntersectClip);
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A fade of 128 gives an opacity of about 0.5, and a negative fade gives 0; 255 and above
    // leave the opacity unchanged.
    if (info.iFade < 255) p->setOpacity(info.iFade < 0 ? 0.0 : info.iFade / 255.0);
    const RECT& c = info.rcCorner;
    QRect d = uiqt::Rect(dest);
    if (c.left || c.top || c.right || c.bottom) {
        // Nine slices: corners keep their size, edges stretch one way, the
        // middle both ways.
        int sx[4] = {src.left(), src.left() + int(c.left), src.right() + 1 - int(c.right), src.right() + 1};
        int sy[4] = {src.top(), src.top() + int(c.top), src.bottom() + 1 - int(c.bottom), src.bottom() + 1};
        int dx[4] = {d.left(), d.left() + int(c.left), d.right() + 1 - int(c.right), d.right() + 1};
        int dy[4] = {d.top(), d.top() + int(c.top), d.bottom() + 1 - int(c.bottom), d.bottom() + 1};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                QRect s(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
                QRect t(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
                // Slices of zero or negative size are skipped, for example when the corners are
                // larger than the dest.
                if (s.width() > 0 && s.height() > 0 && t.width() > 0 && t.height() > 0) p->drawImage(t, img, s);
            }
        }
    } else if (const QSize device = DeviceSize(d.size(), p); d.width() > 0 && d.height() > 0 &&
               (device.width() * 4 < src.width() * 3 || device.height() * 4 < src.height() * 3)) {
        // Pictures are rendered large; drawn much smaller they are scaled
        // with filtering (plain bilinear drops thin strokes) and kept. On a
        // surface of more device pixels than layout pixels (a Wayland output
        // of scale 2) they are scaled to the device's pixels, as large as
        // at the DPI index of that resolution, not enlarged from the layout's.
        QImage small = uiqt::CachedScaledImage(file, info.iFrame, src, device);
        if (!small.isNull()) {
            // The ratio maps the scaled pixels one-to-one onto device pixels: a device width of
            // 200 over a layout width of 100 gives 2.
            small.setDevicePixelRatio(static_cast<qreal>(device.width()) / d.width());
            p->drawImage(QRectF(d), small);
        }
    } else {
        // Otherwise the painter stretches the source into the dest with smooth filtering.
        p->drawImage(d, img, src);
    }
    p->restore();
    return true;
}

static int QtAlign(UINT style)
{
    int a = 0;
    // DT_CENTER takes precedence over DT_RIGHT, and DT_VCENTER over DT_BOTTOM; without them the
    // text is placed left and top.
    if (style & DT_CENTER) a |= Qt::AlignHCenter;
    else if (style & DT_RIGHT) a |= Qt::AlignRight;
    else a |= Qt::AlignLeft;
    if (style & DT_VCENTER) a |= Qt::AlignVCenter;
    else if (style & DT_BOTTOM) a |= Qt::AlignBottom;
    else a |= Qt::AlignTop;
    if (style & DT_WORDBREAK) a |= Qt::TextWordWrap;
    return a;
}

namespace {

// The width of one line of text in a font, measured once: a label asks for
// it at every paint (to elide only a text that does not fit), and a
// measurement shapes the whole text. Kept for a few thousand texts, all
// dropped when more come.
int LineAdvance(const TFontInfo& info, const QFont& font, const QString& text)
{
    // The mutex guards the cache shared by every caller, on any thread.
    static std::mutex mutex;
    static std::unordered_map<QString, int> widths;
    constexpr std::size_t kWidthsKept = 4096;
    QString key = uiqt::ToQ(info.sFontName);
    // The key holds the font name, size and style flags ahead of the text, so the same text in
    // another font gets its own entry.
    key += QStringLiteral("\n%1,%2%3%4\n").arg(info.iSize).arg(info.bBold).arg(info.bUnderline).arg(info.bItalic);
    key += text;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = widths.find(key);
        if (it != widths.end()) return it->second;
    }
    // The measuring is done outside the lock, so two callers may measure the same text; emplace
    // keeps the first width stored.
    const int width = QFontMetrics(font).horizontalAdvance(text);
    std::lock_guard<std::mutex> lock(mutex);
    // At 4096 entries the whole cache is dropped, not a single entry.
    if (widths.size() >= kWidthsKept) widths.clear();
    widths.emplace(std::move(key), width);
    return width;
}

}  // namespace

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* pm, const RECT& rc, LPCTSTR text, DWORD color, int font, UINT style)
{
    if (!hDC || !hDC->painter || !text || !*text) return;
    QPainter* p = hDC->painter;
    // Without a manager, the default TFontInfo is used.
    TFontInfo fi = pm ? pm->GetFontInfo(font) : TFontInfo();
    QFont f = uiqt::Font(fi);
    QString s = uiqt::ToQ(text);
    QRect r = uiqt::Rect(rc);
    p->save();
    p->setFont(f);
    // A colour of 0 is drawn as opaque black.
    p->setPen(uiqt::Color(color ? color : 0xFF000000));
    p->setClipRect(r, Qt::IntersectClip);
    if (!(style & DT_WORDBREAK)) {
        // Without word wrap, newlines become spaces so the text stays on one line.
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Elide only text that does not fit: Qt turns a text of exactly the
        // box's width into nothing when it is itself "...".
        if ((style & DT_END_ELLIPSIS) && LineAdvance(fi, f, s) > r.width())
            s = QFontMetrics(f).elidedText(s, Qt::ElideRight, r.width());
    }
    p->drawText(r, QtAlign(style), s);
    p->restore();
}

// The context is not used: sizes come from the font metrics alone. With word wrap, the text wraps
// at width, or at 100000 when width is 0 or less. Without it, the size is the advance of the whole
// string and the height of one line.
SIZE CRenderEngine::GetTextSize(HDC, CPaintManagerUI* pm, LPCTSTR text, int font, UINT style, int width)
{
    TFontInfo fi = pm ? pm->GetFontInfo(font) : TFontInfo();
    QFontMetrics fm(uiqt::Font(fi));
    QString s = uiqt::ToQ(text);
    if (style & DT_WORDBREAK) {
        QRect r = fm.boundingRect(QRect(0, 0, width > 0 ? width : 100000, 100000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, s);
        return MakeSize(r.width(), r.height());
    }
    return MakeSize(fm.horizontalAdvance(s), fm.height());
}
