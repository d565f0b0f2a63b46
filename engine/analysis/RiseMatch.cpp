#include "engine/analysis/RiseMatch.h"

#include "engine/analysis/CaptureFormat.h"

#include <algorithm>
#include <cmath>

namespace analysis {
namespace {

// From just before the rise's foot (the played click's half lies 10 samples into its 20-sample
// rise) up to its top.
constexpr int kFromBefore = 12;
constexpr int kToAfter = 1;
// The two inputs hear the click at different fractions of a sample, and the click holds each
// value for two samples: a sample of one input is matched by the other's within one sample.
constexpr int kShift = 2;
// What a loudspeaker and the sampling leave between two hearings of one rise, as a share of the
// top, and how far noise may move a sample, in its RMS, before a difference is believed.
constexpr double kShapeShare = 1.0 / 16.0;
constexpr double kNoiseReach = 4.5;

double Sample(const RiseView& v, int k) {
    const int i = std::clamp(v.nArrival + k, 0, kHistorySamples - 1);
    return static_cast<double>(v.pChannel[i]) / v.nTop;
}

// How far input a's sample k lies outside what input b holds within a sample of it: positive
// above, negative below, zero inside.
double Outside(const RiseView& a, const RiseView& b, int k) {
    double dLow = Sample(b, k);
    double dHigh = dLow;
    for (int j = -kShift; j <= kShift; ++j) {
        dLow = std::min(dLow, Sample(b, k + j));
        dHigh = std::max(dHigh, Sample(b, k + j));
    }
    const double d = Sample(a, k);
    return d > dHigh ? d - dHigh : (d < dLow ? d - dLow : 0.0);
}

// Where a rise is taken to have left the noise: this many times the noise's RMS (a rectified
// Gaussian noise stays under it in all but a few samples of thousands), and never under a few
// steps of the converter.
constexpr double kOnsetOverRms = 4.0;
constexpr double kOnsetFloor = 3.0;
constexpr double kOnsetShareOfTop = 32.0;
// No click's foot is longer than its rise and the guard before it.
constexpr int kLongestWalk = 32;
// How far the two inputs' times from onset to half may differ: the sampling's fractions and the
// loudspeaker's shape leave well under a sample, and noise the click's top stands 48 times above
// moves each onset by about half a sample (RMS). A path that joins a rise and moves its half more
// than 3 samples late stretches it by more.
constexpr double kOnsetSlack = 2.0;

struct Onset {
    bool bKnown = false;
    double dToHalf = 0.0; // samples from the onset to the half-top crossing
};

// The fractional point where the rise crosses dLevel between samples k - 1 and k.
double CrossingAt(const int16_t* pChannel, int k, double dLevel) {
    const double dBefore = pChannel[k - 1];
    const double dAfter = pChannel[k];
    if (dAfter <= dBefore) {
        return k;
    }
    return (k - 1) + std::clamp((dLevel - dBefore) / (dAfter - dBefore), 0.0, 1.0);
}

// The rise's onset, found where it last crossed a level clear of the noise before its half and
// carried back to zero along the straight line from there to the half: the crossing of a fixed
// level would come later on the quieter input alone.
Onset OnsetOf(const RiseView& v) {
    Onset onset;
    const double dHalf = v.nTop / 2.0;
    const double dLevel =
        std::max({kOnsetOverRms * v.dNoiseRms, kOnsetFloor, v.nTop / kOnsetShareOfTop});
    if (v.nArrival < kLongestWalk + 2 || dLevel >= dHalf / 2.0) {
        return onset;
    }
    int nFoot = v.nArrival;
    while (v.nArrival - nFoot < kLongestWalk && v.pChannel[nFoot - 1] > dLevel) {
        --nFoot;
    }
    if (v.pChannel[nFoot - 1] > dLevel) {
        return onset;
    }
    const double dFoot = CrossingAt(v.pChannel, nFoot, dLevel);
    const double dAtHalf = CrossingAt(v.pChannel, v.nArrival, dHalf);
    const double dSpan = std::max(0.0, dAtHalf - dFoot);
    onset.bKnown = true;
    onset.dToHalf = dSpan * dHalf / (dHalf - dLevel);
    return onset;
}

} // namespace

RiseMismatch CompareOnsets(const RiseView& input1, const RiseView& input2) {
    if (input1.nTop <= 0 || input2.nTop <= 0) {
        return RiseMismatch::None;
    }
    const Onset o1 = OnsetOf(input1);
    const Onset o2 = OnsetOf(input2);
    if (!o1.bKnown || !o2.bKnown) {
        return RiseMismatch::None;
    }
    const double dDiff = o1.dToHalf - o2.dToHalf;
    if (std::abs(dDiff) <= kOnsetSlack) {
        return RiseMismatch::None;
    }
    return dDiff > 0.0 ? RiseMismatch::Input1 : RiseMismatch::Input2;
}

RiseMismatch CompareRises(const RiseView& input1, const RiseView& input2) {
    if (input1.nTop <= 0 || input2.nTop <= 0) {
        return RiseMismatch::None;
    }
    const double dNoise1 = input1.dNoiseRms / input1.nTop;
    const double dNoise2 = input2.dNoiseRms / input2.nTop;
    const double dTolerance =
        kShapeShare + kNoiseReach * std::sqrt(dNoise1 * dNoise1 + dNoise2 * dNoise2);
    double dWorst = 0.0;
    double dFoot = 0.0; // input 1 over input 2 before the halves
    for (int k = -kFromBefore; k <= kToAfter; ++k) {
        const double d = Outside(input1, input2, k);
        dWorst = std::max(dWorst, std::abs(d));
        dFoot += k < 0 ? Sample(input1, k) - Sample(input2, k) : 0.0;
    }
    if (dWorst <= dTolerance) {
        return RiseMismatch::None;
    }
    // The input whose foot stands higher before its half is the one whose half came late.
    return dFoot > 0.0 ? RiseMismatch::Input1 : RiseMismatch::Input2;
}

} // namespace analysis
