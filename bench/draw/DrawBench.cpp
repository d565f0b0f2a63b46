// One whole panel draw (skin copy, the screen's six items with their
// texts, the final copy) beside a plain copy of a 480 x 536 frame of 32-bit
// pixels, with the allocations each draw makes.
#include "platform/afx/CWnd.h"
#include "platform/gdi/GdiSurface.h"
#include "res/TarvoResources.h"
#include "tests/support/CountingAllocator.h"
#include "ui/SkinPanel.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 536;

void FrameCopy(benchmark::State& state) {
    std::vector<uint32_t> source(kWidth * kHeight, 0x342E2C);
    std::vector<uint32_t> target(kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(FrameCopy);

void PanelDraw(benchmark::State& state) {
    RegisterTarvoResources();
    std::vector<uint32_t> window(kWidth * kHeight);
    CDC dc;
    dc.Attach(CreatePixelsDC(window.data(), kWidth, kHeight, kWidth));
    CWnd wnd;
    wnd.SetClientSize(kWidth, kHeight);
    CSkinPanel panel(IDB_SKIN, &wnd);
    const COLORREF grey = RGB(128, 128, 128);
    panel.AddText(nullptr, nullptr, 1, RECT{14, 448, 134, 503}, u"Start");
    panel.AddButton(&panel, nullptr, 2, RECT{3, 426, 149, 535}, 0);
    panel.AddText(nullptr, nullptr, 3, RECT{200, 373, 360, 393}, u"Done")->m_crText = grey;
    panel.AddText(nullptr, nullptr, 4, RECT{70, 130, 430, 165}, u"Milliseconds: 2.9")->m_crText =
        grey;
    panel.AddText(nullptr, nullptr, 5, RECT{70, 185, 430, 220}, u"Feet: 3.28")->m_crText = grey;
    panel.AddText(nullptr, nullptr, 6, RECT{70, 240, 430, 274}, u"Meters: 1.00")->m_crText = grey;
    panel.Draw(&dc); // glyphs rendered once, as at the first tick
    const long nBefore = ProcessAllocations();
    for (auto _ : state) {
        panel.Draw(&dc);
        benchmark::DoNotOptimize(window.data());
    }
    state.counters["allocs_per_draw"] =
        benchmark::Counter(static_cast<double>(ProcessAllocations() - nBefore) /
                           static_cast<double>(state.iterations()));
    DeleteDC(dc.Detach());
}
BENCHMARK(PanelDraw);

} // namespace
