// The room oracle: windows from rooms (RoomWindows.h) of each class at each
// level of noise, measured by the analysis, every "Done" checked against the
// direct paths' truth. Beside it, on a share of the same windows, two
// finders that know nothing of rooms: a matched filter on the played click
// (each input's best fit, lag between them) and a cross-correlation of the
// two inputs.
#pragma once

#include "RoomWindows.h"
#include "engine/analysis/Analysis.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace roomoracle {

using roomwindows::Class;
using roomwindows::kSnrCount;
using roomwindows::kSnrLevels;

constexpr int kClasses = static_cast<int>(Class::kCount);
constexpr int kReasons = 32;
constexpr double kRight = 3.0; // samples from the truth a "Done" may be

struct Cell {
    int nWindows = 0;
    int nRight = 0;
    int nWrong = 0;
    std::array<int, kReasons> nReason{};
    int nBaseline = 0; // windows the other finders ran on
    int nBaselineRight = 0;
    int nMatchedRight = 0;
    int nCorrelationRight = 0;
};

struct Tally {
    std::array<std::array<Cell, kSnrCount>, kClasses> cells{};
    int nWrong = 0;
    int nWithinLimit = 0;      // windows with a reflection inside the direct sound's rise
    int nWrongWithinLimit = 0; // of them, a "Done" more than 3 samples from the direct paths
};

// The matched filter's best start for the played click on one rectified
// input, over the window: sum of click[k] * x[n + k], the click being two
// straight pieces, from two running sums.
inline int MatchedStart(const std::vector<int16_t>& x, int nStart) {
    const int n = kHistorySamples;
    static thread_local std::vector<double> s0;
    static thread_local std::vector<double> s1;
    s0.assign(static_cast<size_t>(n + 1), 0.0);
    s1.assign(static_cast<size_t>(n + 1), 0.0);
    for (int j = nStart; j < n; ++j) {
        s0[static_cast<size_t>(j + 1)] = s0[static_cast<size_t>(j)] + x[static_cast<size_t>(j)];
        s1[static_cast<size_t>(j + 1)] =
            s1[static_cast<size_t>(j)] + static_cast<double>(j) * x[static_cast<size_t>(j)];
    }
    const auto sum = [&](int a, int b, double dAlpha, double dBeta, int nAt) {
        // sum over j in [a, b) of (alpha + beta * (j - nAt)) * x[j]
        const double d0 = s0[static_cast<size_t>(b)] - s0[static_cast<size_t>(a)];
        const double d1 = s1[static_cast<size_t>(b)] - s1[static_cast<size_t>(a)];
        return dAlpha * d0 + dBeta * (d1 - nAt * d0);
    };
    int nBest = nStart;
    double dBest = -1.0;
    // The click's 20-sample rise and its top, each as a straight line.
    for (int i = nStart; i + kClickSamples <= n; ++i) {
        const double d =
            sum(i, i + 20, 1600.0, 1600.0, i) + sum(i + 20, i + kClickSamples, 32020.0, -1.0, i);
        if (d > dBest) {
            dBest = d;
            nBest = i;
        }
    }
    return nBest;
}

// The lag that best lines input 1 up with input 2's first 512 samples from
// its matched start, over lags up to 5000 samples either way.
inline int CorrelationLag(const std::vector<int16_t>& x1, const std::vector<int16_t>& x2,
                          int nRefStart) {
    constexpr int kSegment = 512;
    const int nSeg = std::max(0, nRefStart - 32);
    int nBestLag = 0;
    int64_t nBest = -1;
    for (int nLag = -200; nLag <= 5000; ++nLag) {
        if (nSeg + nLag < 0 || nSeg + nLag + kSegment > kHistorySamples ||
            nSeg + kSegment > kHistorySamples) {
            continue;
        }
        int64_t nSum = 0;
        for (int k = 0; k < kSegment; ++k) {
            nSum += int32_t{x2[static_cast<size_t>(nSeg + k)]} *
                    int32_t{x1[static_cast<size_t>(nSeg + nLag + k)]};
        }
        if (nSum > nBest) {
            nBest = nSum;
            nBestLag = nLag;
        }
    }
    return nBestLag;
}

inline bool Near(double dLag, double dTruth) {
    return std::abs(dLag - dTruth) <= kRight;
}

// Measures nPerCell windows of every class at every level; the other
// finders run on every nBaselineEvery-th window (0: never).
inline Tally Run(int nPerCell, uint64_t nSeed, int nBaselineEvery, bool bPrintWrong = true) {
    testwindows::Rng rng(nSeed);
    roomwindows::Renderer renderer;
    roomwindows::Window w;
    Tally tally;
    int nCount = 0;
    for (int r = 0; r < nPerCell; ++r) {
        for (int c = 0; c < kClasses; ++c) {
            for (int s = 0; s < kSnrCount; ++s) {
                const roomwindows::Spec spec =
                    roomwindows::DrawSpec(rng, static_cast<Class>(c), kSnrLevels[s]);
                renderer.Render(spec, rng, w);
                const ImpulseResult res = AnalyseImpulse(w.ch1.data(), w.ch2.data(), w.nWindow);
                Cell& cell = tally.cells[static_cast<size_t>(c)][static_cast<size_t>(s)];
                ++cell.nWindows;
                const bool bRight = res.found && Near(res.lagSamples, w.dTruth);
                cell.nRight += bRight ? 1 : 0;
                tally.nWithinLimit += w.bWithinLimit ? 1 : 0;
                if (res.found && !bRight && w.bWithinLimit) {
                    ++tally.nWrongWithinLimit;
                } else if (res.found && !bRight) {
                    ++cell.nWrong;
                    ++tally.nWrong;
                    if (bPrintWrong) {
                        // The round and each input's figures let the window be drawn again
                        // (same seed, same round) and looked at without a whole run.
                        std::printf("room oracle: wrong Done: %s, %.0f dB, lag %d for %.1f "
                                    "(round %d; input 1 arrival %d top %d noise %.1f, input 2 "
                                    "arrival %d top %d noise %.1f)\n",
                                    roomwindows::ClassName(spec.cls), spec.dSnrDb, res.lagSamples,
                                    w.dTruth, r, res.channel1.arrival, res.channel1.top,
                                    res.channel1.noiseRms, res.channel2.arrival, res.channel2.top,
                                    res.channel2.noiseRms);
                    }
                }
                ++cell.nReason[std::min<size_t>(kReasons - 1, static_cast<size_t>(res.reason))];
                if (nBaselineEvery > 0 && nCount++ % nBaselineEvery == 0) {
                    const int nStart = kHistorySamples - w.nWindow;
                    const int m1 = MatchedStart(w.ch1, nStart);
                    const int m2 = MatchedStart(w.ch2, nStart);
                    ++cell.nBaseline;
                    cell.nBaselineRight += bRight ? 1 : 0;
                    cell.nMatchedRight += Near(m1 - m2, w.dTruth) ? 1 : 0;
                    cell.nCorrelationRight +=
                        Near(CorrelationLag(w.ch1, w.ch2, m2), w.dTruth) ? 1 : 0;
                }
            }
        }
    }
    return tally;
}

} // namespace roomoracle
