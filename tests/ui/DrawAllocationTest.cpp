// A panel draw allocates nothing but its buffer bitmap's pixels: contexts,
// selections, the skin copy and the text (once its glyphs are cached) use
// no heap.
#include "PanelFixture.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

namespace {

TEST(PanelDrawAllocations, OnlyTheBufferBitmapIsAllocated) {
    PanelWindow w(480, 536);
    CSkinPanel panel(IDB_SKIN, &w.window);
    AddScreenItems(panel, ScreenTexts{u"Start", u"Done", u"Milliseconds: 2.9", u"Feet: 3.28",
                                      u"Meters: 1.00"});
    // The reason line finds its lines while drawing; the dark lamp is
    // painted from what its item worked out when it was made.
    ASSERT_TRUE(panel.AddItem(new CSkinWrapText(
        nullptr, nullptr, 7, RECT{84, 296, 474, 346},
        u"Input 2 (reference) heard no click: check its microphone and cable", 20)));
    auto* pLight = new CPowerLight(8);
    pLight->m_bLit = false;
    ASSERT_TRUE(panel.AddItem(pLight));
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
