// The analysis in rooms: per class of room and level of noise under the
// direct sound, the share of windows with a right "Done" (within 3 samples
// of the direct paths' truth), a wrong one, and each reason, beside a
// matched filter on the played click and a cross-correlation of the two
// inputs on the same windows; then the analysis's time per window.
//
// Usage: room_bench [windows per cell] [seed]
// A measurement, not a gate: it ends with 0 whatever it finds.
#include "measure/ResultText.h"
#include "tests/analysis/RoomOracle.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

void PrintCell(const roomoracle::Cell& cell) {
    const double n = std::max(1, cell.nWindows);
    const double b = std::max(1, cell.nBaseline);
    std::printf(" %6.1f %6.1f | %6.1f %6.1f %6.1f |", 100.0 * cell.nRight / n,
                100.0 * cell.nWrong / n, 100.0 * cell.nBaselineRight / b,
                100.0 * cell.nMatchedRight / b, 100.0 * cell.nCorrelationRight / b);
    for (size_t r = 1; r < cell.nReason.size(); ++r) {
        if (cell.nReason[r] > 0) {
            std::printf(" %s %.1f", ReasonWord(static_cast<MeasureReason>(r)),
                        100.0 * cell.nReason[r] / n);
        }
    }
    std::printf("\n");
}

void PrintTable(const roomoracle::Tally& tally) {
    std::printf("%-13s %5s %6s %6s | %6s %6s %6s | reasons (%% of windows)\n", "class", "dB",
                "right", "wrong", "same", "match", "xcorr");
    for (int c = 0; c < roomoracle::kClasses; ++c) {
        for (int s = 0; s < roomwindows::kSnrCount; ++s) {
            const double dDb = roomwindows::kSnrLevels[s];
            std::printf("%-13s ", roomwindows::ClassName(static_cast<roomwindows::Class>(c)));
            if (dDb >= roomwindows::kNoNoise) {
                std::printf("%5s", "none");
            } else {
                std::printf("%5.0f", dDb);
            }
            PrintCell(tally.cells[static_cast<size_t>(c)][static_cast<size_t>(s)]);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const int nPerCell = argc > 1 ? std::atoi(argv[1]) : 100;
    const unsigned long long nSeed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0x600d;
    if (nPerCell <= 0) {
        std::fprintf(stderr, "usage: room_bench [windows per cell] [seed]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("right, wrong: the analysis, %% of all windows; same, match, xcorr: the analysis, "
                "a matched filter and a cross-correlation, %% right on the windows all three "
                "measured\n");
    const roomoracle::Tally tally = roomoracle::Run(nPerCell, nSeed, 4, true);
    PrintTable(tally);
    std::printf("wrong \"Done\": %d; windows with a reflection within 10 samples of the direct "
                "sound at half its level or more: %d, of them more than 3 samples off: %d\n",
                tally.nWrong, tally.nWithinLimit, tally.nWrongWithinLimit);

    // The analysis alone on one rendered window, many times.
    testwindows::Rng rng(nSeed);
    roomwindows::Renderer renderer;
    roomwindows::Window w;
    renderer.Render(roomwindows::DrawSpec(rng, roomwindows::Class::Floor, 30.0), rng, w);
    constexpr int kRuns = 2000;
    int nFound = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
        nFound += AnalyseImpulse(w.ch1.data(), w.ch2.data(), w.nWindow).found ? 1 : 0;
    }
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("analysis: %.1f us per window (%d found)\n",
                std::chrono::duration<double, std::micro>(t1 - t0).count() / kRuns, nFound);
    return 0;
}
