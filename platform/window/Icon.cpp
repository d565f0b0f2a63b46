// An icon group from the resources as pixels for the host: the image of
// the asked size with the most colours, palettised (4 or 8 bits) as the
// program's icons are, with its transparency mask.
#include "platform/window/WindowSurface.h"

#include <cstring>

namespace {

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// One image of the group: a DIB header, its palette, the colour rows and
// the mask rows, both bottom-up.
bool DecodeImage(const uint8_t* p, size_t nSize, int nWanted, std::vector<uint32_t>& argb) {
    constexpr size_t kHeader = 40;
    if (nSize < kHeader) {
        return false;
    }
    const auto nWidth = static_cast<int32_t>(Read32(p + 4));
    const uint16_t nBits = Read16(p + 14);
    if (nWidth != nWanted || (nBits != 4 && nBits != 8)) {
        return false;
    }
    const size_t nColours = size_t{1} << nBits;
    const size_t nColourRow = (static_cast<size_t>(nWidth) * nBits + 31) / 32 * 4;
    const size_t nMaskRow = (static_cast<size_t>(nWidth) + 31) / 32 * 4;
    const size_t nRows = static_cast<size_t>(nWidth);
    const uint8_t* pPalette = p + kHeader;
    const uint8_t* pColour = pPalette + nColours * 4;
    const uint8_t* pMask = pColour + nColourRow * nRows;
    if (kHeader + nColours * 4 + (nColourRow + nMaskRow) * nRows > nSize) {
        return false;
    }
    argb.assign(nRows * nRows, 0);
    for (size_t y = 0; y < nRows; ++y) {
        const size_t nSrcRow = nRows - 1 - y;
        for (size_t x = 0; x < nRows; ++x) {
            const uint8_t byte = pColour[nSrcRow * nColourRow + x * nBits / 8];
            const size_t index = nBits == 8 ? byte : (x % 2 == 0 ? byte >> 4 : byte & 0x0F);
            const bool bClear = (pMask[nSrcRow * nMaskRow + x / 8] >> (7 - x % 8) & 1) != 0;
            const uint8_t* pEntry = pPalette + index * 4; // blue, green, red, unused
            argb[y * nRows + x] = bClear ? 0u
                                         : 0xFF000000u | static_cast<uint32_t>(pEntry[2]) << 16 |
                                               static_cast<uint32_t>(pEntry[1]) << 8 | pEntry[0];
        }
    }
    return true;
}

} // namespace

bool LoadIconImage(HINSTANCE hInstance, LPCWSTR pName, int nSize, std::vector<uint32_t>& argb) {
    const auto bytes = ResourceBytes(hInstance, pName, RT_GROUP_ICON);
    constexpr size_t kDirectory = 6;
    constexpr size_t kEntry = 16;
    if (!bytes || bytes->size() < kDirectory) {
        return false;
    }
    const uint8_t* p = bytes->data();
    const size_t nBytes = bytes->size();
    // The entry of that size with the most bits per pixel.
    const size_t nCount = Read16(p + 4);
    const uint8_t* pBest = nullptr;
    size_t nBestSize = 0;
    uint16_t nBestBits = 0;
    for (size_t i = 0; i < nCount && kDirectory + (i + 1) * kEntry <= nBytes; ++i) {
        const uint8_t* pEntry = p + kDirectory + i * kEntry;
        const uint32_t nSize32 = Read32(pEntry + 8);
        const uint32_t nOffset = Read32(pEntry + 12);
        const uint16_t nBits = Read16(pEntry + 6);
        if (pEntry[0] == nSize && nOffset < nBytes && nSize32 <= nBytes - nOffset &&
            nBits > nBestBits) {
            pBest = p + nOffset;
            nBestSize = nSize32;
            nBestBits = nBits;
        }
    }
    return pBest != nullptr && DecodeImage(pBest, nBestSize, nSize, argb);
}
