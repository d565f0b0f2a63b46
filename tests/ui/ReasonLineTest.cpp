// The measurement screen's reason line and power light: what the line says
// for each state of the engine, how the wrapping item lays a reason out,
// and the light painted out while the analyser is missing.
#include "PanelFixture.h"
#include "measure/ResultText.h"
#include "measure/TextCatalog.h"
#include "ui/MeasurePanel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using CFakeSource = CFakeMeasureSource;

TEST(ReasonLine, SaysWhatTheEngineKnows) {
    struct Case {
        const char* pName;
        bool bPresent;
        bool bHaveResult;
        ImpulseResult result;
        std::string expected;
        bool bSimulated = false;
    };
    const Case cases[] = {
        {"before any measurement", true, false, {}, UserText(TextId::TapToMeasure)},
        // A simulated analyser says so before anything is taken for a
        // measurement, and how to choose a real interface.
        {"simulated, before any measurement",
         true,
         false,
         {},
         UserText(TextId::SimulatedAnalyser),
         true},
        {"simulated, after a refusal", true, true, Refused(MeasureReason::NoClick1),
         ReasonText(Refused(MeasureReason::NoClick1)), true},
        {"after a clean one", true, true, FoundWith(MeasureWarning::None), ""},
        {"a lag with a warning", true, true, FoundWith(MeasureWarning::Clipping2),
         ReasonText(FoundWith(MeasureWarning::Clipping2))},
        {"a refusal", true, true, Refused(MeasureReason::NoClick2),
         ReasonText(Refused(MeasureReason::NoClick2))},
        // The analyser's absence is the thing to mend now, whatever the
        // last measurement said.
        {"no analyser before any tap", false, false, {}, NoAnalyserText()},
        {"no analyser after a clean one", false, true, FoundWith(MeasureWarning::None),
         NoAnalyserText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        CFakeSource source;
        source.m_bPresent = c.bPresent;
        source.m_bHaveResult = c.bHaveResult;
        source.m_result = c.result;
        EXPECT_EQ(ReasonLine(source, c.bSimulated).ToUtf8(), c.expected);
    }
    EXPECT_NE(ReasonText(Refused(MeasureReason::NoClick2)), "");
}

// The panel as the view builds it, over a fake engine.
struct ScreenPanel {
    explicit ScreenPanel(CMeasureSource* pSource) : panel(&w.window, pSource) {
        panel.AddItems(nullptr);
    }
    PanelWindow w{480, 536};
    CMeasurePanel panel;
};

TEST(ReasonLine, TheTickRefreshesTheLineAndTheLight) {
    CFakeSource source;
    ScreenPanel screen(&source);
    ASSERT_NE(screen.panel.m_pReason, nullptr);
    ASSERT_NE(screen.panel.m_pPowerLight, nullptr);
    source.m_bPresent = false;
    screen.panel.Update();
    EXPECT_EQ(screen.panel.m_pReason->m_strText.ToUtf8(), NoAnalyserText());
    EXPECT_FALSE(screen.panel.m_pPowerLight->m_bLit);
    // Plugged in and measured cleanly: the light comes on, the line empties.
    source.m_bPresent = true;
    source.m_bHaveResult = true;
    source.m_result = FoundWith(MeasureWarning::None);
    screen.panel.Update();
    EXPECT_EQ(screen.panel.m_pReason->m_strText.ToUtf8(), "");
    EXPECT_TRUE(screen.panel.m_pPowerLight->m_bLit);
}

// The rows of the window that hold ink, as bands of consecutive rows, and
// the columns the ink spans.
struct Ink {
    std::vector<std::pair<int, int>> bands; // first row, one past the last
    int nLeft = 1 << 20;
    int nRight = -1;
};

Ink InkOf(const MemoryTarget& target, int nWidth, int nHeight, uint32_t back) {
    Ink ink;
    bool bIn = false;
    for (int y = 0; y < nHeight; ++y) {
        bool bRow = false;
        for (int x = 0; x < nWidth; ++x) {
            if (target.At(x, y) != back) {
                bRow = true;
                ink.nLeft = std::min(ink.nLeft, x);
                ink.nRight = std::max(ink.nRight, x + 1);
            }
        }
        if (bRow && !bIn) {
            ink.bands.push_back({y, y + 1});
        } else if (bRow) {
            ink.bands.back().second = y + 1;
        }
        bIn = bRow;
    }
    return ink;
}

TEST(SkinWrapText, BreaksBetweenWordsToFitItsWidth) {
    struct Case {
        const char16_t* pText;
        int nLines;
        bool bWithin; // every line fits the rectangle
    };
    // A rectangle 300 pixels wide, centred in a 600-pixel window.
    const RECT rect{150, 10, 450, 60};
    // Texts without descenders, so that the ink of one line never touches
    // the next.
    const Case cases[] = {
        {u"", 0, true},
        {u"Done", 1, true},
        // A colon ends its line even when more would fit after it.
        {u"Absent: mend it", 2, true},
        {u"one two three four five six seven ten eleven", 3, true},
        {u"first line\nsecond", 2, true},
        // A word wider than the rectangle overflows on its own line.
        {u"Incomprehensibilitiesofincomprehensibility", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.pText).ToUtf8());
        MemoryTarget target(600, 200);
        CDC dc;
        dc.Attach(target.Dc());
        CSkinWrapText text(nullptr, nullptr, 1, rect, c.pText, 30);
        text.m_crText = RGB(255, 255, 255);
        text.Draw(&dc);
        dc.Detach();
        const Ink ink = InkOf(target, 600, 200, 0);
        EXPECT_EQ(static_cast<int>(ink.bands.size()), c.nLines);
        if (c.nLines == 0) {
            continue;
        }
        EXPECT_GE(ink.bands.front().first, rect.top);
        EXPECT_EQ(ink.nLeft >= rect.left && ink.nRight <= rect.right, c.bWithin)
            << ink.nLeft << ".." << ink.nRight;
        EXPECT_NEAR((ink.nLeft + ink.nRight) / 2.0, (rect.left + rect.right) / 2.0, 10.0);
    }
}

TEST(PowerLight, DarkOnlyOverTheLampWhileOff) {
    PanelWindow lit(480, 536);
    CSkinPanel litPanel(IDB_SKIN, &lit.window);
    auto* pLit = new CPowerLight(8);
    ASSERT_TRUE(litPanel.AddItem(pLit));
    litPanel.Draw(&lit.dc);
    PanelWindow skin(480, 536);
    CSkinPanel skinPanel(IDB_SKIN, &skin.window);
    skinPanel.Draw(&skin.dc);
    const auto skinPixels = CopyPixels(skin.target.Bitmap()).pixels;
    EXPECT_EQ(CopyPixels(lit.target.Bitmap()).pixels, skinPixels); // the skin's own lamp

    pLit->m_bLit = false;
    litPanel.Draw(&lit.dc);
    const auto dark = CopyPixels(lit.target.Bitmap()).pixels;
    const RECT r = CPowerLight::kRect;
    for (int y = 0; y < 536; ++y) {
        for (int x = 0; x < 480; ++x) {
            const size_t i = static_cast<size_t>(y * 480 + x);
            if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) {
                ASSERT_EQ(dark[i], skinPixels[i]) << x << "," << y;
            }
        }
    }
    // The lamp's glass, lit green on the skin, is dark.
    const auto green = [](uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); };
    const size_t centre = static_cast<size_t>(CPowerLight::kCentreY * 480 + CPowerLight::kCentreX);
    EXPECT_GT(green(skinPixels[centre]), 150);
    EXPECT_LT(green(dark[centre]), 80);
}

} // namespace
