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

} // namespace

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
