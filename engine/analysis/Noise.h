#pragma once

// What the analysis's parts share: the arrival's index, the noise before a click and the
// bounds a click is held to against it.
#include "engine/analysis/CaptureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace analysis {

// Arrival index meaning "no sample crossed"; index 0 is never examined, so it is never real.
constexpr int kNoArrival = 0;
constexpr int kFirstExamined = 1;

// Index of the first of nCount samples above the threshold, or nCount when none is.
inline int FirstAbove(const int16_t* pSamples, int nCount, int nThreshold) {
    int nFirst = nCount;
    for (int i = 0; i < nCount; ++i) {
        nFirst = std::min(nFirst, pSamples[i] > nThreshold ? i : nCount);
    }
    return nFirst;
}

// What decides whether a channel's arrival can be trusted. The click (64 samples: a rise of 20
// to its peak, a near-flat top, then silence) crosses half its peak about 10 samples after it
// starts; noise moves that crossing, and noise loud enough can cross first.
// Judged by its RMS alone, the noise could hide one loud sample that nearly crossed; such a
// sample must also stay under a quarter of the top.
//
// The noise is judged on the samples before the click: the window's samples up to kGuardSamples
// before the arrival. Later samples would hold the room's reflections of the click, which are
// not noise and would refuse every measurement taken in a live room.
constexpr int kGuardSamples = 32; // the click's rise up to its arrival, with room for a slow one
constexpr int kTailSamples = kClickSamples; // after the arrival, the rest of the click and more
// At least this much quiet before the arrival, or the click cannot be told from the noise.
constexpr int kMinQuietSamples = 64;
// The noise's peak is a fair bound on it only when taken over many samples: over fewer,
// Gaussian noise has not yet shown its extremes.
constexpr int kMinQuietSamplesForPeak = 1024;
// The noise is taken over at most the 93 ms before the click: its RMS is then known to 1 %,
// the noise nearest the click is the one that moves its arrival, and a measurement with a long
// lag does not pay for the whole of the quiet before its measured click.
constexpr int kMaxQuietSamples = 4096;

// The half-peak crossing lands within 3 samples of its noise-free place on the two channels
// together when the click's peak stands at least 17 times the noise's peak (bounded noise: at
// 15 times the crossing can no longer move by more than the click's one step either way) or 48
// times its RMS (Gaussian noise: about one measurement in a million is more than 3 samples off
// at 32.5 dB, and 48 times the RMS puts the click above 33 dB). Either bound also holds for the
// other kind of noise. On noise alone neither can
// be met: they would need every one of at least kMinQuietSamples noise samples to lie below a
// seventeenth of the window's largest, or their RMS below a 48th of it.
constexpr int kClearOverNoisePeak = 17;
constexpr int kHalvesAloneOverNoiseRms = 48;
// Where the lag is also read from the whole of both rises (RiseFit.h) and shown only when that
// reading and the halves tell one lag, a click needs to stand only 24 times its noise's RMS
// (27.6 dB): there the rise-wide reading is off by a few tenths of a sample, and a half moved
// by noise far enough to matter no longer agrees with it. Noise alone reaches 7 times its RMS at
// most, so this bound too cannot be met on noise alone. It holds for noise that averages down
// over the rise, as white noise does: below the halves' own bound the click must also stand
// kClearOverWander times above how far the noise's level wanders over a rise's length (Wander
// below). White noise wanders by 0.13 of its RMS, so the RMS bound decides; pink noise by about
// 0.35 and hum by 0.6, which puts them back at or above the halves' own bound. Measured on room
// windows, both readings followed pink noise at 30 dB to the same wrong lag.
constexpr int kClearOverNoiseRms = 24;
constexpr double kClearOverWander = 120.0;
// Noise alone reaches 7 times its RMS once in several million windows (Gaussian) and never more
// than 1.8 times (uniform): a peak below 8 times the RMS is nothing that noise could not make.
constexpr int kStandOutOverNoiseRms = 8;
// A click heard through a microphone is wider than a sample; a lone tick or a spike is not. A
// loudspeaker plays the click's rise, not its flat top: its high-pass lets the top droop and
// swing back soon after, so the click is held to the rest of its rise, not to its top.
constexpr int kHoldSamples = 4;
// Through a high-pass each step of the click's rise droops a little before the next: the rise may
// dip this share of its top under its half just after crossing it.
constexpr int kDroopShare = 8;
// Noise this loud (RMS about -50 dBFS) hides a click of an ordinary level: a channel where
// nothing stands out of it is too noisy, not deaf, and a check of the cable would not help.
constexpr double kLoudNoiseRms = 100.0;
constexpr int kFullScale = std::numeric_limits<int16_t>::max();

struct NoiseStats {
    int16_t nPeak = 0;
    int64_t nSumSquares = 0;
    int32_t nCount = 0;
};

// The largest sample and the sum of squares of [nBegin, nEnd), as two plain reductions: each
// vectorises on its own, where one loop doing both does not.
inline void AddNoise(const int16_t* pChannel, int nBegin, int nEnd, NoiseStats& stats) {
    int16_t nPeak = stats.nPeak;
    for (int i = nBegin; i < nEnd; ++i) {
        nPeak = std::max(nPeak, pChannel[i]);
    }
    int64_t nSum = 0;
    for (int i = nBegin; i < nEnd; ++i) {
        nSum += int32_t{pChannel[i]} * int32_t{pChannel[i]};
    }
    stats.nPeak = nPeak;
    stats.nSumSquares += nSum;
    stats.nCount += std::max(0, nEnd - nBegin);
}

// peak >= nFactor * RMS, compared exactly: peak^2 * count >= factor^2 * sum of squares.
inline bool AboveRms(int nPeak, const NoiseStats& noise, int nFactor) {
    const int64_t nPeakSquared = int64_t{nPeak} * nPeak;
    return nPeakSquared * noise.nCount >= int64_t{nFactor} * nFactor * noise.nSumSquares;
}

// How far the noise's level wanders over a click's rise: the spread of its means over spans of
// that length, from [nBegin, nEnd). White noise averages down over a span; noise of low pitch
// (pink noise, a fan, mains hum) does not, and the capture, which holds magnitudes, cannot tell
// which way such an offset leans under the click. 0 where the quiet is too short to say.
constexpr int kWanderSpan = 20;
constexpr int kMinWanderSpans = 8;

inline double Wander(const int16_t* pChannel, int nBegin, int nEnd) {
    const int nSpans = std::max(0, nEnd - nBegin) / kWanderSpan;
    if (nSpans < kMinWanderSpans) {
        return 0.0;
    }
    double dSum = 0.0;
    double dSquares = 0.0;
    for (int s = 0; s < nSpans; ++s) {
        int32_t nSpan = 0;
        for (int i = 0; i < kWanderSpan; ++i) {
            nSpan += pChannel[nEnd - (s + 1) * kWanderSpan + i];
        }
        const double dMean = static_cast<double>(nSpan) / kWanderSpan;
        dSum += dMean;
        dSquares += dMean * dMean;
    }
    const double dMean = dSum / nSpans;
    return std::sqrt(std::max(0.0, dSquares / nSpans - dMean * dMean));
}

inline double Rms(const NoiseStats& noise) {
    return noise.nCount > 0 ? std::sqrt(static_cast<double>(noise.nSumSquares) / noise.nCount)
                            : 0.0;
}

// The played click rises for 20 samples; a loudspeaker's low-pass slows it by a sample or two.
constexpr int kClickRiseSamples = 20;
// Below a few steps of the converter a click's half cannot be placed.
constexpr int kMinReach = 4;

inline int CountAbove(const int16_t* pChannel, int nBegin, int nEnd, int nLevel) {
    int nCount = 0;
    for (int i = nBegin; i < nEnd; ++i) {
        nCount += pChannel[i] > nLevel ? 1 : 0;
    }
    return nCount;
}

} // namespace analysis
