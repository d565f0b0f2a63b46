// Drawing services of the platform stand-in: device contexts, bitmaps and
// fonts over a device-independent bitmap engine in memory, with real
// anti-aliased text.
//
// Implements: memory device contexts (CreateCompatibleDC, DeleteDC), 32-bit
// top-down bitmaps (CreateCompatibleBitmap), 8-bit palettised bitmaps from
// resources (LoadBitmapW), kept as they are and expanded when drawn,
// SelectObject returning the previous object, GetObjectW (BITMAP,
// LOGFONTW), GetObjectType, DeleteObject, BitBlt with SRCCOPY clipped to
// both bitmaps, SetBkMode, SetBkColor, SetTextColor, CreateFontIndirectW,
// ExtTextOutW (ETO_OPAQUE, ETO_CLIPPED), DrawTextW (line breaks, DT_CENTER /
// DT_RIGHT, DT_VCENTER / DT_BOTTOM with DT_SINGLELINE, DT_NOCLIP,
// DT_CALCRECT), GetTextExtentPoint32W, GetPixel / SetPixel, and the
// rectangle helpers. Handles are checked on every call and their values are
// never reused: a deleted or wrong-type handle fails with
// ERROR_INVALID_HANDLE.
// Lacks: raster operations other than SRCCOPY, drawing into 8-bit bitmaps
// (fails with ERROR_NOT_SUPPORTED), monochrome bitmaps (every created
// bitmap is 32-bit, whatever the context), pens, brushes, regions, palettes
// as objects, mapping modes, word breaking, tabs, prefixes and ellipses in
// DrawTextW, character spacing in ExtTextOutW, kerning and shaping (the
// platform's DrawTextW does neither).
//
// A window host draws through a context over pixels it owns, or over a
// bitmap (GdiSurface.h).
#pragma once

#include "platform/kernel/WinTypes.h"
#include "platform/resource/Resource.h"

using COLORREF = DWORD;
using HBITMAP = struct HBITMAP__*;
using HFONT = struct HFONT__*;
using HGDIOBJ = void*;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}
constexpr BYTE GetRValue(COLORREF cr) {
    return static_cast<BYTE>(cr & 0xFF);
}
constexpr BYTE GetGValue(COLORREF cr) {
    return static_cast<BYTE>((cr >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF cr) {
    return static_cast<BYTE>((cr >> 16) & 0xFF);
}
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

inline constexpr int LF_FACESIZE = 32;
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTW;

inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE DEFAULT_PITCH = 0x00;
inline constexpr BYTE FF_SWISS = 0x20;

inline constexpr DWORD SRCCOPY = 0x00CC0020u;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;

// GetObjectW types, for what a handle names.
inline constexpr DWORD OBJ_FONT = 6;
inline constexpr DWORD OBJ_BITMAP = 7;
inline constexpr DWORD OBJ_MEMDC = 10;
inline constexpr DWORD OBJ_DC = 3;

HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight);
// A bitmap resource, RT_BITMAP, from the module (4 or 8 bits per pixel with
// a palette, or 24 or 32 bits).
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR pName);
HFONT CreateFontIndirectW(const LOGFONTW* pFont);

// The previous object of the same kind, or null on failure (a bad handle, a
// bitmap already selected elsewhere, a bitmap into a surface context).
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject);
// Fails for an object still selected into a context.
BOOL DeleteObject(HGDIOBJ hObject);
// Bytes written, or the size needed when pBuffer is null; 0 on failure.
int GetObjectW(HGDIOBJ hObject, int nSize, LPVOID pBuffer);
DWORD GetObjectType(HGDIOBJ hObject);

int SetBkMode(HDC hdc, int nMode); // previous mode, 0 on failure
int GetBkMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF cr); // previous, CLR_INVALID on failure
COLORREF SetTextColor(HDC hdc, COLORREF cr);
COLORREF GetTextColor(HDC hdc);

BOOL BitBlt(HDC hdcDest, int x, int y, int nWidth, int nHeight, HDC hdcSrc, int xSrc, int ySrc,
            DWORD dwRop);
// nCount -1: up to the terminator. Returns the height of the text drawn, 0
// on failure.
int DrawTextW(HDC hdc, LPCWSTR pText, int nCount, LPRECT pRect, UINT nFormat);
// Text at (x, y), the top-left of its cell; with ETO_OPAQUE the rectangle is
// first filled with the background colour (no text is needed for that).
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT nOptions, const RECT* pRect, LPCWSTR pText,
                 UINT nCount, const int* pDx);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR pText, int nCount, SIZE* pSize);
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF cr);

BOOL PtInRect(const RECT* pRect, POINT pt);
BOOL SetRect(RECT* pRect, int left, int top, int right, int bottom);
BOOL IsRectEmpty(const RECT* pRect);
BOOL IntersectRect(RECT* pDest, const RECT* pA, const RECT* pB);
BOOL OffsetRect(RECT* pRect, int dx, int dy);
