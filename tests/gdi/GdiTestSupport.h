// Small helpers for drawing tests: a memory context with its own 32-bit
// bitmap, filled with one colour, and pixel scans over it.
#pragma once

#include "platform/gdi/GdiSurface.h"

#include <algorithm>
#include <string_view>

class MemoryTarget {
public:
    MemoryTarget(int nWidth, int nHeight, COLORREF crFill = RGB(0, 0, 0)) {
        m_hdc = CreateCompatibleDC(nullptr);
        m_hBitmap = CreateCompatibleBitmap(m_hdc, nWidth, nHeight);
        m_hPrevious = SelectObject(m_hdc, m_hBitmap);
        const RECT all{0, 0, nWidth, nHeight};
        SetBkColor(m_hdc, crFill);
        ExtTextOutW(m_hdc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    }
    ~MemoryTarget() {
        SelectObject(m_hdc, m_hPrevious);
        DeleteObject(m_hBitmap);
        DeleteDC(m_hdc);
    }
    MemoryTarget(const MemoryTarget&) = delete;
    MemoryTarget& operator=(const MemoryTarget&) = delete;

    HDC Dc() const { return m_hdc; }
    HBITMAP Bitmap() const { return m_hBitmap; }
    GDI_PIXELS Pixels() const {
        GDI_PIXELS p{};
        GetBitmapPixels(m_hBitmap, &p);
        return p;
    }
    uint32_t At(int x, int y) const {
        const GDI_PIXELS p = Pixels();
        return p.pPixels[y * p.nStride + x];
    }
    // The smallest rectangle holding every pixel that differs from crBack;
    // empty when none does.
    RECT Ink(COLORREF crBack) const {
        const GDI_PIXELS p = Pixels();
        const uint32_t back =
            (GetRValue(crBack) << 16) | (GetGValue(crBack) << 8) | GetBValue(crBack);
        RECT r{p.nWidth, p.nHeight, 0, 0};
        for (int y = 0; y < p.nHeight; ++y) {
            for (int x = 0; x < p.nWidth; ++x) {
                if (p.pPixels[y * p.nStride + x] != back) {
                    r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y),
                             std::max<LONG>(r.right, x + 1), std::max<LONG>(r.bottom, y + 1)};
                }
            }
        }
        return r.right == 0 ? RECT{0, 0, 0, 0} : r;
    }

private:
    HDC m_hdc = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hPrevious = nullptr;
};

// A LOGFONTW for a face and a height.
inline LOGFONTW MakeLogFont(std::u16string_view face, LONG lfHeight) {
    LOGFONTW lf{};
    lf.lfHeight = lfHeight;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = FF_SWISS | DEFAULT_PITCH;
    for (size_t i = 0; i < face.size() && i + 1 < LF_FACESIZE; ++i) {
        lf.lfFaceName[i] = face[i];
    }
    return lf;
}
