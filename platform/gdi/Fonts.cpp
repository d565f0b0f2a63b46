#include "platform/gdi/Fonts.h"

#include "platform/gdi/GdiObjects.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace Gdi {

struct FontFace {
    FT_Face face = nullptr;
    uint64_t nId = 0;
    std::string family;
    int nUnitsPerEm = 1;
    int nWinAscent = 0;
    int nWinDescent = 0;
};

namespace {

// Where Debian's fonts-wine puts its faces; fontconfig does not list them.
constexpr const char* kWineFontDir = "/usr/share/wine/fonts";
constexpr const char* kFallbackFamily = "DejaVu Sans";

// A scalable face of the Wine folder, as its own tables name it.
struct FolderFace {
    std::string file;
    int nIndex = 0;
    std::string family;
    bool bBold = false;
    bool bItalic = false;
};

struct FontState {
    FT_Library library = nullptr;
    // The Wine folder is read with FreeType, once, on the first font asked
    // for: a dozen file headers cost far less than fontconfig's start
    // (parsing its configuration and loading its caches), which is left
    // until a family the folder lacks is asked for.
    bool bFolderRead = false;
    std::vector<FolderFace> folderFaces;
    bool bConfigTried = false;
    FcConfig* pConfig = nullptr;
    std::map<std::string, FontFace*> facesByFile;
    std::map<std::string, FontFace*> facesByRequest;
    std::set<std::string> warned;
    std::unordered_map<uint64_t, Glyph> glyphs;
};

FontState& State();

// Fontconfig keeps memory that only FcFini gives back; faces already
// opened do not need it, so it goes at exit, under the drawing lock, and a
// font asked for after that draws nothing.
void ReleaseFontConfig() {
    std::lock_guard guard(Lock());
    FontState& s = State();
    if (s.pConfig != nullptr) {
        FcConfigDestroy(s.pConfig);
        s.pConfig = nullptr;
        FcFini();
    }
}

FontState* MakeState() {
    auto* pState = new FontState;
    if (FT_Init_FreeType(&pState->library) != 0) {
        pState->library = nullptr;
    }
    return pState;
}

// The system's fonts, loaded the first time a family is not in the Wine
// folder; tried once.
FcConfig* SystemFonts(FontState& s) {
    if (!s.bConfigTried) {
        s.bConfigTried = true;
        s.pConfig = FcInitLoadConfigAndFonts();
        if (s.pConfig != nullptr) {
            (void)std::atexit(ReleaseFontConfig); // without it, only a leak report at exit
        }
    }
    return s.pConfig;
}

bool IsFontFile(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

// Every scalable face in one file (a collection holds several).
void ReadFontFile(FontState& s, const std::string& file) {
    FT_Long nFaces = 1;
    for (FT_Long i = 0; i < nFaces; ++i) {
        FT_Face face = nullptr;
        if (FT_New_Face(s.library, file.c_str(), i, &face) != 0) {
            return;
        }
        nFaces = face->num_faces;
        if (FT_IS_SCALABLE(face) && face->family_name != nullptr) {
            s.folderFaces.push_back(FolderFace{file, static_cast<int>(i), face->family_name,
                                               (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                                               (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
        }
        (void)FT_Done_Face(face);
    }
}

void ReadFontFolder(FontState& s) {
    if (s.bFolderRead) {
        return;
    }
    s.bFolderRead = true;
    if (s.library == nullptr) {
        return;
    }
    std::vector<std::string> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(kWineFontDir, ec); // a missing folder: no faces
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (IsFontFile(it->path())) {
            files.push_back(it->path().string());
        }
    }
    // The folder's order is the file system's; a sorted one makes the
    // choice between two files of the same face the same everywhere.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        ReadFontFile(s, file);
    }
}

// Faces and glyphs live for the process: fonts are few and small.
FontState& State() {
    static FontState* const pState = MakeState();
    return *pState;
}

std::string Utf8Name(const WCHAR* pName) {
    std::string out;
    for (int i = 0; i < LF_FACESIZE && pName[i] != 0; ++i) {
        const char16_t c = pName[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool SameFamily(const std::string& a, const char* b) {
    return a.size() == std::char_traits<char>::length(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

FontFace* OpenFace(FontState& s, const std::string& file, int nIndex, const std::string& family) {
    const std::string key = file + "#" + std::to_string(nIndex);
    if (auto it = s.facesByFile.find(key); it != s.facesByFile.end()) {
        return it->second;
    }
    FT_Face face = nullptr;
    if (s.library == nullptr || FT_New_Face(s.library, file.c_str(), nIndex, &face) != 0) {
        return nullptr;
    }
    auto* pFace = new FontFace;
    pFace->face = face;
    pFace->nId = s.facesByFile.size() + 1;
    pFace->family = family;
    pFace->nUnitsPerEm = std::max<int>(1, face->units_per_EM);
    const auto* pOs2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (pOs2 != nullptr && pOs2->usWinAscent + pOs2->usWinDescent > 0) {
        pFace->nWinAscent = pOs2->usWinAscent;
        pFace->nWinDescent = pOs2->usWinDescent;
    } else {
        pFace->nWinAscent = face->ascender;
        pFace->nWinDescent = -face->descender;
    }
    s.facesByFile.emplace(key, pFace);
    return pFace;
}

// The Wine folder's face of the family that fits the style best, as
// fontconfig ranks them: the slant first, then the weight.
FontFace* MatchFolderFace(FontState& s, const std::string& family, bool bBold, bool bItalic) {
    ReadFontFolder(s);
    const FolderFace* pBest = nullptr;
    int nBest = -1;
    for (const FolderFace& face : s.folderFaces) {
        const int nScore = (face.bItalic == bItalic ? 2 : 0) + (face.bBold == bBold ? 1 : 0);
        if (nScore > nBest && SameFamily(family, face.family.c_str())) {
            pBest = &face;
            nBest = nScore;
        }
    }
    return pBest != nullptr ? OpenFace(s, pBest->file, pBest->nIndex, family) : nullptr;
}

// The face fontconfig finds for the family among the system's fonts, only
// if it really is that family (fontconfig otherwise substitutes its own
// idea of a default).
FontFace* MatchSystemFace(FontState& s, const std::string& family, bool bBold, bool bItalic) {
    if (SystemFonts(s) == nullptr) {
        return nullptr;
    }
    FcPattern* pPattern = FcPatternCreate();
    if (pPattern == nullptr) {
        return nullptr;
    }
    FcPatternAddString(pPattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pPattern, FC_WEIGHT, bBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pPattern, FC_SLANT, bItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pPattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(s.pConfig, pPattern, FcMatchPattern);
    FcDefaultSubstitute(pPattern);
    FcResult result = FcResultNoMatch;
    FcPattern* pMatch = FcFontMatch(s.pConfig, pPattern, &result);
    FcPatternDestroy(pPattern);
    if (pMatch == nullptr) {
        return nullptr;
    }
    FontFace* pFace = nullptr;
    FcChar8* pFamily = nullptr;
    bool bSame = false;
    for (int i = 0; FcPatternGetString(pMatch, FC_FAMILY, i, &pFamily) == FcResultMatch; ++i) {
        bSame = bSame || SameFamily(family, reinterpret_cast<const char*>(pFamily));
    }
    FcChar8* pFile = nullptr;
    int nIndex = 0;
    if (bSame && FcPatternGetString(pMatch, FC_FILE, 0, &pFile) == FcResultMatch) {
        (void)FcPatternGetInteger(pMatch, FC_INDEX, 0, &nIndex); // absent means 0
        pFace = OpenFace(s, reinterpret_cast<const char*>(pFile), nIndex, family);
    }
    FcPatternDestroy(pMatch);
    return pFace;
}

FontFace* MatchFace(FontState& s, const std::string& family, bool bBold, bool bItalic) {
    FontFace* pFace = MatchFolderFace(s, family, bBold, bItalic);
    return pFace != nullptr ? pFace : MatchSystemFace(s, family, bBold, bItalic);
}

FontFace* FindFace(FontState& s, const std::string& requested, bool bBold, bool bItalic) {
    const std::string key = requested + (bBold ? "|b" : "|") + (bItalic ? "i" : "");
    if (auto it = s.facesByRequest.find(key); it != s.facesByRequest.end()) {
        return it->second;
    }
    FontFace* pFace = requested.empty() ? nullptr : MatchFace(s, requested, bBold, bItalic);
    if (pFace == nullptr) {
        if (!requested.empty() && s.warned.insert(requested).second) {
            std::fprintf(stderr, "tarvo: font \"%s\" not found, drawing with %s instead\n",
                         requested.c_str(), kFallbackFamily);
        }
        pFace = MatchFace(s, kFallbackFamily, bBold, bItalic);
    }
    s.facesByRequest.emplace(key, pFace);
    return pFace;
}

int Scale(int nUnits, int nPixelSize, int nUnitsPerEm) {
    return (nUnits * nPixelSize + nUnitsPerEm / 2) / nUnitsPerEm;
}

} // namespace

FontInstance ResolveFont(const LOGFONTW& logFont) {
    FontState& s = State();
    FontInstance font;
    font.pFace =
        FindFace(s, Utf8Name(logFont.lfFaceName), logFont.lfWeight >= 600, logFont.lfItalic != 0);
    if (font.pFace == nullptr) {
        return font;
    }
    const FontFace& f = *font.pFace;
    // The platform's cap on sizes keeps a wild height from asking FreeType
    // for an enormous bitmap.
    constexpr long kMaxHeight = 1024;
    const long nHeight = std::clamp<long>(logFont.lfHeight, -kMaxHeight, kMaxHeight);
    const int nCell = f.nWinAscent + f.nWinDescent;
    if (nHeight < 0) {
        font.nPixelSize = static_cast<int>(-nHeight);
    } else {
        const long nCellHeight = nHeight == 0 ? 16 : nHeight;
        font.nPixelSize = static_cast<int>((nCellHeight * f.nUnitsPerEm + nCell / 2) / nCell);
    }
    font.nPixelSize = std::max(1, font.nPixelSize);
    font.nAscent = Scale(f.nWinAscent, font.nPixelSize, f.nUnitsPerEm);
    font.nDescent = Scale(f.nWinDescent, font.nPixelSize, f.nUnitsPerEm);
    return font;
}

const Glyph* FindGlyph(const FontInstance& font, char32_t c) {
    if (font.pFace == nullptr) {
        return nullptr;
    }
    FontState& s = State();
    const uint64_t key =
        (font.pFace->nId << 48) | (static_cast<uint64_t>(font.nPixelSize) << 32) | c;
    if (auto it = s.glyphs.find(key); it != s.glyphs.end()) {
        return &it->second;
    }
    Glyph glyph;
    FT_Face face = font.pFace->face;
    const FT_UInt nPixels = static_cast<FT_UInt>(font.nPixelSize);
    if (FT_Set_Pixel_Sizes(face, 0, nPixels) == 0 &&
        FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph.nLeft = slot->bitmap_left;
        glyph.nTop = slot->bitmap_top;
        glyph.nAdvance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            glyph.nWidth = static_cast<int>(bitmap.width);
            glyph.nHeight = static_cast<int>(bitmap.rows);
            glyph.coverage.resize(static_cast<size_t>(glyph.nWidth) *
                                  static_cast<size_t>(glyph.nHeight));
            for (int y = 0; y < glyph.nHeight; ++y) {
                std::copy_n(bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch, glyph.nWidth,
                            glyph.coverage.begin() + static_cast<ptrdiff_t>(y) * glyph.nWidth);
            }
        }
    }
    return &s.glyphs.emplace(key, std::move(glyph)).first->second;
}

const char* FaceFamily(const FontInstance& font) {
    return font.pFace != nullptr ? font.pFace->family.c_str() : "";
}

} // namespace Gdi
