#include "platform/gdi/Pixels.h"

#include <algorithm>
#include <cstring>

namespace Gdi {

void CopyRow32(const uint32_t* pSrc, uint32_t* pDst, int n) {
    std::memmove(pDst, pSrc, static_cast<size_t>(n) * sizeof(uint32_t));
}

void ExpandRow8(const uint8_t* pSrc, const uint32_t* pPalette, uint32_t* pDst, int n) {
    // A skin is mostly large areas of one colour: eight equal indices are
    // one lookup and a fill; otherwise eight independent lookups. This is
    // the skin copy's whole cost.
    constexpr uint64_t kEveryByte = 0x0101010101010101u;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t group = 0;
        std::memcpy(&group, pSrc + i, sizeof group);
        if (group == (group & 0xFF) * kEveryByte) {
            std::fill_n(pDst + i, 8, pPalette[pSrc[i]]);
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            pDst[i + k] = pPalette[pSrc[i + k]];
        }
    }
    for (; i < n; ++i) {
        pDst[i] = pPalette[pSrc[i]];
    }
}

void FillRow32(uint32_t* pDst, int n, uint32_t px) {
    std::fill_n(pDst, n, px);
}

namespace {
uint32_t Mix(uint32_t dst, uint32_t src, uint32_t a) {
    // Exact rounding of (dst * (255 - a) + src * a) / 255 per channel.
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t d = (dst >> shift) & 0xFF;
        const uint32_t s = (src >> shift) & 0xFF;
        uint32_t t = d * (255 - a) + s * a + 128;
        t = (t + (t >> 8)) >> 8;
        out |= t << shift;
    }
    return out;
}
} // namespace

void BlendRow32(const uint8_t* pCoverage, uint32_t* pDst, int n, uint32_t px) {
    for (int i = 0; i < n; ++i) {
        const uint32_t a = pCoverage[i];
        if (a == 255) {
            pDst[i] = px;
        } else if (a != 0) {
            pDst[i] = Mix(pDst[i], px, a);
        }
    }
}

const uint32_t* SourceRow(const BitmapObject& b, int x, int y, int n, uint32_t* pScratch) {
    if (b.nBitsPixel == 32) {
        return b.pBits + static_cast<ptrdiff_t>(y) * b.nStride + x;
    }
    ExpandRow8(b.pIndices + static_cast<ptrdiff_t>(y) * b.nIndexStride + x, b.palette.data(),
               pScratch, n);
    return pScratch;
}

uint32_t ReadPixel(const BitmapObject& b, int x, int y) {
    uint32_t px = 0;
    return *SourceRow(b, x, y, 1, &px);
}

} // namespace Gdi
