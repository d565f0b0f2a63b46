// The bitmap engine: block transfers clipped to both bitmaps, and
// palettised bitmaps from resources drawn through their palette.
#include "GdiTestSupport.h"
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// These are the 0xRRGGBB values that At() reads from a target's pixels; MakeDib writes the same
// colours with their bytes in blue, green, red order.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Appends v as four little-endian bytes, the byte order of every header field.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// A 3 x 2 device-independent bitmap whose top row is red, green, blue and
// bottom row white, green, red, in the given depth and row order.
std::vector<uint8_t> MakeDib(int nBits, bool bTopDown) {
    // The 40 bytes follow the BITMAPINFOHEADER layout: header size, width 3, height -2 for
    // top-down rows or 2 for bottom-up, a two-byte plane count of 1, a two-byte bit depth, and six
    // zero 32-bit fields.
    std::vector<uint8_t> dib;
    Put32(dib, 40);
    Put32(dib, 3);
    Put32(dib, static_cast<uint32_t>(bTopDown ? -2 : 2));
    dib.insert(dib.end(), {1, 0, static_cast<uint8_t>(nBits), 0});
    for (int i = 0; i < 6; ++i) {
        Put32(dib, 0);
    }
    // Each row is given as indices into colours: 0 red, 1 green, 2 blue, 3 white.
    const uint8_t top[3] = {0, 1, 2};
    const uint8_t bottom[3] = {3, 1, 0};
    const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
    if (nBits <= 8) {
        // Offset 32 is the low byte of the colour-count field, the fifth of the six zero fields.
        dib[32] = 4; // four palette entries
        for (uint32_t c : colours) {
            // Each palette entry is stored as blue, green, red and a zero byte.
            dib.insert(dib.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                   static_cast<uint8_t>(c >> 16), 0});
        }
    }
    // A bottom-up bitmap stores its last picture row first, so the rows are swapped unless
    // bTopDown is set.
    const uint8_t* rows[2] = {bTopDown ? top : bottom, bTopDown ? bottom : top};
    for (const uint8_t* row : rows) {
        std::vector<uint8_t> bytes;
        if (nBits == 8) {
            bytes.assign(row, row + 3);
        } else if (nBits == 4) {
            // At 4 bits two pixels share a byte, the first in the high nibble: the top row {0, 1,
            // 2} becomes 0x01 and 0x20.
            bytes = {static_cast<uint8_t>(row[0] << 4 | row[1]), static_cast<uint8_t>(row[2] << 4)};
        } else {
            // At 24 bits each pixel is its colour's three bytes, blue first, so red is written as
            // 00 00 FF.
            for (int x = 0; x < 3; ++x) {
                const uint32_t c = colours[row[x]];
                bytes.insert(bytes.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                           static_cast<uint8_t>(c >> 16)});
            }
        }
        // Each row is padded to a multiple of four bytes: 3 bytes at 8 bits become 4, 2 bytes at 4
        // bits become 4, and 9 bytes at 24 bits become 12.
        bytes.resize(((bytes.size() + 3) / 4) * 4, 0);
        dib.insert(dib.end(), bytes.begin(), bytes.end());
    }
    return dib;
}

struct DibCase {
    int nBits;
    bool bTopDown;
    WORD nExpectedBits; // what the bitmap keeps
};

class ResourceBitmap : public testing::TestWithParam<DibCase> {};

TEST_P(ResourceBitmap, DrawsThroughItsPaletteRightWayUp) {
    const DibCase c = GetParam();
    const std::vector<uint8_t> dib = MakeDib(c.nBits, c.bTopDown);
    const RESOURCE_ENTRY entries[] = {
        {RT_BITMAP, MAKEINTRESOURCEW(7), dib.data(), static_cast<DWORD>(dib.size())}};
    HMODULE hModule = CreateResourceModule(entries);
    HBITMAP hBitmap = LoadBitmapW(hModule, MAKEINTRESOURCEW(7));
    ASSERT_NE(hBitmap, nullptr);
    BITMAP bm{};
    GetObjectW(hBitmap, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    EXPECT_EQ(bm.bmBitsPixel, c.nExpectedBits);

    // The 4 x 3 target leaves a one-pixel border at left and top to show that nothing lands
    // outside the copy; RGB(1, 2, 3) reads back from the pixels as 0x010203.
    MemoryTarget target(4, 3, RGB(1, 2, 3));
    HDC hdc = CreateCompatibleDC(target.Dc());
    HGDIOBJ hOld = SelectObject(hdc, hBitmap);
    // Target pixel (x + 1, y + 1) must show source pixel (x, y); the second-row checks of white
    // and red would come out swapped if the row order were read wrongly.
    ASSERT_TRUE(BitBlt(target.Dc(), 1, 1, 3, 2, hdc, 0, 0, SRCCOPY));
    EXPECT_EQ(target.At(1, 1), kRed);
    EXPECT_EQ(target.At(2, 1), kGreen);
    EXPECT_EQ(target.At(3, 1), kBlue);
    EXPECT_EQ(target.At(1, 2), kWhite);
    EXPECT_EQ(target.At(3, 2), kRed);
    EXPECT_EQ(target.At(0, 0), 0x010203u); // outside the copy
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    EXPECT_TRUE(DeleteObject(hBitmap));
}

// The 4-bit case is expected to be held at 8 bits, and both 24-bit cases at 32 bits.
INSTANTIATE_TEST_SUITE_P(Depths, ResourceBitmap,
                         testing::Values(DibCase{8, false, 8}, DibCase{8, true, 8},
                                         DibCase{4, false, 8}, DibCase{24, false, 32},
                                         DibCase{24, true, 32}));

TEST(ResourceBitmaps, MissingOrDamagedResourcesLoadNothing) {
    std::vector<uint8_t> dib = MakeDib(8, false);
    // Without its last three bytes, the pixel data is shorter than the header's size and depth
    // require.
    std::vector<uint8_t> cut(dib.begin(), dib.end() - 3); // rows missing
    const RESOURCE_ENTRY entries[] = {
        {RT_BITMAP, MAKEINTRESOURCEW(1), cut.data(), static_cast<DWORD>(cut.size())},
        {RT_RCDATA, MAKEINTRESOURCEW(2), dib.data(), static_cast<DWORD>(dib.size())}};
    HMODULE hModule = CreateResourceModule(entries);
    EXPECT_EQ(LoadBitmapW(hModule, MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_EQ(LoadBitmapW(hModule, MAKEINTRESOURCEW(2)), nullptr); // not a bitmap resource
    // Id 3 has no entry at all, and GetLastError is read straight after this lookup, so the error
    // checked is the one this call set.
    EXPECT_EQ(LoadBitmapW(hModule, MAKEINTRESOURCEW(3)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Palettised bitmaps are read-only pictures here.
TEST(ResourceBitmaps, DrawingIntoAPalettisedBitmapIsNotSupported) {
    const std::vector<uint8_t> dib = MakeDib(8, false);
    const RESOURCE_ENTRY entries[] = {
        {RT_BITMAP, MAKEINTRESOURCEW(1), dib.data(), static_cast<DWORD>(dib.size())}};
    HBITMAP hBitmap = LoadBitmapW(CreateResourceModule(entries), MAKEINTRESOURCEW(1));
    MemoryTarget source(3, 2, RGB(9, 9, 9));
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ hOld = SelectObject(hdc, hBitmap);
    // Copying into the context that holds the palettised bitmap is refused.
    EXPECT_FALSE(BitBlt(hdc, 0, 0, 3, 2, source.Dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // The top-left pixel of MakeDib(8, false) is palette index 0, which is red.
    EXPECT_EQ(GetPixel(hdc, 0, 0), RGB(255, 0, 0)); // unchanged: the top-left is red
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    DeleteObject(hBitmap);
}

struct BlitCase {
    const char* pName;
    int x, y, w, h, xSrc, ySrc;
    RECT expected; // where the destination changed, in the 6 x 6 target
};

// A 4 x 4 source of distinct pixels copied into a 6 x 6 target: only the
// part that lies inside both bitmaps moves, and each pixel lands where its
// offset says.
TEST(BitBlt, ClipsToBothBitmaps) {
    // The worked clips: at (4, 3) the 6 x 6 target keeps x 4 to 6 and y 3 to 6; at (-2, -1) only
    // source columns 2 and 3 and rows 1 to 3 land, at x 0 to 2 and y 0 to 3; a source origin of
    // (-1, -3) leaves source columns 0 to 2 at x 1 to 4 and source row 0 at y 3.
    const BlitCase cases[] = {
        {"inside", 1, 1, 4, 4, 0, 0, {1, 1, 5, 5}},
        {"past the target's right and bottom", 4, 3, 4, 4, 0, 0, {4, 3, 6, 6}},
        {"before the target's left and top", -2, -1, 4, 4, 0, 0, {0, 0, 2, 3}},
        {"past the source's edge", 0, 0, 6, 6, 2, 1, {0, 0, 2, 3}},
        {"before the source's start", 0, 0, 4, 4, -1, -3, {1, 3, 4, 4}},
        {"nothing in common", 0, 0, 4, 4, 4, 0, {0, 0, 0, 0}},
        {"empty size", 0, 0, 0, 3, 0, 0, {0, 0, 0, 0}},
    };
    MemoryTarget source(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Each source pixel encodes its own position and none is black, so Ink finds every
            // copied pixel and the check below can trace a pixel back to its source.
            SetPixel(source.Dc(), x, y,
                     RGB(static_cast<BYTE>(10 + x), static_cast<BYTE>(20 + y), 7));
        }
    }
    for (const BlitCase& c : cases) {
        // A fresh black target for each case means Ink measures only that case's copy.
        MemoryTarget target(6, 6, RGB(0, 0, 0));
        EXPECT_TRUE(BitBlt(target.Dc(), c.x, c.y, c.w, c.h, source.Dc(), c.xSrc, c.ySrc, SRCCOPY))
            << c.pName;
        const RECT ink = target.Ink(RGB(0, 0, 0));
        EXPECT_TRUE(ink.left == c.expected.left && ink.top == c.expected.top &&
                    ink.right == c.expected.right && ink.bottom == c.expected.bottom)
            << c.pName << ": changed " << ink.left << "," << ink.top << "," << ink.right << ","
            << ink.bottom;
        // This maps the top-left changed pixel back to the source. For "before the source's start"
        // it gives 1 - 0 + (-1) = 0 and 3 - 0 + (-3) = 0, so the pixel must be RGB(10, 20, 7).
        if (ink.right > ink.left) {
            const int sx = ink.left - c.x + c.xSrc;
            const int sy = ink.top - c.y + c.ySrc;
            EXPECT_EQ(GetPixel(target.Dc(), ink.left, ink.top),
                      RGB(static_cast<BYTE>(10 + sx), static_cast<BYTE>(20 + sy), 7))
                << c.pName;
        }
    }
}

TEST(BitBlt, OnlySourceCopyIsSupported) {
    MemoryTarget a(2, 2), b(2, 2);
    EXPECT_FALSE(BitBlt(a.Dc(), 0, 0, 2, 2, b.Dc(), 0, 0, 0x00EE0086 /* SRCPAINT */));
    // A refused raster operation reports ERROR_NOT_SUPPORTED rather than a handle or parameter
    // error.
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

// A context over pixels that a window host owns draws straight into them,
// limited to their size.
TEST(PixelsContext, DrawsIntoTheHostsMemory) {
    // Each row holds five values but the picture is 4 wide, so index y * 5 + 4 is padding.
    std::vector<uint32_t> pixels(5 * 3, 0xABCDEF); // stride 5, width 4
    HDC hdc = CreatePixelsDC(pixels.data(), 4, 3, 5);
    ASSERT_NE(hdc, nullptr);
    MemoryTarget source(8, 8, RGB(0x11, 0x22, 0x33));
    // The 8 x 8 copy is clipped to the host's 4 x 3 pixels.
    EXPECT_TRUE(BitBlt(hdc, 0, 0, 8, 8, source.Dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(pixels[0], 0x112233u);
    EXPECT_EQ(pixels[3], 0x112233u);
    EXPECT_EQ(pixels[4], 0xABCDEFu); // the stride's spare column is not the picture's
    // Index 2 * 5 + 3 is x 3 on row 2, the last pixel of the picture.
    EXPECT_EQ(pixels[2 * 5 + 3], 0x112233u);
    HDC hdcMemory = CreateCompatibleDC(hdc);
    HBITMAP hBitmap = CreateCompatibleBitmap(hdc, 2, 2);
    // Selecting a bitmap into a pixels context returns null, and the host's pixels stay in place.
    EXPECT_EQ(SelectObject(hdc, hBitmap), nullptr); // a window's context keeps its pixels
    EXPECT_TRUE(DeleteObject(hBitmap));
    EXPECT_TRUE(DeleteDC(hdcMemory));
    EXPECT_TRUE(DeleteDC(hdc));
    // A width of 6 cannot fit a stride of 5 values, so no context is made.
    EXPECT_EQ(CreatePixelsDC(pixels.data(), 6, 3, 5), nullptr); // stride shorter than a row
}

} // namespace
