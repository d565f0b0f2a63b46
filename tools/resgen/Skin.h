// The program's pictures: the 480 x 536 skin of the measurement screen and
// the application icon, as 8-bit palette images or RGBA.
#pragma once

#include "tools/resgen/Art.h"

namespace Art {

struct IndexedImage {
    int nWidth = 0;
    int nHeight = 0;
    Palette palette;
    std::vector<uint8_t> indices; // top-down rows
};

struct RgbaImage {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> pixels; // top-down rows of R, G, B, A
};

IndexedImage DrawSkin();

// The icon at any size: its colours (opaque wherever the icon is) and its
// coverage. Indexed forms use the given palette.
RgbaImage DrawIcon(int nSize);
IndexedImage DrawIconIndexed(int nSize, const Palette& palette);
Palette SkinPalette();
Palette IconPalette16();

} // namespace Art
