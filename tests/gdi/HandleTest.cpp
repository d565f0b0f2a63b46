// Handles of the drawing services: checked on every call, never reused,
// and selection rules as the platform has them.
#include "GdiTestSupport.h"
#include "platform/kernel/Kernel.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

// MakeHandles makes a new set on each call, so the live and dead sets never share a handle.
struct Handles {
    HDC hdc;
    HBITMAP hBitmap;
    HFONT hFont;
};

// The bitmap is created for the new context but not selected into it, so it can be deleted on its
// own.
Handles MakeHandles() {
    HDC hdc = CreateCompatibleDC(nullptr);
    const LOGFONTW lf = MakeLogFont(u"Tahoma", -12);
    return Handles{hdc, CreateCompatibleBitmap(hdc, 4, 4), CreateFontIndirectW(&lf)};
}

// A call returns true when it failed, so every entry is checked the same way, and the loop then
// checks the error it set.
struct BadCall {
    const char* pName;
    std::function<bool(const Handles& live, const Handles& dead)> call; // true: it failed
};

// Each call with a handle of a deleted object or of the wrong kind fails
// with ERROR_INVALID_HANDLE and changes nothing.
TEST(GdiHandles, CallsOnDeletedOrWrongKindHandlesFail) {
    // The bitmap and font are deleted before their context; the bitmap was never selected, so its
    // deletion is not held up.
    Handles dead = MakeHandles();
    ASSERT_TRUE(DeleteObject(dead.hBitmap));
    ASSERT_TRUE(DeleteObject(dead.hFont));
    ASSERT_TRUE(DeleteDC(dead.hdc));
    Handles live = MakeHandles();
    // The handle of a live bitmap is passed where a context is expected, which tests the
    // wrong-kind check rather than the dead-handle check.
    HDC hdcAsBitmap = reinterpret_cast<HDC>(live.hBitmap);
    const RECT r{0, 0, 4, 4};
    const BadCall calls[] = {
        {"DeleteDC twice", [](auto&, auto& d) { return !DeleteDC(d.hdc); }},
        {"DeleteObject twice", [](auto&, auto& d) { return !DeleteObject(d.hBitmap); }},
        {"DeleteDC on a bitmap",
         [](auto& l, auto&) { return !DeleteDC(reinterpret_cast<HDC>(l.hBitmap)); }},
        {"DeleteObject on a context", [](auto& l, auto&) { return !DeleteObject(l.hdc); }},
        {"SelectObject into a dead context",
         [](auto& l, auto& d) { return SelectObject(d.hdc, l.hBitmap) == nullptr; }},
        {"SelectObject of a dead bitmap",
         [](auto& l, auto& d) { return SelectObject(l.hdc, d.hBitmap) == nullptr; }},
        {"SelectObject of a dead font",
         [](auto& l, auto& d) { return SelectObject(l.hdc, d.hFont) == nullptr; }},
        {"SelectObject of a context",
         [](auto& l, auto&) { return SelectObject(l.hdc, l.hdc) == nullptr; }},
        {"GetObject of a dead bitmap",
         [](auto&, auto& d) {
             BITMAP bm{};
             return GetObjectW(d.hBitmap, sizeof bm, &bm) == 0;
         }},
        {"CreateCompatibleDC from a dead context",
         [](auto&, auto& d) { return CreateCompatibleDC(d.hdc) == nullptr; }},
        {"CreateCompatibleBitmap for a dead context",
         [](auto&, auto& d) { return CreateCompatibleBitmap(d.hdc, 2, 2) == nullptr; }},
        {"BitBlt from a dead context",
         [](auto& l, auto& d) { return !BitBlt(l.hdc, 0, 0, 1, 1, d.hdc, 0, 0, SRCCOPY); }},
        {"BitBlt with a bitmap as context",
         [hdcAsBitmap](auto& l, auto&) {
             return !BitBlt(hdcAsBitmap, 0, 0, 1, 1, l.hdc, 0, 0, SRCCOPY);
         }},
        {"SetBkMode on a dead context",
         [](auto&, auto& d) { return SetBkMode(d.hdc, OPAQUE) == 0; }},
        {"SetTextColor on a dead context",
         [](auto&, auto& d) { return SetTextColor(d.hdc, 0) == CLR_INVALID; }},
        {"DrawText on a dead context",
         [r](auto&, auto& d) {
             RECT rc = r;
             return DrawTextW(d.hdc, u"x", 1, &rc, 0) == 0;
         }},
        {"GetPixel on a dead context",
         [](auto&, auto& d) { return GetPixel(d.hdc, 0, 0) == CLR_INVALID; }},
    };
    for (const BadCall& c : calls) {
        // The error is reset before each call, so the ERROR_INVALID_HANDLE check can only pass if
        // this call set it.
        SetLastError(ERROR_SUCCESS);
        EXPECT_TRUE(c.call(live, dead)) << c.pName;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.pName;
    }
    // The live objects are untouched by all of that.
    EXPECT_NE(SelectObject(live.hdc, live.hBitmap), nullptr);
    // After every failed call, the live context must still take its bitmap, and the test expects
    // the new bitmap's corner to read black.
    EXPECT_EQ(GetPixel(live.hdc, 3, 3), RGB(0, 0, 0));
    EXPECT_TRUE(DeleteDC(live.hdc));
    EXPECT_TRUE(DeleteObject(live.hBitmap));
    EXPECT_TRUE(DeleteObject(live.hFont));
}

// A freed slot is used again, but never its handle value: the old handle
// stays dead even when a new object sits where it was.
TEST(GdiHandles, ValuesAreNeverReused) {
    std::set<HDC> seen;
    HDC hFirst = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(hFirst));
    // The first handle is recorded and freed before the loop, so the loop's new contexts may reuse
    // its slot.
    seen.insert(hFirst);
    for (int i = 0; i < 1000; ++i) {
        HDC hdc = CreateCompatibleDC(nullptr);
        ASSERT_NE(hdc, nullptr);
        // insert reports false for a value already seen, so each of the 1000 handles must differ
        // from every earlier one, hFirst included.
        EXPECT_TRUE(seen.insert(hdc).second);
        ASSERT_TRUE(DeleteDC(hdc));
    }
    EXPECT_FALSE(DeleteDC(hFirst));
    // A type of 0 means hFirst names no object, even though later contexts may sit in its old
    // slot.
    EXPECT_EQ(GetObjectType(hFirst), 0u);
}

TEST(GdiHandles, SelectObjectReturnsThePreviousObjectOfItsKind) {
    MemoryTarget target(8, 8);
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hA = CreateCompatibleBitmap(hdc, 2, 2);
    HBITMAP hB = CreateCompatibleBitmap(hdc, 3, 3);
    // The first bitmap selected into a new context returns the context's initial bitmap, a real
    // object of type OBJ_BITMAP.
    HGDIOBJ hStock = SelectObject(hdc, hA);
    ASSERT_NE(hStock, nullptr);
    EXPECT_EQ(GetObjectType(hStock), OBJ_BITMAP);
    EXPECT_EQ(SelectObject(hdc, hB), hA);
    const LOGFONTW lf = MakeLogFont(u"Tahoma", -10);
    HFONT hFont = CreateFontIndirectW(&lf);
    HGDIOBJ hStockFont = SelectObject(hdc, hFont);
    EXPECT_EQ(GetObjectType(hStockFont), OBJ_FONT);
    // Selecting a font returns the previous font, not the bitmap, because selections of each kind
    // are tracked separately.
    EXPECT_EQ(SelectObject(hdc, hStockFont), hFont);
    // Restoring the stock bitmap returns hB, the last bitmap selected, which the font selections
    // in between did not change.
    EXPECT_EQ(SelectObject(hdc, hStock), hB);
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_TRUE(DeleteObject(hA));
    EXPECT_TRUE(DeleteObject(hB));
    EXPECT_TRUE(DeleteObject(hFont));
}

// A bitmap lives in one context at a time and cannot be freed while it
// is selected.
TEST(GdiHandles, SelectedBitmapIsHeld) {
    HDC hdc1 = CreateCompatibleDC(nullptr);
    HDC hdc2 = CreateCompatibleDC(nullptr);
    HBITMAP hBitmap = CreateCompatibleBitmap(hdc1, 2, 2);
    HGDIOBJ hOld = SelectObject(hdc1, hBitmap);
    // hdc2 is refused while hdc1 holds the bitmap.
    EXPECT_EQ(SelectObject(hdc2, hBitmap), nullptr);
    EXPECT_FALSE(DeleteObject(hBitmap));
    SelectObject(hdc1, hOld);
    // Once hdc1 has its old bitmap back, hdc2 may select this one.
    EXPECT_NE(SelectObject(hdc2, hBitmap), nullptr);
    EXPECT_TRUE(DeleteDC(hdc2)); // deleting the context lets the bitmap go
    EXPECT_TRUE(DeleteObject(hBitmap));
    EXPECT_TRUE(DeleteDC(hdc1));
}

TEST(GdiHandles, GetObjectDescribesABitmap) {
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hBitmap = CreateCompatibleBitmap(hdc, 480, 536);
    BITMAP bm{};
    // A null buffer asks for the size needed, which is sizeof(BITMAP).
    EXPECT_EQ(GetObjectW(hBitmap, 0, nullptr), static_cast<int>(sizeof bm));
    EXPECT_EQ(GetObjectW(hBitmap, 4, &bm), 0); // too small
    ASSERT_EQ(GetObjectW(hBitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 480);
    EXPECT_EQ(bm.bmHeight, 536);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // At 32 bits a row of 480 pixels takes 480 * 4 = 1920 bytes, already a multiple of four.
    EXPECT_EQ(bm.bmWidthBytes, 480 * 4);
    EXPECT_TRUE(DeleteObject(hBitmap));
    EXPECT_TRUE(DeleteDC(hdc));
}

TEST(GdiHandles, BadSizesAreRefused) {
    HDC hdc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(hdc, -1, 5), nullptr);
    // At 4 bytes a pixel, 32768 x 32768 would need 4 GiB.
    EXPECT_EQ(CreateCompatibleBitmap(hdc, 1 << 15, 1 << 15), nullptr); // more than any screen
    HBITMAP hEmpty = CreateCompatibleBitmap(hdc, 0, 10); // the platform's 1 x 1 stock bitmap
    BITMAP bm{};
    ASSERT_NE(hEmpty, nullptr);
    GetObjectW(hEmpty, sizeof bm, &bm);
    // A request with zero width yields a bitmap 1 pixel wide.
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_TRUE(DeleteObject(hEmpty));
    EXPECT_EQ(GetObjectType(hEmpty), OBJ_BITMAP); // stock objects outlive DeleteObject
    EXPECT_TRUE(DeleteDC(hdc));
}

} // namespace
