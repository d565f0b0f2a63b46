// The bitmap engine's objects: client-sized 32-bit bitmaps, and bitmaps
// read from resources, which stay in their own 8-bit form.
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiSurface.h"
#include "platform/kernel/Kernel.h"

#include <cstring>

using namespace Gdi;

namespace {

// More pixels than any screen has; a larger request is refused rather than
// left to fail inside the allocator.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

// The top byte is widened to uint32_t before shifting, because shifting an int by 24 could move a
// bit into the sign.
uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A device-independent bitmap as a resource holds it: the 40-byte header,
// the palette, then the rows, bottom-up unless the height is negative.
struct DibView {
    // nHeight is the row count, always positive; the direction is kept in bTopDown.
    int nWidth = 0;
    int nHeight = 0;
    bool bTopDown = false;
    int nBitCount = 0;
    const uint8_t* pPalette = nullptr;
    int nColours = 0;
    const uint8_t* pBits = nullptr;
    // Bytes per stored row, padded to a multiple of 4.
    size_t nStride = 0;
};

bool ParseDib(const uint8_t* p, size_t nSize, DibView* pView) {
    // The header size at offset 0 must be at least 40 and lie within the data; the palette starts
    // right after it.
    if (nSize < 40 || ReadLe32(p) < 40 || ReadLe32(p) > nSize) {
        return false;
    }
    const auto nWidth = static_cast<int32_t>(ReadLe32(p + 4));
    const auto nHeight = static_cast<int32_t>(ReadLe32(p + 8));
    const uint16_t nBitCount = ReadLe16(p + 14);
    const uint32_t nCompression = ReadLe32(p + 16);
    uint32_t nColours = ReadLe32(p + 32);
    // Planes must be 1 and compression 0. INT32_MIN is refused because its row count would not fit
    // an int.
    if (nWidth <= 0 || nHeight == 0 || nHeight == INT32_MIN || nCompression != 0 ||
        ReadLe16(p + 12) != 1) {
        return false;
    }
    if (nBitCount != 4 && nBitCount != 8 && nBitCount != 24 && nBitCount != 32) {
        return false;
    }
    const int64_t nRows = nHeight < 0 ? -int64_t{nHeight} : nHeight;
    // Both factors are below 2^31, so the int64 product cannot overflow.
    if (nWidth * nRows > kMaxPixels) {
        return false;
    }
    // A colour count of 0 means the full palette: 16 for 4 bits, 256 for 8 bits.
    if (nBitCount <= 8 && nColours == 0) {
        nColours = 1u << nBitCount;
    }
    if (nBitCount > 8) {
        nColours = 0;
    }
    if (nColours > 256) {
        return false;
    }
    const size_t nPaletteOffset = ReadLe32(p);
    const size_t nBitsOffset = nPaletteOffset + size_t{nColours} * 4;
    // Width 5 at 4 bits: (20 + 31) / 32 * 4 = 4 bytes. Width 3 at 24 bits: (72 + 31) / 32 * 4 = 12
    // bytes.
    const size_t nStride = ((static_cast<size_t>(nWidth) * nBitCount + 31) / 32) * 4;
    // Dividing rather than multiplying stride by rows keeps the size check free of overflow.
    if (nBitsOffset > nSize || (nSize - nBitsOffset) / nStride < static_cast<size_t>(nRows)) {
        return false;
    }
    pView->nWidth = nWidth;
    pView->nHeight = static_cast<int>(nRows);
    pView->bTopDown = nHeight < 0;
    pView->nBitCount = nBitCount;
    pView->pPalette = p + nPaletteOffset;
    pView->nColours = static_cast<int>(nColours);
    pView->pBits = p + nBitsOffset;
    pView->nStride = nStride;
    return true;
}

const uint8_t* Row(const DibView& v, int y) {
    // Bottom-up with 4 rows: y = 0 reads stored row 3.
    const int nRow = v.bTopDown ? y : v.nHeight - 1 - y;
    return v.pBits + static_cast<size_t>(nRow) * v.nStride;
}

// 8-bit data is used in place; 4-bit data is widened to 8 bits once, and
// 24- and 32-bit data becomes a 32-bit bitmap.
void FillFromDib(const DibView& v, BitmapObject* pBitmap) {
    BitmapObject& b = *pBitmap;
    b.nWidth = v.nWidth;
    b.nHeight = v.nHeight;
    const auto nWidth = static_cast<size_t>(v.nWidth);
    if (v.nBitCount <= 8) {
        b.nBitsPixel = 8;
        for (int i = 0; i < v.nColours; ++i) {
            const uint8_t* q = v.pPalette + 4 * i;
            // Palette entries and pixels are stored blue, green, red, so this packing gives
            // 0x00RRGGBB.
            b.palette[static_cast<size_t>(i)] =
                static_cast<uint32_t>(q[0] | (q[1] << 8) | (q[2] << 16));
        }
        if (v.nBitCount == 8) {
            // Bottom-up data starts at the last stored row and steps back by the stride on each
            // line.
            b.pIndices = Row(v, 0);
            b.nIndexStride =
                v.bTopDown ? static_cast<ptrdiff_t>(v.nStride) : -static_cast<ptrdiff_t>(v.nStride);
            return;
        }
        b.ownIndices.resize(nWidth * static_cast<size_t>(v.nHeight));
        for (int y = 0; y < v.nHeight; ++y) {
            const uint8_t* pRow = Row(v, y);
            uint8_t* pOut = b.ownIndices.data() + static_cast<size_t>(y) * nWidth;
            for (size_t x = 0; x < nWidth; ++x) {
                const uint8_t byte = pRow[x / 2];
                // The high nibble comes first: byte 0xAB gives index 0xA at even x and 0xB at odd
                // x.
                pOut[x] = static_cast<uint8_t>(x % 2 == 0 ? byte >> 4 : byte & 0x0F);
            }
        }
        b.pIndices = b.ownIndices.data();
        b.nIndexStride = static_cast<ptrdiff_t>(nWidth);
        return;
    }
    b.nBitsPixel = 32;
    b.pixels.resize(nWidth * static_cast<size_t>(v.nHeight));
    b.pBits = b.pixels.data();
    b.nStride = v.nWidth;
    // 3 bytes per pixel for 24-bit and 4 for 32-bit; the fourth byte is dropped.
    const size_t nBytes = static_cast<size_t>(v.nBitCount / 8);
    for (int y = 0; y < v.nHeight; ++y) {
        const uint8_t* pRow = Row(v, y);
        uint32_t* pOut = b.pixels.data() + static_cast<size_t>(y) * nWidth;
        for (size_t x = 0; x < nWidth; ++x) {
            const uint8_t* q = pRow + x * nBytes;
            pOut[x] = static_cast<uint32_t>(q[0] | (q[1] << 8) | (q[2] << 16));
        }
    }
}

} // namespace

HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight) {
    std::lock_guard guard(Gdi::Lock());
    // A handle that is not a device context gives null.
    if (Find(hdc, Kind::Dc) == nullptr) {
        return nullptr;
    }
    if (nWidth < 0 || nHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (nWidth == 0 || nHeight == 0) {
        return StockBitmap(); // as the platform does for an empty size
    }
    if (int64_t{nWidth} * nHeight > kMaxPixels) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Object* pObject = nullptr;
    const uintptr_t value = Create(Kind::Bitmap, &pObject);
    if (value == 0) {
        return nullptr;
    }
    BitmapObject& b = pObject->bitmap;
    b.nWidth = nWidth;
    b.nHeight = nHeight;
    b.nBitsPixel = 32;
    // The pixels start as zero, and the stride here counts pixels, not bytes.
    b.pixels.assign(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight), 0);
    b.pBits = b.pixels.data();
    b.nStride = nWidth;
    return ToBitmap(value);
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR pName) {
    const auto bytes = ResourceBytes(hInstance, pName, RT_BITMAP);
    if (!bytes) {
        return nullptr;
    }
    DibView view;
    // Parsing runs before the bitmap lock is taken; a malformed resource sets
    // ERROR_INVALID_PARAMETER.
    if (!ParseDib(bytes->data(), bytes->size(), &view)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard guard(Gdi::Lock());
    Object* pObject = nullptr;
    const uintptr_t value = Create(Kind::Bitmap, &pObject);
    if (value == 0) {
        return nullptr;
    }
    FillFromDib(view, &pObject->bitmap);
    return ToBitmap(value);
}

BOOL GetBitmapPixels(HBITMAP hBitmap, GDI_PIXELS* pPixels) {
    std::lock_guard guard(Gdi::Lock());
    const Object* pObject = Find(hBitmap, Kind::Bitmap);
    if (pObject == nullptr || pPixels == nullptr) {
        return FALSE;
    }
    const BitmapObject& b = pObject->bitmap;
    // Only 32-bit bitmaps expose pixels; bitmaps loaded with 4- or 8-bit data keep 8-bit indices
    // and are refused.
    if (b.nBitsPixel != 32) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    *pPixels = GDI_PIXELS{b.pBits, b.nWidth, b.nHeight, b.nStride};
    return TRUE;
}
