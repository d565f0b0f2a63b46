// Block transfer between contexts, and single pixels.
#include "platform/gdi/Pixels.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>

using namespace Gdi;

namespace {

// The bitmap pixel under logical point (x, y), when it lies in the part of
// the bitmap the context may touch.
bool ResolvePoint(HDC hdc, int x, int y, DrawTarget* pTarget, POINT* pPixel) {
    if (!ResolveDrawTarget(hdc, pTarget)) {
        return false;
    }
    const DrawTarget& c = *pTarget;
    *pPixel = POINT{x + c.pDc->origin.x, y + c.pDc->origin.y};
    return pPixel->x >= c.area.left && pPixel->x < c.area.right && pPixel->y >= c.area.top &&
           pPixel->y < c.area.bottom;
}

// Shrinks a span [a, a + n) to [lo, hi), moving its partner start b along.
void ClipSpan(int lo, int hi, int* pA, int* pB, int* pN) {
    if (*pA < lo) {
        const int d = lo - *pA;
        *pA += d;
        *pB += d;
        *pN -= d;
    }
    *pN = std::min(*pN, hi - *pA);
}

} // namespace

BOOL BitBlt(HDC hdcDest, int x, int y, int nWidth, int nHeight, HDC hdcSrc, int xSrc, int ySrc,
            DWORD dwRop) {
    std::lock_guard guard(Gdi::Lock());
    DrawTarget dst;
    DrawTarget src;
    if (!ResolveDrawTarget(hdcDest, &dst) || !ResolveDrawTarget(hdcSrc, &src)) {
        return FALSE;
    }
    if (dwRop != SRCCOPY || dst.pBitmap->nBitsPixel != 32) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    int dx = x + dst.pDc->origin.x;
    int dy = y + dst.pDc->origin.y;
    int sx = xSrc + src.pDc->origin.x;
    int sy = ySrc + src.pDc->origin.y;
    int w = nWidth;
    int h = nHeight;
    ClipSpan(src.area.left, src.area.right, &sx, &dx, &w);
    ClipSpan(dst.area.left, dst.area.right, &dx, &sx, &w);
    ClipSpan(src.area.top, src.area.bottom, &sy, &dy, &h);
    ClipSpan(dst.area.top, dst.area.bottom, &dy, &sy, &h);
    if (w <= 0 || h <= 0) {
        return TRUE;
    }
    const BitmapObject& s = *src.pBitmap;
    BitmapObject& d = *dst.pBitmap;
    // Within one bitmap, rows are taken in the order that never reads a row
    // already overwritten.
    const bool bUpward = &s == &d && dy > sy;
    for (int i = 0; i < h; ++i) {
        const int row = bUpward ? h - 1 - i : i;
        uint32_t* pOut = TargetRow(d, dx, dy + row);
        if (s.nBitsPixel == 32) {
            CopyRow32(s.pBits + static_cast<ptrdiff_t>(sy + row) * s.nStride + sx, pOut, w);
        } else {
            ExpandRow8(s.pIndices + static_cast<ptrdiff_t>(sy + row) * s.nIndexStride + sx,
                       s.palette.data(), pOut, w);
        }
    }
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    std::lock_guard guard(Gdi::Lock());
    DrawTarget c;
    POINT pixel;
    if (!ResolvePoint(hdc, x, y, &c, &pixel)) {
        return CLR_INVALID;
    }
    return ColourFromPixel(ReadPixel(*c.pBitmap, pixel.x, pixel.y));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF cr) {
    std::lock_guard guard(Gdi::Lock());
    DrawTarget c;
    POINT pixel;
    if (!ResolvePoint(hdc, x, y, &c, &pixel) || c.pBitmap->nBitsPixel != 32) {
        return CLR_INVALID;
    }
    *TargetRow(*c.pBitmap, pixel.x, pixel.y) = PixelFromColour(cr);
    return cr & 0xFFFFFF;
}
