#include "engine/analysis/ChannelChecks.h"

namespace analysis {

// The click holds for kHoldSamples from its arrival, within the noise's reach of half its peak,
// where a tick falls straight back. In exact digital silence there is no noise to tell a click
// from, and a lone pulse is all the channel heard: it is taken as the click.
bool Holds(const int16_t* pChannel, int nArrival, int nPeak, const NoiseStats& noise) {
    const int nEnd = std::min(kHistorySamples, nArrival + kHoldSamples);
    const int nFloor = nPeak / 2 - 2 * noise.nPeak - nPeak / kDroopShare;
    bool bHolds = true;
    for (int i = nArrival; i < nEnd; ++i) {
        bHolds = bHolds && pChannel[i] > nFloor;
    }
    if (bHolds || noise.nPeak != 0 || noise.nSumSquares != 0) {
        return bHolds;
    }
    const int nAfter = std::min(kHistorySamples, nArrival + kTailSamples);
    const int16_t* pAfter = pChannel + nAfter;
    return std::all_of(pAfter, pChannel + kHistorySamples, [](int16_t n) { return n == 0; });
}

// Two samples in a row at full scale, in either sign (a rectified -32768 stays negative).
bool Clipped(const int16_t* pChannel, int nArrival) {
    const int nEnd = std::min(kHistorySamples, nArrival + kClickSamples);
    const auto full = [](int16_t n) { return n == kFullScale || n == -kFullScale - 1; };
    for (int i = nArrival; i + 1 < nEnd; ++i) {
        if (full(pChannel[i]) && full(pChannel[i + 1])) {
            return true;
        }
    }
    return false;
}

// A later path that starts while the first click still rises adds its own rise to it: the rise
// steepens. The click's own rise never does once past its foot (a loudspeaker only rounds it
// off), so a rise that steepens by a quarter, beyond what noise can do, holds a second path
// whose share of the top cannot be told, and its half is not to be trusted. The rise is judged
// from its foot, where it leaves the noise, so that a half already moved late does not hide it.
constexpr int kSlopeSpan = 4;
constexpr int kFootSettle = 4; // a low-pass rounds the first samples of the rise

bool RiseSteepens(const int16_t* pChannel, int nArrival, int nNoisePeak) {
    const int nFootLevel = pChannel[nArrival] / 4 + 2 * nNoisePeak;
    int nFoot = nArrival;
    while (nFoot > std::max(kFirstExamined, nArrival - kClickRiseSamples) &&
           pChannel[nFoot] > nFootLevel) {
        --nFoot;
    }
    const int nEarly = nFoot + kFootSettle + kSlopeSpan;
    const int nEnd = std::min(kHistorySamples, nFoot + kClickRiseSamples + 2);
    if (nFoot < kSlopeSpan || nEarly + kSlopeSpan >= nEnd) {
        return false;
    }
    const auto slope = [&](int k) { return int{pChannel[k]} - int{pChannel[k - kSlopeSpan]}; };
    int nBefore = 0;
    for (int k = nFoot + kSlopeSpan; k <= nEarly; ++k) {
        nBefore = std::max(nBefore, slope(k));
    }
    if (nBefore <= 0) {
        return false; // a lone pulse: no rise to judge
    }
    const int nLimit = nBefore + nBefore / 4 + 4 * nNoisePeak;
    for (int k = nEarly + 1; k < nEnd; ++k) {
        if (slope(k) > nLimit) {
            return true;
        }
    }
    return false;
}

// The played click crosses its half 10 samples after it leaves silence; a loudspeaker's high-pass
// only makes its rise sooner, its low-pass rounds the foot by a sample or two. A channel that has
// stood above its noise for longer before its half heard something before the click whose half
// was taken: a first path too faint to place, or one whose top a later path raised. Its half is
// then late, and not to be trusted. The foot is counted from a 32nd of the top: a direct path at
// a fraction of a sample, as any band-limited capture holds it, leaves a faint run of samples
// before the click (a percent or two of its top) that is no path of its own.
constexpr int kLongestFoot = 11;

bool FootTooLong(const int16_t* pChannel, int nArrival, int nTop, const NoiseStats& noise) {
    const int nReach =
        std::max({2 * int{noise.nPeak}, static_cast<int>(kStandOutOverNoiseRms * Rms(noise)),
                  nTop / 32, kMinReach});
    int nFoot = nArrival;
    while (nFoot > kFirstExamined && nArrival - nFoot <= kLongestFoot &&
           pChannel[nFoot - 1] > nReach) {
        --nFoot;
    }
    return nArrival - nFoot > kLongestFoot;
}

bool HeldBefore(const int16_t* pChannel, int nBegin, int nEnd, int nTop, const NoiseStats& noise) {
    // A share of the top the room's own spread of the click before its onset stays under.
    const int nLevel = std::max(
        {static_cast<int>(std::ceil(kStandOutOverNoiseRms * Rms(noise))), nTop / 32, kMinReach});
    return CountAbove(pChannel, nBegin, nEnd, nLevel) >= kHoldSamples;
}

// Whether a channel's noise before the click may be the last click's tail: its own click still
// rings at the window's end, falling, as loud as that noise. A window a second long then cannot
// tell the room's noise from the room's memory of the last click, and a moment's wait would.
constexpr int kRingSpan = 4096;

bool StillRinging(const int16_t* pChannel, int nArrival, const NoiseStats& noise) {
    const int nMiddle = nArrival + (kHistorySamples - nArrival) / 2;
    if (noise.nCount == 0 || nMiddle + kRingSpan > kHistorySamples - kRingSpan ||
        nMiddle - kRingSpan / 2 < nArrival + kClickSamples) {
        return false;
    }
    NoiseStats middle;
    NoiseStats end;
    AddNoise(pChannel, nMiddle - kRingSpan / 2, nMiddle + kRingSpan / 2, middle);
    AddNoise(pChannel, kHistorySamples - kRingSpan, kHistorySamples, end);
    const double dEnd = Rms(end);
    const double dNoise = Rms(noise);
    return dNoise > 0.0 && dEnd > 0.0 && Rms(middle) >= 1.4 * dEnd && dEnd >= 0.5 * dNoise;
}

} // namespace analysis
