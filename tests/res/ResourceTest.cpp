// The program's resources: found by type and id from the table compiled
// into the program, with the contents the shell and the screen rely on.
#include "platform/afx/AfxRes.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Kernel.h"
#include "res/TarvoResources.h"
#include "tests/gdi/PngFile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Looks resources up in the running program's own module, so every lookup depends on the table
// registered before the suite starts.
class Resources : public testing::Test {
protected:
    // Runs before the suite's first test; Skin inherits it, so its suite registers the table too.
    static void SetUpTestSuite() { RegisterTarvoResources(); }

    // Returns a resource's bytes and their count, or {nullptr, 0} when FindResourceW finds
    // nothing, so a caller that asserts the size first never dereferences a missing resource.
    static std::pair<const uint8_t*, DWORD> Data(LPCWSTR pType, LPCWSTR pName) {
        HMODULE hModule = GetModuleHandleW(nullptr);
        HRSRC hResource = FindResourceW(hModule, pName, pType);
        if (hResource == nullptr) {
            return {nullptr, 0};
        }
        return {static_cast<const uint8_t*>(LockResource(LoadResource(hModule, hResource))),
                SizeofResource(hModule, hResource)};
    }
};

TEST_F(Resources, Strings) {
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    WCHAR buffer[64];
    // The main frame string is seven fields joined by newlines, some empty: 5 + 2 + 5 + 3 + 14 + 1
    // + 14 gives the 44 characters counted back.
    EXPECT_EQ(LoadStringW(hInstance, IDR_MAINFRAME, buffer, 64), 44);
    EXPECT_EQ(std::u16string(buffer), u"Tarvo\n\nTarvo\n\n\nTarvo.Document\nTarvo.Document");
    EXPECT_EQ(LoadStringW(hInstance, AFX_IDS_APP_TITLE, buffer, 64), 5);
    EXPECT_EQ(std::u16string(buffer), u"Tarvo");
    // The count returned is the characters copied, not the full string's length.
    EXPECT_EQ(LoadStringW(hInstance, AFX_IDS_APP_TITLE, buffer, 4), 3); // truncated, terminated
    EXPECT_EQ(std::u16string(buffer), u"Tar");
    EXPECT_EQ(LoadStringW(hInstance, 129, buffer, 64), 0);
}

TEST_F(Resources, MenuHoldsOnlyExit) {
    // The menu is an array of fixed-size records, so the size check proves the item count and
    // guards the reads below.
    const auto [pData, nSize] = Data(RT_MENU, MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_EQ(nSize, 2 * sizeof(MENU_ITEM_RECORD));
    const auto* pItems = reinterpret_cast<const MENU_ITEM_RECORD*>(pData);
    // The popup carries MF_END as the only top-level entry, and Exit carries it as the popup's
    // last item.
    EXPECT_EQ(pItems[0].wFlags, MF_POPUP | MF_END);
    EXPECT_EQ(std::u16string(pItems[0].pText), u"Menu");
    EXPECT_EQ(pItems[1].wFlags, MF_END);
    EXPECT_EQ(pItems[1].wId, ID_APP_EXIT);
    EXPECT_EQ(std::u16string(pItems[1].pText), u"Exit");
}

TEST_F(Resources, AcceleratorsAreControlKeys) {
    const auto [pData, nSize] = Data(RT_ACCELERATOR, MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_EQ(nSize, 5 * sizeof(ACCELTABLEENTRY));
    const auto* pEntries = reinterpret_cast<const ACCELTABLEENTRY*>(pData);
    const struct {
        WORD key;
        UINT cmd;
    } expected[] = {{'N', 57600}, {'Z', 57643}, {'X', 57635}, {'C', 57634}, {'V', 57637}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(pEntries[i].wAscii, expected[i].key);
        EXPECT_EQ(pEntries[i].wId, expected[i].cmd);
        // Masking with 0x7F keeps the end bit out of this comparison.
        EXPECT_EQ(pEntries[i].fFlags & 0x7F, 0x09) << "virtual key with Control";
        EXPECT_EQ((pEntries[i].fFlags & 0x80) != 0, i == 4) << "last-entry mark";
    }
}

TEST_F(Resources, VersionRecord) {
    const auto [pData, nSize] = Data(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO));
    ASSERT_EQ(nSize, sizeof(VERSION_RECORD));
    const auto* pVersion = reinterpret_cast<const VERSION_RECORD*>(pData);
    EXPECT_EQ(pVersion->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(pVersion->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(pVersion->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(pVersion->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(pVersion->wLanguage, 0x0409);
    EXPECT_EQ(pVersion->wCodePage, 1252);
    std::u16string internalName, fileName;
    // Scans every pair, so the keys may come in any order; an absent key leaves its string empty
    // and fails below.
    for (const VERSION_STRING& s : pVersion->strings) {
        if (std::u16string(s.pKey) == u"InternalName") {
            internalName = s.pValue;
        } else if (std::u16string(s.pKey) == u"OriginalFilename") {
            fileName = s.pValue;
        }
    }
    EXPECT_EQ(internalName, u"Tarvo.exe");
    EXPECT_EQ(fileName, u"Tarvo.exe");
}

TEST_F(Resources, HighResolutionMarkerIsFoundWhateverTheCase) {
    // Type and name are strings, not MAKEINTRESOURCEW ids, so this takes the lookup-by-name path.
    const auto [pData, nSize] = Data(u"ceux", u"hi_res_aware");
    ASSERT_EQ(nSize, 2u);
    // The two bytes are read as a little-endian 16-bit value.
    EXPECT_EQ(pData[0] | (pData[1] << 8), 1);
}

TEST_F(Resources, IconGroupHoldsThreeImages) {
    // The group is laid out as an icon file: a 6-byte header of reserved word, type and count,
    // then one 16-byte entry per image with width, height, bit count at bytes 6 and 7, byte count
    // at 8 and offset at 12.
    const auto [pData, nSize] = Data(RT_GROUP_ICON, MAKEINTRESOURCEW(IDR_MAINFRAME));
    // At least 54 bytes, so all three entries can be read.
    ASSERT_GE(nSize, 6u + 3 * 16);
    EXPECT_EQ(pData[2] | (pData[3] << 8), 1); // an icon directory
    ASSERT_EQ(pData[4] | (pData[5] << 8), 3);
    const struct { int nSize, nBits; } expected[] = {{32, 4}, {16, 4}, {32, 8}};
    for (int i = 0; i < 3; ++i) {
        const uint8_t* pEntry = pData + 6 + 16 * i;
        EXPECT_EQ(pEntry[0], expected[i].nSize);
        EXPECT_EQ(pEntry[1], expected[i].nSize);
        EXPECT_EQ(pEntry[6] | (pEntry[7] << 8), expected[i].nBits);
        uint32_t nBytes = 0, nOffset = 0;
        // memcpy reads the 32-bit fields without assuming alignment.
        std::memcpy(&nBytes, pEntry + 8, 4);
        std::memcpy(&nOffset, pEntry + 12, 4);
        // Each image must lie inside the resource: an offset of 54 with 744 bytes needs a resource
        // of at least 798.
        EXPECT_LE(nOffset + nBytes, nSize);
    }
}

TEST_F(Resources, DesktopIconsArePngsOfTheirSize) {
    // Each size is also the resource id, so one number checks both the id and the decoded
    // dimensions.
    for (int nSize : {48, 64, 128, 256}) {
        const auto [pData, nBytes] = Data(RT_PNG, MAKEINTRESOURCEW(static_cast<WORD>(nSize)));
        ASSERT_NE(pData, nullptr) << nSize;
        PngHeader header;
        ASSERT_TRUE(ReadPngHeader(pData, nBytes, &header)) << nSize;
        EXPECT_EQ(header.nWidth, nSize);
        EXPECT_EQ(header.nHeight, nSize);
        EXPECT_TRUE(header.bAlpha);
    }
}

TEST_F(Resources, LookupsFailAsThePlatformsDo) {
    // Cleared first, so the error read back can only come from the failed lookup.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(133), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A handle naming no module gives ERROR_INVALID_HANDLE instead of ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(0x1234), MAKEINTRESOURCEW(132), RT_BITMAP),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A resource handle is only good with the module it came from.
    const RESOURCE_ENTRY other[] = {{RT_RCDATA, MAKEINTRESOURCEW(1), "x", 1}};
    // A second module built from a one-entry table holding a single byte.
    HMODULE hOther = CreateResourceModule(other);
    HRSRC hSkin = FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_SKIN), RT_BITMAP);
    ASSERT_NE(hSkin, nullptr);
    // Another module given the skin's handle reports size 0, not the skin's size.
    EXPECT_EQ(SizeofResource(hOther, hSkin), 0u);
    EXPECT_EQ(GetModuleHandleW(u"other.dll"), nullptr);
}

// The skin: 480 x 536 in 8 bits, drawn to the screen's geometry.
class Skin : public Resources {
protected:
    // Selecting the bitmap into a memory DC is what lets GetPixel read the skin; m_hOld keeps the
    // DC's original object.
    void SetUp() override {
        m_hBitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_SKIN));
        ASSERT_NE(m_hBitmap, nullptr);
        m_hdc = CreateCompatibleDC(nullptr);
        m_hOld = SelectObject(m_hdc, m_hBitmap);
    }
    void TearDown() override {
        // The original object goes back first, so the skin is no longer selected when DeleteObject
        // frees it.
        SelectObject(m_hdc, m_hOld);
        DeleteDC(m_hdc);
        DeleteObject(m_hBitmap);
    }
    // Checks a half-open rectangle, right and bottom excluded, and reports only the first
    // differing pixel.
    bool AllPixels(const RECT& r, COLORREF cr) const {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                if (GetPixel(m_hdc, x, y) != cr) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                                  << GetPixel(m_hdc, x, y);
                    return false;
                }
            }
        }
        return true;
    }

    HBITMAP m_hBitmap = nullptr;
    HDC m_hdc = nullptr;
    HGDIOBJ m_hOld = nullptr;
};

TEST_F(Skin, IsAPalettisedBitmapOfTheScreensSize) {
    BITMAP bm{};
    // GetObjectW returns 0 on failure, so the fields are checked only once filled.
    ASSERT_NE(GetObjectW(m_hBitmap, sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmWidth, 480);
    EXPECT_EQ(bm.bmHeight, 536);
    EXPECT_EQ(bm.bmBitsPixel, 8);
}

TEST_F(Skin, DisplayAreaIsBlackFromX77AndY53To411) {
    // RECT{77, 53, 480, 411} covers x 77 to 479 and y 53 to 410; the three probes below sit one
    // pixel past its left, top and bottom edges.
    EXPECT_TRUE(AllPixels(RECT{77, 53, 480, 411}, RGB(0, 0, 0)));
    EXPECT_NE(GetPixel(m_hdc, 76, 200), RGB(0, 0, 0));
    EXPECT_NE(GetPixel(m_hdc, 300, 52), RGB(0, 0, 0));
    EXPECT_NE(GetPixel(m_hdc, 300, 411), RGB(0, 0, 0));
}

TEST_F(Skin, FrameIsTheDarkFrameColour) {
    const COLORREF frame = RGB(52, 46, 44);
    const POINT points[] = {{20, 60}, {60, 400}, {300, 44}, {10, 300}, {260, 520}, {479, 535}};
    for (POINT pt : points) {
        EXPECT_EQ(GetPixel(m_hdc, pt.x, pt.y), frame) << pt.x << "," << pt.y;
    }
}

TEST_F(Skin, StripUnderTheDisplayIsADarkerGrey) {
    // The strip colour is sampled from the bitmap, so only its uniformity and greyness are fixed,
    // not an exact value.
    const COLORREF strip = GetPixel(m_hdc, 300, 430);
    EXPECT_TRUE(AllPixels(RECT{156, 413, 480, 458}, strip));
    EXPECT_EQ(GetRValue(strip), GetGValue(strip));
    // 52 is the frame colour's red component.
    EXPECT_LT(GetRValue(strip), 52);             // darker than the frame
    EXPECT_NE(GetPixel(m_hdc, 300, 470), strip); // the strip ends above y = 459
}

TEST_F(Skin, ButtonIsALightGreyRoundedPictureInsideItsRectangle) {
    const auto isLightGrey = [](COLORREF c) {
        return GetRValue(c) >= 170 && GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
    };
    EXPECT_TRUE(isLightGrey(GetPixel(m_hdc, 76, 480)));
    EXPECT_TRUE(isLightGrey(GetPixel(m_hdc, 30, 440)));
    // Rounded: the rectangle's corners are not the button's.
    EXPECT_FALSE(isLightGrey(GetPixel(m_hdc, 3, 426)));
    EXPECT_FALSE(isLightGrey(GetPixel(m_hdc, 148, 534)));
    // Nothing of it lies outside its rectangle.
    for (int y = 420; y < 536; ++y) {
        EXPECT_FALSE(isLightGrey(GetPixel(m_hdc, 2, y))) << y;
        EXPECT_FALSE(isLightGrey(GetPixel(m_hdc, 149, y))) << y;
    }
    for (int x = 0; x < 152; ++x) {
        EXPECT_FALSE(isLightGrey(GetPixel(m_hdc, x, 425))) << x;
    }
}

} // namespace
