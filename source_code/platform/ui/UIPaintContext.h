// Library internal: the Qt side of the paint context and text conversions.
#pragma once

#include "platform/ui/UIDefs.h"
#include "platform/ui/UIRender.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

// The paint context handed to controls holds only a pointer to the painter the host paints with;
// the drawing functions paint nothing when the context or this pointer is null.
struct HDC__ {
    QPainter* painter = nullptr;
};

namespace uiqt {
inline QString ToQ(const std::wstring& s) { return QString::fromStdWString(s); }
inline QString ToQ(LPCTSTR s) { return s ? QString::fromWCharArray(s) : QString(); }
inline std::wstring FromQ(const QString& s) { return s.toStdWString(); }
// DWORD colours are ARGB as QRgb is: 0xFF000000 is opaque black, and a top byte of zero is fully
// transparent.
inline QColor Color(DWORD c) { return QColor::fromRgba(static_cast<QRgb>(c)); }
// RECT's right and bottom edges are exclusive, so {10,20,30,50} becomes a QRect at (10,20) of size
// 20x30; FromQRect maps it back.
inline QRect Rect(const RECT& rc) { return QRect(int(rc.left), int(rc.top), int(rc.right - rc.left), int(rc.bottom - rc.top)); }
inline RECT FromQRect(const QRect& r) { return MakeRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }
QFont Font(const TFontInfo& info);
}  // namespace uiqt
