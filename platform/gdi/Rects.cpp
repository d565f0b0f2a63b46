// The rectangle helpers. A point is inside when left <= x < right and
// top <= y < bottom: the right and bottom edges are outside.
#include "platform/gdi/Gdi.h"

#include <algorithm>

// A null rectangle contains nothing. For example, with {0, 0, 10, 10}, the point (9, 9) is inside
// and (10, 5) is outside.
BOOL PtInRect(const RECT* pRect, POINT pt) {
    return pRect != nullptr && pt.x >= pRect->left && pt.x < pRect->right && pt.y >= pRect->top &&
           pt.y < pRect->bottom;
}

BOOL SetRect(RECT* pRect, int left, int top, int right, int bottom) {
    if (pRect == nullptr) {
        return FALSE;
    }
    *pRect = RECT{left, top, right, bottom};
    return TRUE;
}

// For example, {5, 0, 5, 10} is empty, as is a null rectangle.
BOOL IsRectEmpty(const RECT* pRect) {
    return pRect == nullptr || pRect->right <= pRect->left || pRect->bottom <= pRect->top;
}

// Rectangles that only touch, such as {0, 0, 5, 5} and {5, 0, 10, 5}, do not overlap: pDest is
// zeroed and the call returns FALSE.
BOOL IntersectRect(RECT* pDest, const RECT* pA, const RECT* pB) {
    if (pDest == nullptr || pA == nullptr || pB == nullptr) {
        return FALSE;
    }
    const RECT r{std::max(pA->left, pB->left), std::max(pA->top, pB->top),
                 std::min(pA->right, pB->right), std::min(pA->bottom, pB->bottom)};
    if (IsRectEmpty(&r)) {
        *pDest = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *pDest = r;
    return TRUE;
}

BOOL OffsetRect(RECT* pRect, int dx, int dy) {
    if (pRect == nullptr) {
        return FALSE;
    }
    pRect->left += dx;
    pRect->right += dx;
    pRect->top += dy;
    pRect->bottom += dy;
    return TRUE;
}
