// Capture windows made in memory: on each channel the click as the program
// plays it, scaled, from a chosen sample on, over uniform or Gaussian noise,
// with a one-sample tick if asked, then rectified as the capture does. The
// samples before the window are zeros, as the capture leaves them.
//
// Built for speed as much as for fidelity: the oracle renders hundreds of
// thousands of windows, so the generator is a 64-bit mixer, Gaussian samples
// come from a table of the inverse normal distribution with exact tails, and
// the caller's buffers are reused.
#pragma once

#include "engine/analysis/CaptureFormat.h"
#include "signal/SignalState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace testwindows {

// splitmix64: one multiply-xorshift chain per 64 bits, ample for noise.
class Rng {
public:
    explicit Rng(uint64_t nSeed) : m_nState(nSeed) {}
    uint64_t Next() {
        uint64_t z = (m_nState += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; } // [0, 1)
    double Between(double dLo, double dHi) { return dLo + (dHi - dLo) * Unit(); }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }

private:
    uint64_t m_nState;
};

// The standard normal quantile: a rational first guess refined by Newton's
// method on erfc, good to the last few bits over the whole range used here.
inline double InverseNormal(double p) {
    double x = 0.0;
    const double q = std::min(p, 1.0 - p);
    const double t = std::sqrt(-2.0 * std::log(q));
    x = t - (2.515517 + 0.802853 * t + 0.010328 * t * t) /
                (1.0 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t);
    for (int i = 0; i < 4; ++i) {
        const double err = 0.5 * std::erfc(x / std::sqrt(2.0)) - q; // upper tail at x minus q
        x += err / (std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI));
    }
    return p < 0.5 ? -x : x;
}

// Gaussian samples: 4096 equal-probability strata; inside one the quantile
// is interpolated, in the two outermost it is computed, so the extremes that
// matter for false arrivals come out exact.
class Gaussian {
public:
    Gaussian() {
        for (int i = 1; i < kStrata; ++i) {
            m_table[static_cast<size_t>(i)] = InverseNormal(static_cast<double>(i) / kStrata);
        }
    }
    double operator()(Rng& rng, uint32_t nBits) const {
        const auto nStratum = static_cast<int>(nBits >> 20);
        if (nStratum == 0 || nStratum == kStrata - 1) {
            return InverseNormal((nStratum + rng.Unit()) / kStrata);
        }
        const double dFrac = static_cast<double>(nBits & 0xFFFFF) * 0x1.0p-20;
        const double dLo = m_table[static_cast<size_t>(nStratum)];
        return dLo + dFrac * (m_table[static_cast<size_t>(nStratum) + 1] - dLo);
    }

private:
    static constexpr int kStrata = 4096;
    std::array<double, kStrata + 1> m_table{};
};

enum class Noise { None, Uniform, Gaussian };

struct ChannelScene {
    int nClickStart = -1;    // the click's first sample in the history; -1: no click
    double dClickPeak = 0.0; // the click's top, in sample units
    Noise noise = Noise::None;
    double dNoiseRms = 0.0; // uniform noise spans +-sqrt(3) times this
    int nTickAt = -1;       // a one-sample tick here; -1: none
    int nTick = 0;
};

// The click as the program renders it, 64 samples with a top of 32000.
inline const std::array<int16_t, kClickSamples>& PlayedClick() {
    static const std::array<int16_t, kClickSamples> click = [] {
        std::array<int16_t, kClickSamples> samples{};
        SignalState state;
        state.GenerateClick(true, samples.data(), kClickSamples);
        return samples;
    }();
    return click;
}

// Saturated to 16 bits, then made absolute in 16 bits as the capture does:
// -32768 has no positive counterpart and stays -32768 (the conversion wraps
// 32768 back to it). No branch, so that noise does not make it slow.
inline int16_t Rectify(int32_t nValue) {
    return static_cast<int16_t>(std::abs(std::clamp(nValue, -32768, 32767)));
}

// Rounds half up without a library call or a branch on the sign, which
// noise would make unpredictable: the renderer rounds every sample of
// hundreds of thousands of windows. Exact for |dValue| below 2^20.
inline int32_t RoundToInt(double dValue) {
    constexpr double kOffset = 1 << 20;
    return static_cast<int32_t>(dValue + (kOffset + 0.5)) - static_cast<int32_t>(kOffset);
}

class Renderer {
public:
    // Fills history (kHistorySamples long) with the window of the newest
    // nWindowSamples; the older samples are zero.
    void Render(const ChannelScene& scene, int nWindowSamples, Rng& rng,
                std::vector<int16_t>& history) {
        const int nStart = kHistorySamples - nWindowSamples;
        history.resize(kHistorySamples);
        m_noise.resize(kHistorySamples + 1);
        std::fill(history.begin(), history.begin() + nStart, int16_t{0});
        FillNoise(scene, nStart, rng);
        int16_t* pOut = history.data();
        const int32_t* pNoise = m_noise.data();
        for (int i = nStart; i < kHistorySamples; ++i) {
            pOut[i] = Rectify(pNoise[i]);
        }
        // The click and the tick touch a few samples only.
        const double dGain = scene.dClickPeak / SignalState::kPeakValue;
        for (int k = 0; scene.nClickStart >= 0 && k < kClickSamples; ++k) {
            const int i = scene.nClickStart + k;
            if (i >= nStart && i < kHistorySamples) {
                const double dClick = dGain * PlayedClick()[static_cast<size_t>(k)];
                pOut[i] = Rectify(pNoise[i] + RoundToInt(dClick));
            }
        }
        if (scene.nTickAt >= nStart && scene.nTickAt < kHistorySamples) {
            pOut[scene.nTickAt] = Rectify(scene.nTick);
        }
    }

private:
    void FillNoise(const ChannelScene& scene, int nStart, Rng& rng) {
        int32_t* pNoise = m_noise.data();
        if (scene.noise == Noise::Uniform) {
            const auto nPeak = static_cast<int64_t>(std::lround(scene.dNoiseRms * std::sqrt(3.0)));
            const auto nSpan = static_cast<uint64_t>(2 * nPeak + 1);
            for (int i = nStart; i < kHistorySamples; i += 2) {
                const uint64_t nBits = rng.Next();
                pNoise[i] = static_cast<int32_t>(
                    static_cast<int64_t>(((nBits >> 32) * nSpan) >> 32) - nPeak);
                pNoise[i + 1] = static_cast<int32_t>(
                    static_cast<int64_t>(((nBits & 0xFFFFFFFFu) * nSpan) >> 32) - nPeak);
            }
        } else if (scene.noise == Noise::Gaussian) {
            for (int i = nStart; i < kHistorySamples; i += 2) {
                const uint64_t nBits = rng.Next();
                pNoise[i] =
                    RoundToInt(scene.dNoiseRms * m_gaussian(rng, static_cast<uint32_t>(nBits)));
                pNoise[i + 1] = RoundToInt(scene.dNoiseRms *
                                           m_gaussian(rng, static_cast<uint32_t>(nBits >> 32)));
            }
        } else {
            std::fill(pNoise + nStart, pNoise + kHistorySamples, 0);
        }
    }

    Gaussian m_gaussian;
    // One past the history, so that noise is drawn in pairs.
    std::vector<int32_t> m_noise;
};

} // namespace testwindows
