// The framework's drawing wrappers: who owns which handle, and the
// select-and-put-back pattern the toolkit relies on.
#include "GdiTestSupport.h"
#include "platform/afx/CDC.h"

#include <gtest/gtest.h>

namespace {

TEST(Wrappers, ObjectsFreeTheirHandlesWithThemselves) {
    HGDIOBJ hBitmap = nullptr;
    HGDIOBJ hFont = nullptr;
    HDC hdc = nullptr;
    {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 3, 3));
        CFont font;
        const LOGFONTW lf = MakeLogFont(u"Tahoma", -12);
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        hBitmap = bitmap.GetSafeHandle();
        hFont = font.GetSafeHandle();
        hdc = dc.GetSafeHdc();
    }
    EXPECT_EQ(GetObjectType(hBitmap), 0u);
    EXPECT_EQ(GetObjectType(hFont), 0u);
    EXPECT_EQ(GetObjectType(hdc), 0u);
}

TEST(Wrappers, AnAttachedContextIsBorrowed) {
    MemoryTarget target(4, 4);
    {
        CDC dc;
        ASSERT_TRUE(dc.Attach(target.Dc()));
        EXPECT_FALSE(dc.Attach(target.Dc())); // one handle at a time
    }
    EXPECT_EQ(GetObjectType(target.Dc()), OBJ_MEMDC);
}

// Selecting the wrapper that SelectObject handed back puts the previous
// object back, as the toolkit does after each copy; that wrapper never
// owns what it names.
TEST(Wrappers, SelectingThePreviousObjectPutsItBack) {
    CBitmap bitmap;
    HGDIOBJ hStock = nullptr;
    {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 2, 2));
        CBitmap* pOld = dc.SelectObject(&bitmap);
        ASSERT_NE(pOld, nullptr);
        hStock = pOld->GetSafeHandle();
        EXPECT_FALSE(::DeleteObject(bitmap)); // selected, so held
        CBitmap* pBack = dc.SelectObject(pOld);
        ASSERT_NE(pBack, nullptr);
        EXPECT_EQ(pBack->GetSafeHandle(), bitmap.GetSafeHandle());
    }
    EXPECT_EQ(GetObjectType(hStock), OBJ_BITMAP);
    EXPECT_EQ(GetObjectType(bitmap), OBJ_BITMAP); // the context's wrapper did not free it
    EXPECT_TRUE(bitmap.DeleteObject());
}

TEST(Wrappers, FillSolidRectFillsOnlyItsRectangle) {
    MemoryTarget target(6, 6, RGB(0, 0, 0));
    CDC dc;
    dc.Attach(target.Dc());
    const RECT r{1, 2, 4, 5};
    dc.FillSolidRect(&r, RGB(10, 20, 30));
    const RECT ink = target.Ink(RGB(0, 0, 0));
    EXPECT_TRUE(ink.left == 1 && ink.top == 2 && ink.right == 4 && ink.bottom == 5);
    EXPECT_EQ(dc.GetPixel(1, 2), RGB(10, 20, 30));
    dc.Detach();
}

} // namespace
