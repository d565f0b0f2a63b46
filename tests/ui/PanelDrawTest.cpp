// The panel's double-buffered draw: the skin, the items over it, what is
// drawn without a skin or beyond it, and whole screens against golden
// images.
#include "PanelFixture.h"
#include "drivers/sdl/DisplayScale.h"
#include "measure/ResultText.h"
#include "measure/TextCatalog.h"
#include "ui/MeasurePanel.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr COLORREF kFrame = RGB(52, 46, 44);

std::vector<uint32_t> Snapshot(const MemoryTarget& target) {
    return CopyPixels(target.Bitmap()).pixels;
}

// The box of pixels that differ between two pictures of one size.
RECT Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int nWidth) {
    RECT r{nWidth, 1 << 20, 0, 0};
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            const LONG x = static_cast<LONG>(i % static_cast<size_t>(nWidth));
            const LONG y = static_cast<LONG>(i / static_cast<size_t>(nWidth));
            r = RECT{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                     std::max(r.bottom, y + 1)};
        }
    }
    return r.right == 0 ? RECT{0, 0, 0, 0} : r;
}

// The skin alone, as the panel draws it with no items.
std::vector<uint32_t> SkinPicture() {
    PanelWindow w(480, 536);
    CSkinPanel panel(IDB_SKIN, &w.window);
    panel.Draw(&w.dc);
    return Snapshot(w.target);
}

TEST(PanelDraw, CopiesTheSkinUnscaledFromTheTopLeft) {
    const std::vector<uint32_t> picture = SkinPicture();
    EXPECT_EQ(picture[44 * 480 + 300], 0x342E2Cu); // frame above the display
    EXPECT_EQ(picture[200 * 480 + 300], 0x000000u);
    EXPECT_EQ(picture[535 * 480 + 479], 0x342E2Cu);
}

TEST(PanelDraw, TextIsCentredInItsRectangle) {
    const std::vector<uint32_t> skin = SkinPicture();
    PanelWindow w(480, 536);
    CSkinPanel panel(IDB_SKIN, &w.window);
    const RECT rect{200, 373, 360, 393};
    CSkinText* pText = panel.AddText(nullptr, nullptr, 3, rect, u"Done");
    pText->m_crText = RGB(128, 128, 128);
    panel.Draw(&w.dc);
    const RECT ink = Difference(skin, Snapshot(w.target), 480);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, (rect.left + rect.right) / 2.0, 1.5);
    EXPECT_GE(ink.top, rect.top);
    EXPECT_GT(ink.right - ink.left, 20);
}

TEST(PanelDraw, LongTextOverflowsBothSidesUnclipped) {
    const std::vector<uint32_t> skin = SkinPicture();
    PanelWindow w(480, 536);
    CSkinPanel panel(IDB_SKIN, &w.window);
    const RECT rect{200, 130, 280, 165};
    CSkinText* pText = panel.AddText(nullptr, nullptr, 4, rect, u"Milliseconds: 2.9");
    pText->m_crText = RGB(128, 128, 128);
    panel.Draw(&w.dc);
    const RECT ink = Difference(skin, Snapshot(w.target), 480);
    EXPECT_LT(ink.left, rect.left - 40);
    EXPECT_GT(ink.right, rect.right + 40);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, (rect.left + rect.right) / 2.0, 1.5);
    EXPECT_GT(ink.bottom, rect.bottom); // the descent reaches below the rectangle
}

TEST(PanelDraw, EmptyTextsDrawNothing) {
    const std::vector<uint32_t> skin = SkinPicture();
    PanelWindow w(480, 536);
    CMeasurePanel panel(&w.window, nullptr);
    AddScreenItems(panel, ScreenTexts{u"", u"", u"", u"", u""});
    panel.Draw(&w.dc);
    EXPECT_EQ(Snapshot(w.target), skin);
}

// Changing an item changes only the item: the window keeps its picture
// until the next draw.
TEST(PanelDraw, SetTextWithoutADrawLeavesTheWindowAlone) {
    PanelWindow w(480, 536);
    CMeasurePanel panel(&w.window, nullptr);
    AddScreenItems(panel, ScreenTexts{u"Start", u"", u"", u"", u""});
    panel.Draw(&w.dc);
    const std::vector<uint32_t> before = Snapshot(w.target);
    static_cast<CSkinText*>(panel.FindItem(3))->SetText(u"Measuring");
    static_cast<CSkinText*>(panel.FindItem(1))->m_crText = RGB(255, 0, 0);
    EXPECT_EQ(Snapshot(w.target), before);
    panel.Draw(&w.dc);
    EXPECT_NE(Snapshot(w.target), before);
}

// A resource module with the skin and a 20 x 10 pressed-look bitmap.
std::vector<uint8_t> PressedLook() {
    std::vector<uint8_t> dib(40 + 4 * 2 + 20 * 10, 0);
    const uint32_t header[] = {40, 20, 10, 0x00080001};
    std::memcpy(dib.data(), header, sizeof header);
    dib[32] = 2;                                                 // two colours
    dib[40] = 0xFF;                                              // 0: blue
    dib[44 + 1] = 0xFF;                                          // 1: green
    std::fill(dib.begin() + 48 + 20 * 9, dib.end(), uint8_t{1}); // top row green
    return dib;
}

TEST(PanelDraw, PressedButtonDrawsItsBitmapAtItsTopLeftAtItsOwnSize) {
    PanelWindow w(480, 536);
    const std::vector<uint8_t> pressed = PressedLook();
    std::vector<RESOURCE_ENTRY> entries(TarvoResources().begin(), TarvoResources().end());
    entries.push_back(
        {RT_BITMAP, MAKEINTRESOURCEW(200), pressed.data(), static_cast<DWORD>(pressed.size())});
    AfxSetResourceHandle(CreateResourceModule(entries));
    CSkinPanel panel(IDB_SKIN, &w.window);
    CSkinButton* pButton = panel.AddButton(nullptr, nullptr, 2, RECT{100, 100, 200, 200}, 200);
    ASSERT_NE(pButton->m_bmpDown.GetSafeHandle(), nullptr);
    panel.Draw(&w.dc);
    const std::vector<uint32_t> up = Snapshot(w.target);
    TapDriver taps(panel);
    taps.Down(POINT{150, 150});
    panel.Draw(&w.dc);
    const std::vector<uint32_t> down = Snapshot(w.target);
    AfxSetResourceHandle(nullptr);
    const RECT changed = Difference(up, down, 480);
    EXPECT_TRUE(changed.left == 100 && changed.top == 100 && changed.right == 120 &&
                changed.bottom == 110)
        << changed.left << "," << changed.top << "," << changed.right << "," << changed.bottom;
    EXPECT_EQ(down[100 * 480 + 100], 0x00FF00u); // the bitmap's top row, right way up
    EXPECT_EQ(down[109 * 480 + 119], 0x0000FFu);
    taps.Up(POINT{150, 150});
    panel.Draw(&w.dc);
    EXPECT_EQ(Snapshot(w.target), up);
}

// A pressed-look id that names no bitmap: the button draws nothing at all.
TEST(PanelDraw, ButtonWhoseBitmapIsMissingDrawsNothing) {
    const std::vector<uint32_t> skin = SkinPicture();
    PanelWindow w(480, 536);
    CSkinPanel panel(IDB_SKIN, &w.window);
    panel.AddButton(nullptr, nullptr, 2, RECT{3, 426, 149, 535}, 4321);
    TapDriver(panel).Down(POINT{50, 450});
    panel.Draw(&w.dc);
    EXPECT_EQ(Snapshot(w.target), skin);
}

// Without a skin the panel stays usable: a plain light grey, with the
// items drawn over it.
TEST(PanelDraw, WithoutASkinDrawsAPlainBackground) {
    PanelWindow w(480, 536);
    CSkinPanel panel(999, &w.window);
    EXPECT_EQ(panel.m_bmpSkin.GetSafeHandle(), nullptr);
    panel.Draw(&w.dc);
    EXPECT_EQ(w.target.Ink(CSkinPanel::kNoSkinColour).right, 0);
    panel.AddText(nullptr, nullptr, 1, RECT{14, 448, 134, 503}, u"Start");
    panel.Draw(&w.dc);
    const RECT ink = w.target.Ink(CSkinPanel::kNoSkinColour);
    EXPECT_GT(ink.right, ink.left);
    EXPECT_GE(ink.top, 448);
}

// A larger client area: the skin at the top-left, the rest in the colour
// of the skin's bottom-right pixel (the frame's), not left unpainted.
TEST(PanelDraw, ClientLargerThanTheSkinContinuesTheFrame) {
    const std::vector<uint32_t> skin = SkinPicture();
    PanelWindow w(600, 700);
    CSkinPanel panel(IDB_SKIN, &w.window);
    panel.Draw(&w.dc);
    const std::vector<uint32_t> picture = Snapshot(w.target);
    for (int y = 0; y < 700; y += 7) {
        for (int x = 0; x < 600; x += 3) {
            const uint32_t px = picture[static_cast<size_t>(y * 600 + x)];
            if (x < 480 && y < 536) {
                ASSERT_EQ(px, skin[static_cast<size_t>(y * 480 + x)]) << x << "," << y;
            } else {
                ASSERT_EQ(px, 0x342E2Cu) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(GetPixel(w.target.Dc(), 599, 699), kFrame);
}

// A smaller client area: the buffer and the copy are the client's size, so
// nothing beyond it is touched.
TEST(PanelDraw, ClientSmallerThanTheSkinIsCopiedAtItsOwnSize) {
    PanelWindow w(480, 536, RGB(255, 0, 255));
    w.window.SetClientSize(200, 100);
    CSkinPanel panel(IDB_SKIN, &w.window);
    panel.Draw(&w.dc);
    const RECT changed = w.target.Ink(RGB(255, 0, 255));
    EXPECT_TRUE(changed.right == 200 && changed.bottom == 100 && changed.left == 0)
        << changed.right << "," << changed.bottom;
}

// Every object the draw makes is freed before it returns: the skin can be
// selected elsewhere and deleted afterwards, and handle values move on by
// the same step each time.
TEST(PanelDraw, FreesEverythingItMakes) {
    PanelWindow w(480, 536);
    CMeasurePanel panel(&w.window, nullptr);
    AddScreenItems(panel, ScreenTexts{u"Start", u"Done", u"a", u"b", u"c"});
    panel.Draw(&w.dc);
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ hOld = SelectObject(hdc, panel.m_bmpSkin);
    EXPECT_NE(hOld, nullptr) << "the skin is still selected somewhere";
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    for (int32_t nID : {1, 3, 4, 5, 6}) {
        HDC hProbe = CreateCompatibleDC(nullptr);
        HFONT hFont = static_cast<CSkinText*>(panel.FindItem(nID))->m_font;
        HGDIOBJ hFontOld = SelectObject(hProbe, hFont);
        SelectObject(hProbe, hFontOld);
        DeleteDC(hProbe);
        EXPECT_NE(hFontOld, nullptr);
    }
}

// Each text item's font is made once, from its rectangle: "Tahoma" with a
// character height equal to the rectangle's height.
TEST(PanelDraw, TextFontsAreTahomaAsHighAsTheirRectangles) {
    PanelWindow w(480, 536);
    CMeasurePanel panel(&w.window, nullptr);
    AddScreenItems(panel, ScreenTexts{u"Start", u"", u"", u"", u""});
    const std::pair<int32_t, LONG> heights[] = {{1, -55}, {3, -20}, {4, -35}, {5, -35}, {6, -34}};
    for (const auto& [nID, nHeight] : heights) {
        LOGFONTW lf{};
        const CFont& font = static_cast<CSkinText*>(panel.FindItem(nID))->m_font;
        ASSERT_EQ(font.GetObject(sizeof lf, &lf), static_cast<int>(sizeof lf)) << nID;
        EXPECT_EQ(lf.lfHeight, nHeight) << nID;
        EXPECT_EQ(lf.lfWeight, FW_NORMAL) << nID;
        EXPECT_EQ(lf.lfPitchAndFamily, FF_SWISS | DEFAULT_PITCH) << nID;
        EXPECT_EQ(std::u16string(lf.lfFaceName), u"Tahoma") << nID;
        EXPECT_EQ(lf.lfWidth | lf.lfEscapement | lf.lfItalic | lf.lfCharSet | lf.lfQuality, 0)
            << nID;
    }
}

struct GoldenCase {
    const char* pFile;
    ScreenTexts texts;
    std::string reason; // the reason line, UTF-8
    bool bLightLit = true;
};

// Whole screens, compared exactly with the references in tests/ui/golden.
// To rewrite them on purpose:
//   TARVO_REGENERATE_GOLDEN=1 ctest --test-dir build -R PanelGolden
TEST(PanelGolden, ScreensMatchTheirReferences) {
    const GoldenCase cases[] = {
        {"panel-idle.png",
         {u"Start", u"", u"Milliseconds: 0.0", u"Feet: 0.00", u"Meters: 0.00"},
         ""},
        {"panel-result.png",
         {u"Start", u"Done", u"Milliseconds: 2.9", u"Feet: 3.28", u"Meters: 1.00"},
         ""},
        {"panel-measuring.png",
         {u"Start", u"Measuring", u"Milliseconds: 0.0", u"Feet: 0.00", u"Meters: 0.00"},
         ""},
        {"panel-error.png",
         {u"Start", u"Error - Increase Volume", u"Milliseconds: 0.0", u"Feet: 0.00",
          u"Meters: 0.00"},
         ""},
        {"panel-refusal.png",
         {u"Start", u"Error - Increase Volume", u"Milliseconds: 0.0", u"Feet: 0.00",
          u"Meters: 0.00"},
         ReasonText(Refused(MeasureReason::NoClick2)),
         true},
        {"panel-warning.png",
         {u"Start", u"Done", u"Milliseconds: 2.9", u"Feet: 3.28", u"Meters: 1.00"},
         ReasonText(FoundWith(MeasureWarning::Clipping12)),
         true},
        {"panel-no-analyser.png",
         {u"Start", u"", u"Milliseconds: 0.0", u"Feet: 0.00", u"Meters: 0.00"},
         NoAnalyserText(),
         false},
    };
    for (const GoldenCase& c : cases) {
        PanelWindow w(480, 536);
        CMeasurePanel panel(&w.window, nullptr);
        AddScreenItems(panel, c.texts);
        ASSERT_NE(panel.m_pReason, nullptr);
        ASSERT_NE(panel.m_pPowerLight, nullptr);
        panel.m_pReason->SetText(CString::FromUtf8(c.reason));
        panel.m_pPowerLight->m_bLit = c.bLightLit;
        panel.Draw(&w.dc);
        const std::string message = CompareWithGolden(CopyPixels(w.target.Bitmap()),
                                                      std::string(TARVO_GOLDEN_DIR "/") + c.pFile);
        EXPECT_EQ(message, "") << c.pFile;
    }
}

// The screen as a window at scale 2 shows it: each pixel a 2 x 2 square,
// the skin's edges and the text as sharp as at scale 1.
TEST(PanelGolden, TheIdleScreenAtScaleTwo) {
    PanelWindow w(480, 536);
    CMeasurePanel panel(&w.window, nullptr);
    AddScreenItems(panel, {u"Start", u"", u"Milliseconds: 0.0", u"Feet: 0.00", u"Meters: 0.00"});
    panel.m_pReason->SetText(CString::FromUtf8(UserText(TextId::TapToMeasure)));
    panel.Draw(&w.dc);
    const PixelImage screen = CopyPixels(w.target.Bitmap());
    PixelImage scaled{screen.nWidth * 2, screen.nHeight * 2, {}};
    ScaleNearest(screen.pixels.data(), screen.nWidth, screen.nHeight, 2, scaled.pixels);
    EXPECT_EQ(CompareWithGolden(scaled, TARVO_GOLDEN_DIR "/panel-idle-2x.png"), "");
}

} // namespace
