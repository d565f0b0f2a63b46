#include "engine/analysis/Analysis.h"

#include "engine/analysis/RiseMatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Arrival index meaning "no sample crossed"; index 0 is never examined, so it is never real.
constexpr int kNoArrival = 0;
constexpr int kFirstExamined = 1;

// The arrival search looks at blocks of samples from index 1 on: kFullBlocks whole blocks, then
// one short tail block holding the few samples left over (3 for one second at 44.1 kHz).
constexpr int kBlockLength = 64;
constexpr int kFullBlocks = (kHistorySamples - kFirstExamined) / kBlockLength;

struct ChannelPair {
    int n1;
    int n2;
};

// A fixed length that is a multiple of the vector width leaves no scalar remainder per block.
int16_t BlockMax(const int16_t* pSamples) {
    int16_t nMax = std::numeric_limits<int16_t>::min();
    for (int i = 0; i < kBlockLength; ++i) {
        nMax = std::max(nMax, pSamples[i]);
    }
    return nMax;
}

// Index of the first of nCount samples above the threshold, or nCount when none is.
int FirstAbove(const int16_t* pSamples, int nCount, int nThreshold) {
    int nFirst = nCount;
    for (int i = 0; i < nCount; ++i) {
        nFirst = std::min(nFirst, pSamples[i] > nThreshold ? i : nCount);
    }
    return nFirst;
}

// A peak tracker that moves only on a strictly larger sample keeps the first occurrence of the
// maximum, but only its value is used afterwards, and that value is just the maximum. Writing
// it as a plain max, with no branch, lets the compiler handle many samples per instruction.
ChannelPair FindPeaks(const int16_t* pChannel1, const int16_t* pChannel2) {
    int16_t nPeak1 = pChannel1[0];
    int16_t nPeak2 = pChannel2[0];
    for (int k = 1; k < kHistorySamples; ++k) {
        nPeak1 = std::max(nPeak1, pChannel1[k]);
        nPeak2 = std::max(nPeak2, pChannel2[k]);
    }
    return {nPeak1, nPeak2};
}

int BlockStart(int nBlock) {
    return kFirstExamined + nBlock * kBlockLength;
}

// Finds the arrival inside one block; the tail block is shorter than the others.
int ArrivalInBlock(const int16_t* pChannel, int nBlock, int nThreshold) {
    const int nStart = BlockStart(nBlock);
    const int nCount = std::min(kBlockLength, kHistorySamples - nStart);
    const int nOffset = FirstAbove(pChannel + nStart, nCount, nThreshold);
    return nOffset < nCount ? nStart + nOffset : kNoArrival;
}

// The arrival is the first index j >= 1 with sample[j] > threshold. A block holds such a sample
// exactly when its maximum is above the threshold, so the arrival lies in the first block whose
// maximum is; when no whole block qualifies it can only lie in the tail block. The pass reads
// every whole block and keeps the smallest qualifying block number with a select rather than
// stopping at it, so it has no data-dependent branch, vectorises, and takes the same time
// wherever the click is. Only the chosen block is then searched sample by sample.
ChannelPair FindArrivals(const int16_t* pChannel1, const int16_t* pChannel2,
                         ChannelPair thresholds) {
    int nBlock1 = kFullBlocks;
    int nBlock2 = kFullBlocks;
    for (int b = 0; b < kFullBlocks; ++b) {
        const int nStart = BlockStart(b);
        const bool bAbove1 = BlockMax(pChannel1 + nStart) > thresholds.n1;
        const bool bAbove2 = BlockMax(pChannel2 + nStart) > thresholds.n2;
        nBlock1 = std::min(nBlock1, bAbove1 ? b : kFullBlocks);
        nBlock2 = std::min(nBlock2, bAbove2 ? b : kFullBlocks);
    }
    return {ArrivalInBlock(pChannel1, nBlock1, thresholds.n1),
            ArrivalInBlock(pChannel2, nBlock2, thresholds.n2)};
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
constexpr int kClearOverNoiseRms = 48;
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
void AddNoise(const int16_t* pChannel, int nBegin, int nEnd, NoiseStats& stats) {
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
bool AboveRms(int nPeak, const NoiseStats& noise, int nFactor) {
    const int64_t nPeakSquared = int64_t{nPeak} * nPeak;
    return nPeakSquared * noise.nCount >= int64_t{nFactor} * nFactor * noise.nSumSquares;
}

double Rms(const NoiseStats& noise) {
    return noise.nCount > 0 ? std::sqrt(static_cast<double>(noise.nSumSquares) / noise.nCount)
                            : 0.0;
}

// The first path. In a room the window's largest sample need not be the direct sound's: a
// reflection off the floor or a near wall adds to the click while it still sounds, or, when
// something stands in the direct path's way, arrives louder on its own. Half of the sum is then
// crossed after the reflection has begun. The arrival belongs to the first click, at half of that
// click's own top, taken over its rise before anything later can add to it.
//
// A first path is looked for before the window's half-peak crossing, no further back than a path
// 8 m shorter, against the noise before that stretch. It is the first sample above the noise's
// reach whose rise holds a top at least twice that reach, that rises out of quiet and stays above
// half the top for kHoldSamples (a tick, or noise setting in, does not, and is passed over); it
// replaces the crossing only when the window's peak is louder than it by more than noise and the
// click's own droop can make, over more than one sample (a lone spike is no reflection). Something
// before the crossing's click that stands out but cannot be placed (too faint, or a quarter of the
// peak and no click) leaves the crossing refused. Otherwise the crossing stands as it is, so a
// window with one click and noise gives the same arrival as the half-peak rule.
constexpr int kLookBackSamples = 1024;
// The played click rises for 20 samples; a loudspeaker's low-pass slows it by a sample or two.
constexpr int kClickRiseSamples = 20;
constexpr int kRiseSamples = 24;
// Below a few steps of the converter a click's half cannot be placed.
constexpr int kMinReach = 4;

struct FirstPath {
    int nArrival = kNoArrival; // kNoArrival: the half-peak crossing stands
    int nTop = 0;
    bool bUnclear = false; // what comes first is no click: the first path cannot be trusted
};

int CountAbove(const int16_t* pChannel, int nBegin, int nEnd, int nLevel) {
    int nCount = 0;
    for (int i = nBegin; i < nEnd; ++i) {
        nCount += pChannel[i] > nLevel ? 1 : 0;
    }
    return nCount;
}

// The first sample at nFrom or later that equals nValue; the window's peak is never before its
// own half-peak crossing.
int IndexOf(const int16_t* pChannel, int nFrom, int nValue) {
    for (int i = nFrom; i < kHistorySamples; ++i) {
        if (pChannel[i] == nValue) {
            return i;
        }
    }
    return kHistorySamples - 1;
}

// The first click's top: the largest sample of its rise, which ends where the samples fall back
// from the largest so far by more than noise can move them (a loudspeaker's high-pass swings back
// soon after the rise; the played click holds its top), and at most kRiseSamples on.
FirstPath TopOf(const int16_t* pChannel, int nStart, int nEnd, int nNoisePeak) {
    FirstPath path;
    for (int k = nStart; k < nEnd; ++k) {
        path.nTop = std::max(path.nTop, int{pChannel[k]});
        if (pChannel[k] < path.nTop - 2 * nNoisePeak - path.nTop / 8) {
            break;
        }
    }
    path.nArrival = nStart + FirstAbove(pChannel + nStart, nEnd - nStart, path.nTop / 2);
    return path;
}

// A path that starts while the first click still rises would add to its top and move its half
// late. The top is therefore taken again over the click's own rise only: from its foot (the last
// sample before its half still near the noise) to the rise's length after it. A path that starts
// inside the rise itself cannot be told from it: it is part of the first path.
FirstPath RiseOf(const int16_t* pChannel, int nStart, int nNoisePeak) {
    const int nEnd = std::min(kHistorySamples, nStart + kRiseSamples);
    const FirstPath first = TopOf(pChannel, nStart, nEnd, nNoisePeak);
    const int nFootLevel = first.nTop / 8 + 2 * nNoisePeak;
    int nFoot = first.nArrival;
    while (nFoot > nStart && pChannel[nFoot - 1] > nFootLevel) {
        --nFoot;
    }
    return TopOf(pChannel, nStart, std::min(nEnd, nFoot + kClickRiseSamples + 2), nNoisePeak);
}

// A click rises to its half and stays above it for kHoldSamples in a row; noise that happens to
// cross a level goes up and down around it.
bool ClickLike(const int16_t* pChannel, const FirstPath& path, int nNoisePeak) {
    const int nHalf = path.nTop / 2;
    const int nSlack = 2 * nNoisePeak + path.nTop / 16;
    if (path.nArrival < 2 || path.nArrival + kHoldSamples > kHistorySamples) {
        return false;
    }
    for (int k = path.nArrival - 1; k <= path.nArrival; ++k) {
        if (pChannel[k] + nSlack < pChannel[k - 1]) {
            return false;
        }
    }
    for (int k = path.nArrival; k < path.nArrival + kHoldSamples; ++k) {
        if (pChannel[k] <= nHalf - 2 * nNoisePeak) {
            return false;
        }
    }
    return true;
}

FirstPath FindFirstPath(const int16_t* pChannel, int nCrossing, int nPeak, int nWindowStart) {
    const FirstPath none;
    if (nCrossing == kNoArrival) {
        return none;
    }
    const int nSearch = std::max(nCrossing - kLookBackSamples, kFirstExamined);
    const int nQuietEnd = nSearch - kGuardSamples;
    const int nQuietStart = std::max(nWindowStart, nQuietEnd - kMaxQuietSamples);
    if (nQuietEnd - nQuietStart < kMinQuietSamples) {
        return none;
    }
    NoiseStats noise;
    AddNoise(pChannel, nQuietStart, nQuietEnd, noise);
    const int nReach = std::max(
        {2 * int{noise.nPeak}, static_cast<int>(kStandOutOverNoiseRms * Rms(noise)), kMinReach});
    const int nMargin = 2 * int{noise.nPeak} + nPeak / 32;
    for (int i = nSearch; i <= nCrossing; ++i) {
        if (pChannel[i] <= nReach) {
            continue;
        }
        const FirstPath path = RiseOf(pChannel, i, noise.nPeak);
        if (path.nTop / 2 <= nReach && i + kRiseSamples >= nCrossing) {
            continue; // noise at the foot of the crossing's own rise
        }
        if (path.nTop / 2 <= nReach) {
            // Something stood out of the noise before the crossing's click, too faint to place:
            // it may be the direct sound, and the crossing a later path.
            FirstPath unclear;
            unclear.bUnclear = true;
            return unclear;
        }
        if (nPeak - path.nTop <= nMargin) {
            return none;
        }
        // A later path is louder over more than one sample; a lone spike is not a path.
        const int nAt = IndexOf(pChannel, nCrossing, nPeak);
        const int nLouder = path.nTop + nMargin;
        const bool bWide = (nAt > 0 && pChannel[nAt - 1] > nLouder) ||
                           (nAt + 1 < kHistorySamples && pChannel[nAt + 1] > nLouder);
        if (!bWide) {
            return none;
        }
        // What does not rise out of quiet and hold as a click does (a tick, noise setting in) is
        // passed over.
        int nBefore = 0;
        for (int k = std::max(nWindowStart, i - kGuardSamples); k < i; ++k) {
            nBefore = std::max(nBefore, int{pChannel[k]});
        }
        if (path.nTop / 2 > 2 * nBefore && ClickLike(pChannel, path, noise.nPeak)) {
            return path;
        }
        const int nLast = std::min(kHistorySamples, i + kRiseSamples) - 1;
        if (4 * path.nTop >= nPeak && pChannel[nLast] < path.nTop) {
            // Something of a quarter of the peak came first, and not the foot of a later rise,
            // and is no click to place.
            FirstPath unclear;
            unclear.bUnclear = true;
            return unclear;
        }
    }
    return none;
}

// One channel's figures, and what the decision needs beyond them.
struct Channel {
    ChannelFigures figures;
    bool bStandsOut = false; // something rises above what the channel's noise alone reaches
    bool bLoudNoise = false; // the noise alone could hide a click
    bool bEcho = false;      // a later, louder path stands clear where the first one does not
    bool bRinging = false;   // the noise before the click is the room still ringing
};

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
// then late, and not to be trusted.
constexpr int kLongestFoot = 11;

bool FootTooLong(const int16_t* pChannel, int nArrival, int nTop, const NoiseStats& noise) {
    const int nReach =
        std::max({2 * int{noise.nPeak}, static_cast<int>(kStandOutOverNoiseRms * Rms(noise)),
                  nTop / 64, kMinReach});
    int nFoot = nArrival;
    while (nFoot > kFirstExamined && nArrival - nFoot <= kLongestFoot &&
           pChannel[nFoot - 1] > nReach) {
        --nFoot;
    }
    return nArrival - nFoot > kLongestFoot;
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

// nTop is the first click's own top, whose half sets the arrival; nPeak the window's largest.
Channel Examine(const int16_t* pChannel, int nArrival, int nTop, int nPeak, int nWindowStart,
                bool bUnclear) {
    Channel channel;
    ChannelFigures& f = channel.figures;
    f.arrival = nArrival;
    f.peak = static_cast<int16_t>(nPeak);
    f.top = static_cast<int16_t>(nTop);
    if (nArrival == kNoArrival) {
        return channel;
    }
    const int nQuietEnd = nArrival - kGuardSamples;
    const bool bStartWhole = nQuietEnd - nWindowStart >= kMinQuietSamples;
    const bool bEndWhole = nArrival + kTailSamples <= kHistorySamples;
    f.whole = bStartWhole && bEndWhole;
    f.clipped = Clipped(pChannel, nArrival);
    NoiseStats noise;
    const int nQuietStart = std::max(nWindowStart, nQuietEnd - kMaxQuietSamples);
    AddNoise(pChannel, nQuietStart, std::max(nQuietStart, nQuietEnd), noise);
    if (!bStartWhole) {
        // Too little before the arrival to judge it: only to tell a buried click from none,
        // the noise is then taken on both sides of it.
        AddNoise(pChannel, std::max(nWindowStart, nArrival + kTailSamples), kHistorySamples, noise);
    }
    f.noisePeak = noise.nPeak;
    f.noiseRms = Rms(noise);
    channel.bLoudNoise = f.noiseRms >= kLoudNoiseRms;
    channel.bStandsOut =
        nPeak > 0 && AboveRms(nPeak, noise, kStandOutOverNoiseRms) && nPeak > noise.nPeak;
    const auto clearOf = [&](int nLevel) {
        const bool bOverPeak = noise.nCount >= kMinQuietSamplesForPeak &&
                               nLevel >= kClearOverNoisePeak * int{noise.nPeak};
        // Judged by its RMS, the noise must also have stayed well under the half it could
        // have crossed: one loud sample hardly moves an RMS.
        const bool bOverRms =
            AboveRms(nLevel, noise, kClearOverNoiseRms) && 4 * int{noise.nPeak} < nLevel;
        return nLevel > noise.nPeak && (bOverPeak || bOverRms);
    };
    const bool bSteepens = RiseSteepens(pChannel, nArrival, noise.nPeak) ||
                           FootTooLong(pChannel, nArrival, nTop, noise);
    f.clear = bStartWhole && !bUnclear && !bSteepens && channel.bStandsOut && clearOf(nTop) &&
              Holds(pChannel, nArrival, nTop, noise);
    if (!f.clear) {
        channel.bEcho = bStartWhole && (nTop < nPeak || bSteepens) && clearOf(nPeak);
        channel.bRinging = bStartWhole && StillRinging(pChannel, nArrival, noise);
    }
    return channel;
}

// Why a channel gives no arrival to measure from.
MeasureReason Fault(const Channel& channel, MeasureReason noClick, MeasureReason noisy,
                    MeasureReason echo) {
    if (channel.bRinging) {
        return MeasureReason::Ringing;
    }
    if (channel.bEcho) {
        return echo;
    }
    return channel.bStandsOut || channel.bLoudNoise ? noisy : noClick;
}

MeasureReason Decide(const Channel& measured, const Channel& reference) {
    const ChannelFigures& m = measured.figures;
    const ChannelFigures& r = reference.figures;
    // A reference click cut off by the window's end is no more heard than none at all.
    if (r.arrival + kTailSamples > kHistorySamples) {
        return MeasureReason::NoClick2;
    }
    if (!r.clear) {
        return Fault(reference, MeasureReason::NoClick2, MeasureReason::Noisy2,
                     MeasureReason::Echo2);
    }
    if (m.arrival > r.arrival && m.arrival + kTailSamples > kHistorySamples) {
        return MeasureReason::BeyondWindow;
    }
    if (!m.clear) {
        return Fault(measured, MeasureReason::NoClick1, MeasureReason::Noisy1,
                     MeasureReason::Echo1);
    }
    if (m.arrival <= r.arrival) {
        return MeasureReason::Swapped;
    }
    return MeasureReason::None;
}

// Both inputs carry one waveform: the same click, at the same sample, in the same shape (scaled
// to each input's top), over the stretch around it. Two microphones in a room never hear that;
// a loopback or a sound server's monitor feeding both inputs does. A lone pulse has no shape to
// compare and stays a swap.
constexpr int kShapeBefore = 16;

bool SameShape(const int16_t* pChannel1, const int16_t* pChannel2, int nArrival,
               const ChannelFigures& f1, const ChannelFigures& f2) {
    const int64_t t1 = std::max<int>(1, f1.top);
    const int64_t t2 = std::max<int>(1, f2.top);
    const int nBegin = std::max(kFirstExamined, nArrival - kShapeBefore);
    const int nEnd = std::min(kHistorySamples, nArrival + kClickSamples);
    if (CountAbove(pChannel1, nArrival, nEnd, f1.top / 2) < kHoldSamples) {
        return false;
    }
    const int64_t nTolerance =
        t1 * t2 / 8 + 2 * (int64_t{f1.noisePeak} * t2 + int64_t{f2.noisePeak} * t1);
    for (int i = nBegin; i < nEnd; ++i) {
        const int64_t nDiff = int64_t{pChannel1[i]} * t2 - int64_t{pChannel2[i]} * t1;
        if (nDiff > nTolerance || -nDiff > nTolerance) {
            return false;
        }
    }
    return true;
}

MeasureWarning Warning(const ChannelFigures& measured, const ChannelFigures& reference) {
    if (measured.clipped && reference.clipped) {
        return MeasureWarning::Clipping12;
    }
    if (measured.clipped) {
        return MeasureWarning::Clipping1;
    }
    return reference.clipped ? MeasureWarning::Clipping2 : MeasureWarning::None;
}

// Two trusted arrivals give a lag only when they sit at one point of one rise; otherwise a later
// path has joined one input's rise and moved its half.
MeasureReason RisesDisagree(const int16_t* pChannel1, const int16_t* pChannel2,
                            const ChannelFigures& measured, const ChannelFigures& reference) {
    if (measured.clipped || reference.clipped) {
        return MeasureReason::None; // a clipped rise has lost its shape, and says so beside the lag
    }
    const analysis::RiseView view1{pChannel1, measured.arrival, measured.top, measured.noiseRms};
    const analysis::RiseView view2{pChannel2, reference.arrival, reference.top, reference.noiseRms};
    switch (analysis::CompareRises(view1, view2)) {
    case analysis::RiseMismatch::Input1:
        return MeasureReason::Echo1;
    case analysis::RiseMismatch::Input2:
        return MeasureReason::Echo2;
    case analysis::RiseMismatch::None:
        break;
    }
    return MeasureReason::None;
}

} // namespace

ImpulseResult AnalyseImpulse(const int16_t* pChannel1, const int16_t* pChannel2,
                             int32_t nWindowSamples) {
    const ChannelPair peaks = FindPeaks(pChannel1, pChannel2);
    // Integer division truncates toward zero, which is the intended half of a negative peak.
    const ChannelPair thresholds = {peaks.n1 / 2, peaks.n2 / 2};
    const ChannelPair crossings = FindArrivals(pChannel1, pChannel2, thresholds);
    const int nWindow = std::clamp(nWindowSamples, 0, kHistorySamples);
    const int nWindowStart = kHistorySamples - nWindow;
    const FirstPath path1 = FindFirstPath(pChannel1, crossings.n1, peaks.n1, nWindowStart);
    const FirstPath path2 = FindFirstPath(pChannel2, crossings.n2, peaks.n2, nWindowStart);
    // An unclear first path leaves the crossing as the arrival, refused.
    const bool bPath1 = path1.nArrival != kNoArrival && !path1.bUnclear;
    const bool bPath2 = path2.nArrival != kNoArrival && !path2.bUnclear;
    const ChannelPair arrivals = {bPath1 ? path1.nArrival : crossings.n1,
                                  bPath2 ? path2.nArrival : crossings.n2};
    const ChannelPair tops = {bPath1 ? path1.nTop : peaks.n1, bPath2 ? path2.nTop : peaks.n2};
    const Channel measured =
        Examine(pChannel1, arrivals.n1, tops.n1, peaks.n1, nWindowStart, path1.bUnclear);
    const Channel reference =
        Examine(pChannel2, arrivals.n2, tops.n2, peaks.n2, nWindowStart, path2.bUnclear);
    ImpulseResult result;
    result.windowSamples = nWindow;
    result.channel1 = measured.figures;
    result.channel2 = reference.figures;
    result.warning = Warning(measured.figures, reference.figures);
    if (arrivals.n2 != kNoArrival) {
        result.longestLagSamples = std::max(0, kHistorySamples - kTailSamples - int{arrivals.n2});
    }
    result.reason = Decide(measured, reference);
    if (result.reason == MeasureReason::Swapped && arrivals.n1 == arrivals.n2 &&
        SameShape(pChannel1, pChannel2, arrivals.n1, measured.figures, reference.figures)) {
        result.reason = MeasureReason::SameSignal;
    }
    if (result.reason == MeasureReason::None) {
        result.reason = RisesDisagree(pChannel1, pChannel2, measured.figures, reference.figures);
    }
    if (result.reason == MeasureReason::None) {
        result.found = true;
        result.lagSamples = arrivals.n1 - arrivals.n2;
        result.lagSeconds = static_cast<double>(result.lagSamples) * kInvSampleRate;
    }
    return result;
}

ImpulseResult AnalyseImpulse(std::span<const int16_t, kHistorySamples> channel1,
                             std::span<const int16_t, kHistorySamples> channel2,
                             int32_t nWindowSamples) {
    return AnalyseImpulse(channel1.data(), channel2.data(), nWindowSamples);
}
