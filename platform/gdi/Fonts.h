// Text faces for the drawing services, shared between their own sources:
// a LOGFONTW resolved to a face file through fontconfig and opened with
// FreeType, sized as the platform sizes fonts, and rendered glyphs cached
// per face, size and character. Callers hold the drawing lock.
//
// Sizes follow the platform, not FreeType: a negative lfHeight is the em
// height in pixels; a positive one is the cell height, win ascent plus win
// descent of the face's OS/2 table; 0 is a 16-pixel cell. A line's
// baseline lies the scaled win ascent below its top and a line is win
// ascent plus win descent high.
#pragma once

#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <vector>

namespace Gdi {

struct FontFace;

struct FontInstance {
    FontFace* pFace = nullptr; // null: no face could be found; text draws nothing
    int nPixelSize = 0;        // pixels per em
    int nAscent = 0;           // baseline below the line's top
    int nDescent = 0;
};

struct Glyph {
    int nLeft = 0; // from the pen position to the coverage's left column
    int nTop = 0;  // from the baseline up to the coverage's top row
    int nWidth = 0;
    int nHeight = 0;
    int nAdvance = 0;
    std::vector<uint8_t> coverage; // nWidth x nHeight, 0..255
};

// Finds the face for the description, "Tahoma" included, falling back to
// DejaVu Sans with one warning line on standard error per missing face.
FontInstance ResolveFont(const LOGFONTW& logFont);
// The rendered glyph of a character; a character the face lacks renders as
// its missing-glyph box. Null only without a face.
const Glyph* FindGlyph(const FontInstance& font, char32_t c);

// The family name the face was found under, for tests ("" without a face).
const char* FaceFamily(const FontInstance& font);

} // namespace Gdi
