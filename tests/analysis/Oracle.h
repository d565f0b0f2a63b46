// The oracle: random windows whose truth is known, measured by the
// analysis. A "Done" where a channel heard no click, or more than 3 samples
// from the true lag, is a false "Done"; there must be none.
//
// Why none in a million: a "Done" needs, on each channel, at least 64
// samples of the window before the arrival whose peak lies below a
// seventeenth of the channel's peak (and 1024 of them), or whose RMS lies
// below a 24th of it. Noise alone puts its peak at most near 7 times its RMS
// (Gaussian, once in several million windows; uniform never beyond 1.8), so
// 64 Gaussian samples would need an RMS below 0.3 of their own: chance
// below 1e-20; uniform ones all below a tenth of their span: 1e-64. A tick
// passes that test but not the next: the click must hold near its half peak
// for 4 samples, which a one-sample tick does not.
//
// The windows: half noise alone (on both channels, or a click on one only),
// half a click on both over noise from 0 to 50 dB below it, a fifth of
// those with a loud tick before the click on one channel. Noise is uniform
// or Gaussian at any level; the window 1 to 10 blocks long; the clicks
// anywhere, cut by the window's start or end included.
#pragma once

#include "TestWindows.h"
#include "engine/analysis/Analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace oracle {

using ::testwindows::ChannelScene;
using ::testwindows::Noise;
using ::testwindows::Renderer;
using ::testwindows::Rng;

constexpr double kMaxDb = 50.0;
constexpr int kBucketDb = 2;
constexpr int kBuckets = static_cast<int>(kMaxDb) / kBucketDb;

enum class Kind { NoiseOnly, MeasuredOnly, ReferenceOnly, Both, BothWithTick };

inline Kind DrawKind(Rng& rng) {
    const int n = rng.Below(10);
    if (n < 3) {
        return Kind::NoiseOnly;
    }
    if (n < 4) {
        return Kind::MeasuredOnly;
    }
    if (n < 5) {
        return Kind::ReferenceOnly;
    }
    return n < 9 ? Kind::Both : Kind::BothWithTick;
}

struct Tally {
    // Per noise kind (0 uniform, 1 Gaussian) and per 2 dB of the weaker
    // channel's click top over its noise RMS: windows the window holds
    // whole, and how many of them gave "Done".
    std::array<std::array<int, kBuckets>, 2> nWhole{};
    std::array<std::array<int, kBuckets>, 2> nDone{};
    int nNoiseAlone = 0;
    int nWithClicks = 0;
    int nFalseDone = 0;
    int nCleanMissed = 0; // clear, whole, over 40 dB, and still refused
};

struct Draw {
    Kind kind;
    Noise noise;
    int nWindow;
    ChannelScene measured;
    ChannelScene reference;
    double dSnrDb; // the weaker channel's
    bool bWhole;   // both clicks lie in the window with room to judge them
};

inline ChannelScene DrawChannel(Rng& rng, Noise noise, int nStart, double dPeak, double dSnrDb) {
    ChannelScene scene;
    scene.noise = noise;
    scene.nClickStart = nStart;
    scene.dClickPeak = dPeak;
    scene.dNoiseRms = dPeak / std::pow(10.0, dSnrDb / 20.0);
    if (nStart < 0) {
        // Noise alone: any level from a fraction of a bit to a third of full scale.
        scene.dNoiseRms = 0.3 * std::pow(10.0, rng.Between(0.0, 4.5));
    }
    return scene;
}

inline Draw DrawWindow(Rng& rng) {
    Draw d;
    d.kind = DrawKind(rng);
    d.noise = rng.Below(2) == 0 ? Noise::Uniform : Noise::Gaussian;
    d.nWindow = kBlockSamples * (1 + rng.Below(10));
    const int nStart = kHistorySamples - d.nWindow;
    // The reference anywhere from just before the window to its end; the
    // measured one from a little before it to beyond the window.
    const int nRef = nStart - kClickSamples + rng.Below(d.nWindow + kClickSamples);
    const int nMeas = nRef - 20 + rng.Below(kHistorySamples - nRef + 120);
    const double dSnr1 = rng.Between(0.0, kMaxDb);
    const double dSnr2 = std::clamp(dSnr1 + rng.Between(-3.0, 3.0), 0.0, kMaxDb);
    const double dPeak1 = 100.0 * std::pow(10.0, rng.Between(0.0, 2.5));
    const double dPeak2 = std::min(32000.0, dPeak1 * std::pow(10.0, rng.Between(-0.3, 0.3)));
    const bool bMeasured = d.kind != Kind::NoiseOnly && d.kind != Kind::ReferenceOnly;
    const bool bReference = d.kind != Kind::NoiseOnly && d.kind != Kind::MeasuredOnly;
    d.measured = DrawChannel(rng, d.noise, bMeasured ? nMeas : -1, dPeak1, dSnr1);
    d.reference = DrawChannel(rng, d.noise, bReference ? nRef : -1, dPeak2, dSnr2);
    d.dSnrDb = std::min(dSnr1, dSnr2);
    if (d.kind == Kind::BothWithTick) {
        ChannelScene& ticked = rng.Below(2) == 0 ? d.measured : d.reference;
        const int nRoom = ticked.nClickStart - nStart;
        if (nRoom > 1) {
            ticked.nTickAt = nStart + rng.Below(nRoom - 1);
            ticked.nTick = static_cast<int>(rng.Between(ticked.dClickPeak, 32767.0));
        }
    }
    // Room before the reference to judge its noise by, its rise, and the
    // measured click's length inside the window; a lag of a few samples
    // may rightly come out as swapped.
    d.bWhole =
        nRef >= nStart + 200 && nMeas > nRef + 3 && nMeas + 2 * kClickSamples <= kHistorySamples;
    return d;
}

inline void Count(const Draw& d, const ImpulseResult& r, Tally& tally) {
    const bool bClicks = d.kind == Kind::Both || d.kind == Kind::BothWithTick;
    (bClicks ? tally.nWithClicks : tally.nNoiseAlone) += 1;
    const int nTruth = d.measured.nClickStart - d.reference.nClickStart;
    if (r.found && (!bClicks || std::abs(r.lagSamples - nTruth) > 3)) {
        ++tally.nFalseDone;
        std::printf("oracle: false Done: kind %d, lag %d for %d, %.1f dB\n",
                    static_cast<int>(d.kind), r.lagSamples, nTruth, d.dSnrDb);
    }
    if (d.kind != Kind::Both || !d.bWhole) {
        return;
    }
    const int nNoise = d.noise == Noise::Gaussian ? 1 : 0;
    const int nBucket = std::min(kBuckets - 1, static_cast<int>(d.dSnrDb) / kBucketDb);
    ++tally.nWhole[static_cast<size_t>(nNoise)][static_cast<size_t>(nBucket)];
    tally.nDone[static_cast<size_t>(nNoise)][static_cast<size_t>(nBucket)] += r.found ? 1 : 0;
    if (d.dSnrDb >= 40.0 && !r.found) {
        ++tally.nCleanMissed;
        std::printf("oracle: refused at %.1f dB: reason %d\n", d.dSnrDb,
                    static_cast<int>(r.reason));
    }
}

inline void PrintTally(const Tally& tally) {
    std::printf("oracle: %d windows of noise alone or a click on one channel, %d with clicks "
                "on both; false \"Done\": %d\n",
                tally.nNoiseAlone, tally.nWithClicks, tally.nFalseDone);
    std::printf("oracle: share of \"Done\" by click top over noise RMS (whole windows, no "
                "tick)\n%-10s %12s %12s\n",
                "dB", "uniform", "Gaussian");
    for (int b = 0; b < kBuckets; ++b) {
        std::printf("%2d-%-2d     ", b * kBucketDb, (b + 1) * kBucketDb);
        for (size_t n = 0; n < 2; ++n) {
            const int nWhole = tally.nWhole[n][static_cast<size_t>(b)];
            const int nDone = tally.nDone[n][static_cast<size_t>(b)];
            std::printf(" %5.1f%% %5d", nWhole > 0 ? 100.0 * nDone / nWhole : 0.0, nWhole);
        }
        std::printf("\n");
    }
}

// Renders and measures nWindows random windows; stops early once more than
// 20 faults have shown.
inline Tally Run(int nWindows, uint64_t nSeed) {
    Rng rng(nSeed);
    Renderer renderer;
    std::vector<int16_t> ch1;
    std::vector<int16_t> ch2;
    Tally tally;
    for (int w = 0; w < nWindows && tally.nFalseDone + tally.nCleanMissed <= 20; ++w) {
        const Draw d = DrawWindow(rng);
        renderer.Render(d.measured, d.nWindow, rng, ch1);
        renderer.Render(d.reference, d.nWindow, rng, ch2);
        Count(d, AnalyseImpulse(ch1.data(), ch2.data(), d.nWindow), tally);
    }
    return tally;
}

} // namespace oracle
