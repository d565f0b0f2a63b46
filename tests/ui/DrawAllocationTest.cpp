// A panel draw allocates nothing but its buffer bitmap's pixels: contexts,
// selections, the skin copy and the text (once its glyphs are cached) use
// no heap.
#include "PanelFixture.h"
#include "tests/support/CountingAllocator.h"
#include "ui/MeasurePanel.h"

#include <gtest/gtest.h>

namespace {

TEST(PanelDrawAllocations, OnlyTheBufferBitmapIsAllocated) {
    PanelWindow w(480, 536);
    CMeasurePanel panel(&w.window, nullptr);
    AddScreenItems(panel, ScreenTexts{u"Start", u"Done", u"Milliseconds: 2.9", u"Feet: 3.28",
                                      u"Meters: 1.00"});
    // The reason line finds its lines while drawing; the dark lamp is
    // painted from what its item worked out when it was made.
    ASSERT_NE(panel.m_pReason, nullptr);
    ASSERT_NE(panel.m_pPowerLight, nullptr);
    panel.m_pReason->SetText(u"Input 2 (reference) heard no click: check its microphone and cable");
    panel.m_pPowerLight->m_bLit = false;
    panel.Draw(&w.dc); // renders and caches the glyphs
    constexpr int kDraws = 10;
    AllocationLog log;
    {
        CountAllocations counting(log);
        for (int i = 0; i < kDraws; ++i) {
            panel.Draw(&w.dc);
        }
    }
    ASSERT_EQ(log.nCount, static_cast<size_t>(kDraws));
    for (int i = 0; i < kDraws; ++i) {
        EXPECT_EQ(log.sizes[i], 480u * 536u * 4u) << "allocation " << i;
    }
}

} // namespace
