#include "engine/analysis/Analysis.h"

#include <algorithm>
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

} // namespace

ImpulseResult AnalyseImpulse(const int16_t* pChannel1, const int16_t* pChannel2,
                             int32_t nWindowSamples) {
    const ChannelPair peaks = FindPeaks(pChannel1, pChannel2);
    // Integer division truncates toward zero, which is the intended half of a negative peak.
    const ChannelPair thresholds = {peaks.n1 / 2, peaks.n2 / 2};
    const ChannelPair arrivals = FindArrivals(pChannel1, pChannel2, thresholds);
    // Without a reference arrival there is nothing to measure from: taking it as index 0 would
    // report the measured channel's position in the window as the lag.
    ImpulseResult result;
    result.windowSamples = nWindowSamples;
    result.channel1.arrival = arrivals.n1;
    result.channel1.peak = static_cast<int16_t>(peaks.n1);
    result.channel2.arrival = arrivals.n2;
    result.channel2.peak = static_cast<int16_t>(peaks.n2);
    if (arrivals.n2 == kNoArrival) {
        result.reason = MeasureReason::NoClick2;
    } else if (arrivals.n1 == kNoArrival) {
        result.reason = MeasureReason::NoClick1;
    } else if (arrivals.n1 <= arrivals.n2) {
        result.reason = MeasureReason::Swapped;
    } else {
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
