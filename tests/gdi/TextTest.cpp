// Text: faces found in the Wine folder or through fontconfig, the
// platform's sizes and line placement, and DrawTextW's alignment and
// clipping.
#include "GdiTestSupport.h"
#include "platform/gdi/Fonts.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

constexpr COLORREF kBack = RGB(0, 0, 0);
constexpr COLORREF kInk = RGB(255, 255, 255);

// Draws a text with a font into a fresh target and returns the ink's box.
struct Drawn {
    RECT ink;
    int nResult;
};

Drawn DrawInto(MemoryTarget& target, std::u16string_view text, LONG lfHeight, RECT rect,
               UINT nFormat, std::u16string_view face = u"Tahoma") {
    const LOGFONTW lf = MakeLogFont(face, lfHeight);
    HFONT hFont = CreateFontIndirectW(&lf);
    HGDIOBJ hOld = SelectObject(target.Dc(), hFont);
    SetBkMode(target.Dc(), TRANSPARENT);
    SetTextColor(target.Dc(), kInk);
    const int nResult =
        DrawTextW(target.Dc(), text.data(), static_cast<int>(text.size()), &rect, nFormat);
    SelectObject(target.Dc(), hOld);
    DeleteObject(hFont);
    return Drawn{target.Ink(kBack), nResult};
}

TEST(Fonts, TahomaResolvesToTheTahomaMetricFace) {
    const Gdi::FontInstance font = Gdi::ResolveFont(MakeLogFont(u"Tahoma", -35));
    EXPECT_STREQ(Gdi::FaceFamily(font), "Tahoma");
    // The baseline sits the OS/2 win ascent below the top (2049 of 2048
    // units), not the typographic ascent, which is 8 pixels less here.
    EXPECT_EQ(font.nPixelSize, 35);
    EXPECT_EQ(font.nAscent, 35);
    EXPECT_EQ(font.nDescent, 7);
}

// The Wine folder has Tahoma regular and bold only: the style picks the
// face, the slant first and then the weight, as fontconfig ranks them.
TEST(Fonts, TahomaStylesPickTheFolderFaceOfTheirWeight) {
    const auto resolve = [](LONG lfWeight, BYTE lfItalic) {
        LOGFONTW lf = MakeLogFont(u"Tahoma", -20);
        lf.lfWeight = lfWeight;
        lf.lfItalic = lfItalic;
        return Gdi::ResolveFont(lf);
    };
    const Gdi::FontInstance regular = resolve(FW_NORMAL, 0);
    const Gdi::FontInstance bold = resolve(FW_BOLD, 0);
    ASSERT_NE(regular.pFace, nullptr);
    ASSERT_NE(bold.pFace, nullptr);
    EXPECT_NE(regular.pFace, bold.pFace);
    EXPECT_STREQ(Gdi::FaceFamily(bold), "Tahoma");
    EXPECT_EQ(resolve(FW_NORMAL, 1).pFace, regular.pFace); // no italic face: the upright one
    EXPECT_EQ(resolve(FW_BOLD, 1).pFace, bold.pFace);
    EXPECT_EQ(resolve(599, 0).pFace, regular.pFace); // bold from weight 600 on
}

TEST(Fonts, PositiveHeightIsTheCellHeight) {
    const Gdi::FontInstance font = Gdi::ResolveFont(MakeLogFont(u"Tahoma", 42));
    EXPECT_EQ(font.nPixelSize, 35); // 42 * 2048 / (2049 + 423)
    EXPECT_EQ(font.nAscent + font.nDescent, 42);
}

TEST(Fonts, AMissingFaceFallsBackToDejaVuSansWithOneWarning) {
    testing::internal::CaptureStderr();
    const Gdi::FontInstance first = Gdi::ResolveFont(MakeLogFont(u"No Such Face 9", -20));
    const Gdi::FontInstance second = Gdi::ResolveFont(MakeLogFont(u"No Such Face 9", -30));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(Gdi::FaceFamily(first), "DejaVu Sans");
    EXPECT_STREQ(Gdi::FaceFamily(second), "DejaVu Sans");
    EXPECT_NE(err.find("No Such Face 9"), std::string::npos);
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err; // one line
}

TEST(DrawText, BaselineIsTheWinAscentBelowTheTop) {
    MemoryTarget target(100, 60, kBack);
    const Drawn d = DrawInto(target, u"H", -35, RECT{0, 5, 100, 40}, DT_NOCLIP);
    EXPECT_EQ(d.ink.bottom, 5 + 35); // H stands on the baseline
    EXPECT_EQ(d.nResult, 42);        // one line: win ascent + win descent
}

// Each line is centred on its own; without DT_SINGLELINE, DT_VCENTER does
// not move the text, and lines follow one line height apart.
TEST(DrawText, CentresEachLineAndStartsAtTheTop) {
    MemoryTarget target(200, 200, kBack);
    const RECT rect{20, 30, 180, 60};
    const Drawn d = DrawInto(target, u"H\r\nHHH\nH", -20, rect, DT_CENTER | DT_VCENTER | DT_NOCLIP);
    SIZE one{}, three{};
    {
        const LOGFONTW lf = MakeLogFont(u"Tahoma", -20);
        HFONT hFont = CreateFontIndirectW(&lf);
        HGDIOBJ hOld = SelectObject(target.Dc(), hFont);
        GetTextExtentPoint32W(target.Dc(), u"H", 1, &one);
        GetTextExtentPoint32W(target.Dc(), u"HHH", 3, &three);
        SelectObject(target.Dc(), hOld);
        DeleteObject(hFont);
    }
    EXPECT_EQ(d.nResult, 3 * one.cy);
    // Not clipped: the third line's H stands on its baseline, two line
    // heights and one ascent (20 pixels here) below the top, under the
    // rectangle.
    EXPECT_EQ(d.ink.bottom, 30 + 2 * one.cy + 20);
    EXPECT_GE(d.ink.top, 30);
    EXPECT_LT(d.ink.top, 30 + one.cy / 2);
    // The widest line is the middle one, centred in the rectangle.
    const int nMiddle = (rect.left + rect.right) / 2;
    EXPECT_NEAR((d.ink.left + d.ink.right) / 2.0, nMiddle, 2.0);
    EXPECT_NEAR(d.ink.right - d.ink.left, three.cx, 3);
}

TEST(DrawText, SingleLineCentresVertically) {
    MemoryTarget target(200, 200, kBack);
    const RECT rect{0, 0, 200, 200};
    const Drawn top = DrawInto(target, u"H", -20, rect, DT_CENTER | DT_VCENTER);
    MemoryTarget target2(200, 200, kBack);
    const Drawn centred =
        DrawInto(target2, u"H", -20, rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EXPECT_LT(top.ink.bottom, 40);
    EXPECT_GT(centred.ink.top, 80);
    EXPECT_LT(centred.ink.bottom, 120);
}

// Without DT_NOCLIP the rectangle clips; with it only the bitmap does.
TEST(DrawText, ClipsToTheRectangleUnlessToldNotTo) {
    const RECT narrow{90, 10, 110, 40};
    MemoryTarget clipped(200, 60, kBack);
    const Drawn c = DrawInto(clipped, u"Milliseconds", -20, narrow, DT_CENTER);
    MemoryTarget free(200, 60, kBack);
    const Drawn f = DrawInto(free, u"Milliseconds", -20, narrow, DT_CENTER | DT_NOCLIP);
    EXPECT_GE(c.ink.left, narrow.left);
    EXPECT_LE(c.ink.right, narrow.right);
    EXPECT_LT(f.ink.left, narrow.left - 20);
    EXPECT_GT(f.ink.right, narrow.right + 20);
}

TEST(DrawText, OpaqueModeFillsTheTextCell) {
    MemoryTarget target(100, 40, kBack);
    const LOGFONTW lf = MakeLogFont(u"Tahoma", -16);
    HFONT hFont = CreateFontIndirectW(&lf);
    HGDIOBJ hOld = SelectObject(target.Dc(), hFont);
    SetBkMode(target.Dc(), OPAQUE);
    SetBkColor(target.Dc(), RGB(0, 0, 200));
    SetTextColor(target.Dc(), kInk);
    RECT rect{10, 5, 100, 40};
    SIZE size{};
    GetTextExtentPoint32W(target.Dc(), u"ab", 2, &size);
    DrawTextW(target.Dc(), u"ab", 2, &rect, 0);
    SelectObject(target.Dc(), hOld);
    DeleteObject(hFont);
    EXPECT_EQ(target.Ink(kBack).left, 10);
    EXPECT_EQ(target.Ink(kBack).top, 5);
    EXPECT_EQ(target.Ink(kBack).right, 10 + size.cx);
    EXPECT_EQ(target.Ink(kBack).bottom, 5 + size.cy);
}

// Anti-aliased edges blend the text colour into what lies beneath.
TEST(DrawText, BlendsEdgesWithTheBackground) {
    MemoryTarget target(100, 50, RGB(0, 0, 0));
    DrawInto(target, u"O", -40, RECT{0, 0, 100, 50}, DT_CENTER);
    const GDI_PIXELS p = target.Pixels();
    bool bPartial = false;
    for (int i = 0; i < p.nWidth * p.nHeight && !bPartial; ++i) {
        const uint32_t px = p.pPixels[i];
        bPartial = px != 0 && px != 0xFFFFFF && (px >> 16) == (px & 0xFF);
    }
    EXPECT_TRUE(bPartial);
}

TEST(DrawText, EmptyTextDrawsNothing) {
    MemoryTarget target(50, 50, kBack);
    const Drawn d = DrawInto(target, u"", -20, RECT{0, 0, 50, 50}, DT_CENTER | DT_NOCLIP);
    EXPECT_EQ(d.ink.right, 0);
}

} // namespace

namespace {

// Rectangles at the ends of the coordinate range, as a caller's arithmetic
// gone wrong could pass: the centring, the placement and the clip must not
// overflow (the undefined-behaviour sanitizer sees it if they do), and a
// rectangle far off the bitmap draws nothing.
TEST(DrawText, RectanglesAtTheEndsOfTheRangeDoNotOverflow) {
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    const UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    struct Case {
        RECT rect;
        UINT nFormat;
        bool bInk; // false: far off the bitmap
    };
    const Case cases[] = {
        {{kMin, kMin, kMax, kMax}, kCentred, true},
        {{kMax, kMax, kMin, kMin}, kCentred, true},
        {{kMin, kMin, kMin, kMin}, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP, false},
        {{kMax - 1, kMax - 1, kMax, kMax}, DT_NOCLIP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nFormat);
        MemoryTarget target(40, 30, kBack);
        const Drawn d = DrawInto(target, u"HH\nH", -12, c.rect, c.nFormat);
        if (!c.bInk) {
            EXPECT_LE(d.ink.right, d.ink.left); // nothing lands on the bitmap
        }
    }
    // The measured rectangle stays ordered at the top of the range.
    MemoryTarget target(40, 30, kBack);
    RECT rect{kMax - 1, kMax - 1, kMax, kMax};
    const LOGFONTW lf = MakeLogFont(u"Tahoma", -12);
    HFONT hFont = CreateFontIndirectW(&lf);
    HGDIOBJ hOld = SelectObject(target.Dc(), hFont);
    EXPECT_GT(DrawTextW(target.Dc(), u"HH", 2, &rect, DT_CALCRECT), 0);
    EXPECT_GE(rect.right, rect.left);
    SelectObject(target.Dc(), hOld);
    DeleteObject(hFont);
}

} // namespace
