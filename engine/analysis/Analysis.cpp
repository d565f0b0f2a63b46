#include "engine/analysis/Analysis.h"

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
// A click heard through a microphone is wider than a sample; a lone tick or a spike is not.
constexpr int kHoldSamples = 8;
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

// One channel's figures, and what the decision needs beyond them.
struct Channel {
    ChannelFigures figures;
    bool bStandsOut = false; // something rises above what the channel's noise alone reaches
    bool bLoudNoise = false; // the noise alone could hide a click
};

// The click holds for kHoldSamples from its arrival, within the noise's reach of half its peak,
// where a tick falls straight back. In exact digital silence there is no noise to tell a click
// from, and a lone pulse is all the channel heard: it is taken as the click.
bool Holds(const int16_t* pChannel, int nArrival, int nPeak, const NoiseStats& noise) {
    const int nEnd = std::min(kHistorySamples, nArrival + kHoldSamples);
    const int nFloor = nPeak / 2 - 2 * noise.nPeak;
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

Channel Examine(const int16_t* pChannel, int nArrival, int nPeak, int nWindowStart) {
    Channel channel;
    ChannelFigures& f = channel.figures;
    f.arrival = nArrival;
    f.peak = static_cast<int16_t>(nPeak);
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
    const bool bOverPeak =
        noise.nCount >= kMinQuietSamplesForPeak && nPeak >= kClearOverNoisePeak * int{noise.nPeak};
    const bool bOverRms = AboveRms(nPeak, noise, kClearOverNoiseRms);
    f.clear = bStartWhole && channel.bStandsOut && (bOverPeak || bOverRms) &&
              Holds(pChannel, nArrival, nPeak, noise);
    return channel;
}

// Why a channel gives no arrival to measure from.
MeasureReason Fault(const Channel& channel, MeasureReason noClick, MeasureReason noisy) {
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
        return Fault(reference, MeasureReason::NoClick2, MeasureReason::Noisy2);
    }
    if (m.arrival > r.arrival && m.arrival + kTailSamples > kHistorySamples) {
        return MeasureReason::BeyondWindow;
    }
    if (!m.clear) {
        return Fault(measured, MeasureReason::NoClick1, MeasureReason::Noisy1);
    }
    if (m.arrival <= r.arrival) {
        return MeasureReason::Swapped;
    }
    return MeasureReason::None;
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

} // namespace

ImpulseResult AnalyseImpulse(const int16_t* pChannel1, const int16_t* pChannel2,
                             int32_t nWindowSamples) {
    const ChannelPair peaks = FindPeaks(pChannel1, pChannel2);
    // Integer division truncates toward zero, which is the intended half of a negative peak.
    const ChannelPair thresholds = {peaks.n1 / 2, peaks.n2 / 2};
    const ChannelPair arrivals = FindArrivals(pChannel1, pChannel2, thresholds);
    const int nWindow = std::clamp(nWindowSamples, 0, kHistorySamples);
    const int nWindowStart = kHistorySamples - nWindow;
    const Channel measured = Examine(pChannel1, arrivals.n1, peaks.n1, nWindowStart);
    const Channel reference = Examine(pChannel2, arrivals.n2, peaks.n2, nWindowStart);
    ImpulseResult result;
    result.windowSamples = nWindow;
    result.channel1 = measured.figures;
    result.channel2 = reference.figures;
    result.warning = Warning(measured.figures, reference.figures);
    if (arrivals.n2 != kNoArrival) {
        result.longestLagSamples = std::max(0, kHistorySamples - kTailSamples - int{arrivals.n2});
    }
    result.reason = Decide(measured, reference);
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
