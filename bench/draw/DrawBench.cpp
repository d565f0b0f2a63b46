// One whole panel draw (skin copy, the measurement screen's items with
// their texts, the final copy) beside a plain copy of a 480 x 536 frame of 32-bit
// pixels, with the allocations each draw makes.
#include "platform/afx/CWnd.h"
#include "platform/gdi/GdiSurface.h"
#include "res/TarvoResources.h"
#include "tests/support/CountingAllocator.h"
#include "ui/MeasurePanel.h"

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
    CMeasurePanel panel(&wnd, nullptr);
    panel.AddItems(nullptr);
    panel.m_pLabel->SetText(u"Start");
    panel.m_pStatus->SetText(u"Done");
    panel.m_pMilliseconds->SetText(u"Milliseconds: 2.9");
    panel.m_pFeet->SetText(u"Feet: 3.28");
    panel.m_pMeters->SetText(u"Meters: 1.00");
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
