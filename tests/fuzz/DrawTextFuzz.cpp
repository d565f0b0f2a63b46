// Fuzzes text drawing: any text (UTF-16, any length, with or without a
// terminator), any rectangle and any format bits, into a small memory
// bitmap with one of a few fonts, from small to twice the bitmap's height.
// (Not far larger: the glyph cache keeps every glyph drawn, so a run over
// thousands of code points at 400 pixels outgrows any memory limit.)
// Drawing must stay inside the bitmap and the text given; the sanitizers
// see anything else.
//
// The input: a font byte, the rectangle (four little-endian 32-bit
// values), the format (32 bits), a count byte (the text's length, or -1
// for a terminated text), then the text's UTF-16 units.
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Canvas {
    HDC hdc = nullptr;
    std::array<HFONT, 4> fonts{};
};

LOGFONTW Font(LONG nHeight, LONG nWeight) {
    LOGFONTW lf{};
    lf.lfHeight = nHeight;
    lf.lfWeight = nWeight;
    const char16_t face[] = u"Tahoma";
    std::memcpy(lf.lfFaceName, face, sizeof face);
    return lf;
}

Canvas& TheCanvas() {
    static Canvas canvas = [] {
        Canvas c;
        c.hdc = CreateCompatibleDC(nullptr);
        SelectObject(c.hdc, CreateCompatibleBitmap(c.hdc, 48, 32));
        const LOGFONTW fonts[] = {Font(-12, FW_NORMAL), Font(-40, FW_BOLD), Font(0, FW_NORMAL),
                                  Font(-64, FW_NORMAL)};
        for (size_t i = 0; i < c.fonts.size(); ++i) {
            c.fonts[i] = CreateFontIndirectW(&fonts[i]);
        }
        return c;
    }();
    return canvas;
}

int32_t Word(const uint8_t*& p, const uint8_t* pEnd) {
    uint32_t n = 0;
    for (int i = 0; i < 4 && p < pEnd; ++i) {
        n |= static_cast<uint32_t>(*p++) << (8 * i);
    }
    return static_cast<int32_t>(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    Canvas& canvas = TheCanvas();
    const uint8_t* p = pData;
    const uint8_t* const pEnd = pData + nSize;
    const uint8_t nFont = p < pEnd ? *p++ : 0;
    RECT rc;
    rc.left = Word(p, pEnd);
    rc.top = Word(p, pEnd);
    rc.right = Word(p, pEnd);
    rc.bottom = Word(p, pEnd);
    const auto nFormat = static_cast<UINT>(Word(p, pEnd));
    const uint8_t nCountByte = p < pEnd ? *p++ : 0;
    const size_t nUnits = static_cast<size_t>(pEnd - p) / 2;
    const bool bTerminated = nCountByte == 0xFF;
    // Exactly the units given, plus the terminator only when the text
    // claims to have one.
    std::vector<char16_t> text(nUnits + (bTerminated ? 1 : 0), u'\0');
    for (size_t i = 0; i < nUnits; ++i) {
        text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    }
    const int nCount = bTerminated ? -1 : static_cast<int>(std::min<size_t>(nUnits, nCountByte));
    SelectObject(canvas.hdc, canvas.fonts[nFont % canvas.fonts.size()]);
    DrawTextW(canvas.hdc, text.empty() ? nullptr : text.data(), nCount, &rc, nFormat);
    return 0;
}
