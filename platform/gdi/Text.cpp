// Text: DrawTextW's layout (lines, alignment, clipping) and the glyph
// drawing shared with ExtTextOutW. Nothing is allocated while drawing:
// lines are found by walking the text twice, and glyphs come from the
// cache once rendered.
#include "platform/gdi/Pixels.h"
#include "platform/kernel/Kernel.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <limits>
#include <string_view>

using namespace Gdi;

namespace {

struct TextTarget : DrawTarget {
    const FontInstance* pFont = nullptr;
};

// bNeedFont: the call draws or measures characters. A fill through
// ExtTextOutW draws none, and leaves the stock font unresolved.
bool ResolveTarget(HDC hdc, TextTarget* pTarget, bool bNeedFont = true) {
    if (!ResolveDrawTarget(hdc, pTarget)) {
        return false;
    }
    Object* pFont = Find(pTarget->pDc->hFont, Kind::Font);
    if (pFont == nullptr) {
        return false;
    }
    if (bNeedFont && !pFont->font.bResolved) {
        pFont->font.instance = ResolveFont(pFont->font.logFont);
        pFont->font.bResolved = true;
    }
    pTarget->pFont = &pFont->font.instance;
    return true;
}

// Coordinates far beyond any bitmap are brought in before any arithmetic,
// so that a coordinate plus an origin, a text's extent or a line's height
// cannot overflow; nothing that lands on a pixel changes.
constexpr int kMaxCoordinate = 1 << 26;

RECT ClampRect(const RECT& r) {
    const auto c = [](LONG n) { return std::clamp<LONG>(n, -kMaxCoordinate, kMaxCoordinate); };
    return RECT{c(r.left), c(r.top), c(r.right), c(r.bottom)};
}

RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

int LineWidth(const FontInstance& font, LPCWSTR pText, int nCount) {
    int nWidth = 0;
    // A lone surrogate is looked up as it is: the font has no glyph for it.
    const std::u16string_view text(pText, static_cast<size_t>(nCount));
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (const Glyph* pGlyph = IsControl(c) ? nullptr : FindGlyph(font, c)) {
            nWidth += pGlyph->nAdvance;
        }
    }
    return nWidth;
}

void FillBox(const TextTarget& t, const RECT& box, const RECT& clip, uint32_t px) {
    const RECT r = Intersect(box, clip);
    for (int y = r.top; y < r.bottom; ++y) {
        FillRow32(TargetRow(*t.pBitmap, r.left, y), r.right - r.left, px);
    }
}

void DrawGlyph(const TextTarget& t, const Glyph& g, int x, int y, const RECT& clip, uint32_t px) {
    const RECT box{x, y, x + g.nWidth, y + g.nHeight};
    const RECT r = Intersect(box, clip);
    for (int row = r.top; row < r.bottom; ++row) {
        const uint8_t* pCoverage =
            g.coverage.data() + static_cast<ptrdiff_t>(row - y) * g.nWidth + (r.left - x);
        BlendRow32(pCoverage, TargetRow(*t.pBitmap, r.left, row), r.right - r.left, px);
    }
}

// One line with its cell's top-left at (x, top), in bitmap pixels.
void DrawLine(const TextTarget& t, LPCWSTR pText, int nCount, int x, int top, int nWidth,
              const RECT& clip) {
    const FontInstance& font = *t.pFont;
    if (t.pDc->nBkMode == OPAQUE) {
        FillBox(t, RECT{x, top, x + nWidth, top + font.nAscent + font.nDescent}, clip,
                PixelFromColour(t.pDc->crBk));
    }
    const uint32_t px = PixelFromColour(t.pDc->crText);
    const int baseline = top + font.nAscent;
    // A lone surrogate is looked up as it is: the font has no glyph for it.
    const std::u16string_view text(pText, static_cast<size_t>(nCount));
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        const Glyph* pGlyph = IsControl(c) ? nullptr : FindGlyph(font, c);
        if (pGlyph != nullptr) {
            DrawGlyph(t, *pGlyph, x + pGlyph->nLeft, baseline - pGlyph->nTop, clip, px);
            x += pGlyph->nAdvance;
        }
    }
}

// Walks the lines of a text: returns the length of the line starting at
// nStart and sets *pNext to where the next one starts (nCount at the end).
int NextLine(LPCWSTR pText, int nCount, int nStart, bool bSingleLine, int* pNext) {
    if (bSingleLine) {
        *pNext = nCount;
        return nCount - nStart;
    }
    int i = nStart;
    while (i < nCount && pText[i] != u'\r' && pText[i] != u'\n') {
        ++i;
    }
    const int nLength = i - nStart;
    if (i < nCount && pText[i] == u'\r' && i + 1 < nCount && pText[i + 1] == u'\n') {
        ++i;
    }
    *pNext = i < nCount ? i + 1 : nCount;
    return nLength;
}

int CountLines(LPCWSTR pText, int nCount, bool bSingleLine, int* pMaxWidth,
               const FontInstance& font) {
    int nLines = 0;
    *pMaxWidth = 0;
    for (int nStart = 0; nStart < nCount;) {
        int nNext = 0;
        const int nLength = NextLine(pText, nCount, nStart, bSingleLine, &nNext);
        *pMaxWidth = std::max(*pMaxWidth, LineWidth(font, pText + nStart, nLength));
        ++nLines;
        nStart = nNext;
    }
    return nLines;
}

} // namespace

int DrawTextW(HDC hdc, LPCWSTR pText, int nCount, LPRECT pRect, UINT nFormat) {
    std::lock_guard guard(Gdi::Lock());
    TextTarget t;
    if (!ResolveTarget(hdc, &t)) {
        return 0;
    }
    if (pRect == nullptr || (pText == nullptr && nCount != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (nCount < 0) {
        nCount = static_cast<int>(std::char_traits<char16_t>::length(pText));
    }
    const RECT rc = ClampRect(*pRect);
    const FontInstance& font = *t.pFont;
    const int nLineHeight = font.nAscent + font.nDescent;
    const bool bSingleLine = (nFormat & DT_SINGLELINE) != 0;
    int nMaxWidth = 0;
    const int nLines = CountLines(pText, nCount, bSingleLine, &nMaxWidth, font);
    if (nFormat & DT_CALCRECT) {
        // In the caller's own coordinates, saturated at the end of the range.
        const auto sum = [](LONG n, int64_t nAdd) {
            return static_cast<LONG>(std::min<int64_t>(n + nAdd, std::numeric_limits<LONG>::max()));
        };
        pRect->right = sum(pRect->left, nMaxWidth);
        pRect->bottom = sum(pRect->top, static_cast<int64_t>(nLines) * nLineHeight);
        return nLines * nLineHeight;
    }
    // Vertical placement applies to a single line only; otherwise lines
    // start at the rectangle's top.
    int top = rc.top;
    if (bSingleLine && (nFormat & DT_VCENTER)) {
        top = rc.top + ((rc.bottom - rc.top - nLineHeight) >> 1);
    } else if (bSingleLine && (nFormat & DT_BOTTOM)) {
        top = rc.bottom - nLineHeight;
    }
    const POINT o = t.pDc->origin;
    const RECT clip =
        (nFormat & DT_NOCLIP)
            ? t.area
            : Intersect(t.area, RECT{rc.left + o.x, rc.top + o.y, rc.right + o.x, rc.bottom + o.y});
    int y = top;
    for (int nStart = 0; nStart < nCount; y += nLineHeight) {
        int nNext = 0;
        const int nLength = NextLine(pText, nCount, nStart, bSingleLine, &nNext);
        const int nWidth = LineWidth(font, pText + nStart, nLength);
        int x = rc.left;
        if (nFormat & DT_CENTER) {
            x = rc.left + ((rc.right - rc.left - nWidth) >> 1);
        } else if (nFormat & DT_RIGHT) {
            x = rc.right - nWidth;
        }
        DrawLine(t, pText + nStart, nLength, x + o.x, y + o.y, nWidth, clip);
        nStart = nNext;
    }
    return y - rc.top;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT nOptions, const RECT* pRect, LPCWSTR pText,
                 UINT nCount, const int* /*pDx: spacing is not supported*/) {
    std::lock_guard guard(Gdi::Lock());
    TextTarget t;
    if (!ResolveTarget(hdc, &t, nCount != 0)) {
        return FALSE;
    }
    if ((pText == nullptr && nCount != 0) || nCount > 0x7FFFFFFF ||
        ((nOptions & (ETO_OPAQUE | ETO_CLIPPED)) != 0 && pRect == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const POINT o = t.pDc->origin;
    RECT box{};
    if (pRect != nullptr) {
        const RECT rc = ClampRect(*pRect);
        box = RECT{rc.left + o.x, rc.top + o.y, rc.right + o.x, rc.bottom + o.y};
    }
    if (nOptions & ETO_OPAQUE) {
        FillBox(t, box, t.area, PixelFromColour(t.pDc->crBk));
    }
    if (nCount == 0) {
        return TRUE; // a line of no characters is no pixels wide
    }
    const RECT clip = (nOptions & ETO_CLIPPED) ? Intersect(t.area, box) : t.area;
    const int n = static_cast<int>(nCount);
    const int nWidth = LineWidth(*t.pFont, pText, n);
    const RECT at = ClampRect(RECT{x, y, x, y});
    DrawLine(t, pText, n, at.left + o.x, at.top + o.y, nWidth, clip);
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR pText, int nCount, SIZE* pSize) {
    std::lock_guard guard(Gdi::Lock());
    TextTarget t;
    if (!ResolveTarget(hdc, &t)) {
        return FALSE;
    }
    if (pSize == nullptr || nCount < 0 || (pText == nullptr && nCount != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pSize->cx = LineWidth(*t.pFont, pText, nCount);
    pSize->cy = t.pFont->nAscent + t.pFont->nDescent;
    return TRUE;
}
