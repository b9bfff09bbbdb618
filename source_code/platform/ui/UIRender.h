// Drawing and measuring: colours, borders, texts with the skin's fonts and
// images described by "image descriptions" (a plain file name, or
// "file='png/x.png' source='l,t,r,b' dest='l,t,r,b' corner='l,t,r,b'").
// Quoted values may escape a quote or a backslash with a backslash; build
// descriptions from outside names with MakeImageString so a name can never
// add keys of its own.
#pragma once

#include "platform/ui/UIDefs.h"
#include "platform/ui/UIString.h"

class CPaintManagerUI;

struct TFontInfo {
    CDuiString sFontName;
    int iSize = 12;  // pixel height
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
};

struct TDrawInfo {
    CDuiString sFile;
    RECT rcSource;       // sub-rectangle of the image; empty = all of it
    RECT rcDest;         // relative to the control; empty = whole control
    RECT rcCorner;       // nine-slice corners (in source pixels)
    bool bSource = false;
    bool bDest = false;
    int iFade = 255;
    int iFrame = 0;      // frame of a multi-frame (gif) image
};

class CRenderEngine {
public:
    // Parses an image description; false when it names no file.
    static bool ParseImageString(LPCTSTR image, TDrawInfo& out);
    // A description of a file (and an optional source rectangle) whose
    // name is quoted safely.
    static CDuiString MakeImageString(const std::wstring& file, const RECT* source = nullptr);

    // Full path of an image name: '\\' becomes '/', relative names are
    // resolved against the manager's resource folder.
    static CDuiString ResolveImagePath(LPCTSTR name);
    // Natural size of an image file (0x0 when unreadable). Reads only the
    // header.
    static SIZE GetImageFileSize(LPCTSTR path);
    // Starts decoding the file of a description on a background thread, so
    // that its first drawing finds it decoded.
    static void PrefetchImage(LPCTSTR image);
    // Drops the cached pixels of every image (after files changed on disk).
    static void FlushImageCache();

    static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
    static void DrawGradient(HDC hDC, const RECT& rc, DWORD top, DWORD bottom, SIZE round);
    static void DrawRoundColor(HDC hDC, const RECT& rc, SIZE round, DWORD color);
    static void DrawRect(HDC hDC, const RECT& rc, int size, DWORD color, SIZE round);
    // Draws a description into rcItem (clipped to rcPaint). False when the
    // image cannot be loaded.
    static bool DrawImageString(HDC hDC, const RECT& rcItem, const RECT& rcPaint, LPCTSTR image);
    static void DrawText(HDC hDC, CPaintManagerUI* pm, const RECT& rc, LPCTSTR text, DWORD color, int font, UINT style);
    // Size of a text drawn with a font of the manager (single line unless
    // style has DT_WORDBREAK, then wrapped to width).
    static SIZE GetTextSize(HDC hDC, CPaintManagerUI* pm, LPCTSTR text, int font, UINT style, int width = 0);
};
