// Per-format pixel primitives of the bitmap engine, shared between the
// drawing services' own sources: rows copied, expanded from a palette,
// filled and blended with a coverage mask. Pixels are 0x00RRGGBB.
#pragma once

#include "platform/gdi/GdiObjects.h"

#include <cstdint>

namespace Gdi {

inline uint32_t PixelFromColour(COLORREF cr) {
    return (static_cast<uint32_t>(GetRValue(cr)) << 16) |
           (static_cast<uint32_t>(GetGValue(cr)) << 8) | GetBValue(cr);
}
inline COLORREF ColourFromPixel(uint32_t px) {
    return RGB(static_cast<BYTE>(px >> 16), static_cast<BYTE>(px >> 8), static_cast<BYTE>(px));
}

void CopyRow32(const uint32_t* pSrc, uint32_t* pDst, int n);
void ExpandRow8(const uint8_t* pSrc, const uint32_t* pPalette, uint32_t* pDst, int n);
void FillRow32(uint32_t* pDst, int n, uint32_t px);
// Each pixel moves toward px by its coverage (0 keeps it, 255 replaces it).
void BlendRow32(const uint8_t* pCoverage, uint32_t* pDst, int n, uint32_t px);

// Row y of a bitmap from column x, as 32-bit pixels: in place for a 32-bit
// bitmap, expanded into pScratch for an 8-bit one.
const uint32_t* SourceRow(const BitmapObject& b, int x, int y, int n, uint32_t* pScratch);
uint32_t ReadPixel(const BitmapObject& b, int x, int y);
inline uint32_t* TargetRow(BitmapObject& b, int x, int y) {
    return b.pBits + static_cast<ptrdiff_t>(y) * b.nStride + x;
}

} // namespace Gdi
