#include "engine/analysis/Analysis.h"

#include "engine/analysis/ChannelChecks.h"
#include "engine/analysis/FirstPath.h"
#include "engine/analysis/Noise.h"
#include "engine/analysis/RiseFit.h"
#include "engine/analysis/RiseMatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace analysis;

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

// One channel's figures, and what the decision needs beyond them.
struct Channel {
    ChannelFigures figures;
    bool bStandsOut = false;   // something rises above what the channel's noise alone reaches
    bool bLoudNoise = false;   // the noise alone could hide a click
    bool bEcho = false;        // a later, louder path stands clear where the first one does not
    bool bRinging = false;     // the noise before the click is the room still ringing
    bool bHalvesAlone = false; // clear enough for its half alone to place the click
};

// Whether the window's largest sample lies within the first click's own span. Through a
// loudspeaker's high-pass the click swings back at its end, rectified larger than its rise: that
// is the click itself, not a later path, and a rise too faint to place is then the noise's doing.
constexpr int kOwnSpan = kClickSamples + kClickRiseSamples;

bool PeakIsOwn(const int16_t* pChannel, int nArrival, int nPeak) {
    int nLater = 0;
    for (int i = std::min(kHistorySamples, nArrival + kOwnSpan); i < kHistorySamples; ++i) {
        nLater = std::max(nLater, int{pChannel[i]});
    }
    return nLater < nPeak;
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
    const double dWander = Wander(pChannel, nQuietStart, std::max(nQuietStart, nQuietEnd));
    f.noisePeak = noise.nPeak;
    f.noiseRms = Rms(noise);
    channel.bLoudNoise = f.noiseRms >= kLoudNoiseRms;
    channel.bStandsOut =
        nPeak > 0 && AboveRms(nPeak, noise, kStandOutOverNoiseRms) && nPeak > noise.nPeak;
    const auto clearOf = [&](int nLevel, int nOverRms = kClearOverNoiseRms) {
        const bool bOverPeak = noise.nCount >= kMinQuietSamplesForPeak &&
                               nLevel >= kClearOverNoisePeak * int{noise.nPeak};
        // Below the halves' own bound the click needs noise that does not wander over its rise.
        const bool bSteady = AboveRms(nLevel, noise, kHalvesAloneOverNoiseRms) ||
                             nLevel >= kClearOverWander * dWander;
        // Judged by its RMS, the noise must also have stayed well under the half it could
        // have crossed: one loud sample hardly moves an RMS.
        const bool bOverRms =
            AboveRms(nLevel, noise, nOverRms) && bSteady && 4 * int{noise.nPeak} < nLevel;
        return nLevel > noise.nPeak && (bOverPeak || bOverRms);
    };
    // A first path too faint to place, held in the quiet before the click, leaves the click a
    // later path: its arrival would be late by all of the distance between them.
    const bool bSteepens = RiseSteepens(pChannel, nArrival, noise.nPeak) ||
                           FootTooLong(pChannel, nArrival, nTop, noise) ||
                           HeldBefore(pChannel, nQuietStart, nQuietEnd, nTop, noise);
    f.clear = bStartWhole && !bUnclear && !bSteepens && channel.bStandsOut && clearOf(nTop) &&
              Holds(pChannel, nArrival, nTop, noise);
    channel.bHalvesAlone = f.clear && clearOf(nTop, kHalvesAloneOverNoiseRms);
    if (!f.clear) {
        const bool bLouderLater = nTop < nPeak && !PeakIsOwn(pChannel, nArrival, nPeak);
        channel.bEcho = bStartWhole && (bSteepens || bLouderLater) && clearOf(nPeak);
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
    analysis::RiseMismatch mismatch = analysis::CompareRises(view1, view2);
    if (mismatch == analysis::RiseMismatch::None) {
        mismatch = analysis::CompareOnsets(view1, view2);
    }
    switch (mismatch) {
    case analysis::RiseMismatch::Input1:
        return MeasureReason::Echo1;
    case analysis::RiseMismatch::Input2:
        return MeasureReason::Echo2;
    case analysis::RiseMismatch::None:
        break;
    }
    return MeasureReason::None;
}

// How far the halves' distance may stray from the lag fitted over both rises before the fit is
// taken instead. Noise that moves one half by a step of the click moves it by two samples; where
// both move, one each way, the halves are 4 off, while the fit, which averages the noise over the
// rise, stays within a sample or so of the truth. Without noise the two differ by the halves'
// rounding to whole samples.
constexpr double kHalvesAgree = 1.0;
// Beyond this the two readings tell different lags and neither is trusted: near the noise bound a
// fit over a short, faint rise can trade its scale for its shift and land a few samples off,
// while the halves, read at one sample each, stray by a step at most.
constexpr double kReadingsAgree = 2.5;
// Noise this far under both tops (40 dB) cannot move a half by a step: the halves stand as they
// are, and a window of one click and little noise keeps its arrival exactly.
constexpr double kQuietOverRms = 100.0;
constexpr int kNoLag = std::numeric_limits<int>::min();

// The lag, and the measured arrival that gives it. Where noise has moved a half, the lag is the
// one read from the whole of both rises; otherwise the halves' own. kNoLag: the rises do not lie
// over each other at any shift, or the two readings disagree, and noise is loud enough to be the
// reason.
int LagOf(const int16_t* pChannel1, const int16_t* pChannel2, const Channel& measuredChannel,
          const Channel& referenceChannel, ChannelFigures& measured,
          const ChannelFigures& reference) {
    const int nHalves = measured.arrival - reference.arrival;
    const auto quiet = [](const ChannelFigures& f) { return f.top >= kQuietOverRms * f.noiseRms; };
    if (measured.clipped || reference.clipped || (quiet(measured) && quiet(reference))) {
        // A clipped rise has lost the shape a fit reads: its half alone must place it.
        const bool bSure = measuredChannel.bHalvesAlone && referenceChannel.bHalvesAlone;
        return bSure ? nHalves : kNoLag;
    }
    const analysis::RiseView view1{pChannel1, measured.arrival, measured.top, measured.noiseRms};
    const analysis::RiseView view2{pChannel2, reference.arrival, reference.top, reference.noiseRms};
    const analysis::FittedLag fit = analysis::FitLag(view1, view2);
    const double dApart = std::abs(nHalves - fit.dLag);
    if (!fit.bKnown || dApart > kReadingsAgree) {
        return kNoLag;
    }
    if (dApart <= kHalvesAgree) {
        return nHalves;
    }
    const int nLag = static_cast<int>(std::lround(fit.dLag));
    measured.arrival = reference.arrival + nLag;
    return nLag;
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
        const int nLag =
            LagOf(pChannel1, pChannel2, measured, reference, result.channel1, result.channel2);
        if (nLag == kNoLag) {
            // Noise hid the rise's shape: the noisier input is the one to quiet.
            const auto over = [](const ChannelFigures& f) {
                return f.top / std::max(f.noiseRms, 1.0);
            };
            result.reason = over(result.channel1) < over(result.channel2) ? MeasureReason::Noisy1
                                                                          : MeasureReason::Noisy2;
        }
    }
    if (result.reason == MeasureReason::None) {
        result.found = true;
        result.lagSamples = result.channel1.arrival - result.channel2.arrival;
        result.lagSeconds = static_cast<double>(result.lagSamples) * kInvSampleRate;
    }
    return result;
}

ImpulseResult AnalyseImpulse(std::span<const int16_t, kHistorySamples> channel1,
                             std::span<const int16_t, kHistorySamples> channel2,
                             int32_t nWindowSamples) {
    return AnalyseImpulse(channel1.data(), channel2.data(), nWindowSamples);
}
