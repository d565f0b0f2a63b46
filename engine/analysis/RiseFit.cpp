#include "engine/analysis/RiseFit.h"

#include "engine/analysis/CaptureFormat.h"

#include <algorithm>
#include <cmath>

namespace analysis {
namespace {

// From the quiet before the rise's foot (the played click's half lies 10 samples into its
// 20-sample rise) to a little past its half: the part of the click that says when it came, before
// a later path has had time to join it.
constexpr int kFitBefore = 14;
constexpr int kFitAfter = 4;
constexpr int kFitLength = kFitBefore + kFitAfter + 1;
// How far the best shift is looked for either way, in eighths of a sample: noise moves a half
// crossing by a two-sample step at most on each input.
constexpr int kSteps = 8;
constexpr int kReach = 4 * kSteps;
// What is left once the rises are laid over each other: the noise of both (this many times its
// expected energy) and a small share of the top for the loudspeaker and the sampling.
constexpr double kNoiseSlack = 3.0;
constexpr double kShapeShare = 32.0;

double At(const int16_t* pChannel, double dIndex) {
    const double dClamped = std::clamp(dIndex, 0.0, static_cast<double>(kHistorySamples - 1));
    const int i = std::min(static_cast<int>(dClamped), kHistorySamples - 2);
    const double f = dClamped - i;
    return (1.0 - f) * pChannel[i] + f * pChannel[i + 1];
}

// Input 1's samples, shifted, laid over input 2's rise: the sums a least-squares fit of the best
// multiple of the one to the other needs. No constant is fitted beside it: over a straight rise a
// constant and a shift are one and the same, and the shift would then rest on the rise's two ends
// alone.
struct Overlay {
    double dSumXX = 0.0;
    double dSumXY = 0.0;
    double dSumYY = 0.0;

    // The best multiple of input 2's rise.
    double Gain() const { return dSumXX > 0.0 ? dSumXY / dSumXX : 0.0; }
    // What is left of input 1 once that multiple is taken away.
    double Residual() const { return dSumXX > 0.0 ? dSumYY - dSumXY * dSumXY / dSumXX : dSumYY; }
};

Overlay LayOver(const RiseView& input1, const double (&x)[kFitLength], double dShift) {
    Overlay o;
    for (int k = 0; k < kFitLength; ++k) {
        const double y = At(input1.pChannel, input1.nArrival - kFitBefore + k + dShift);
        o.dSumXX += x[k] * x[k];
        o.dSumXY += x[k] * y;
        o.dSumYY += y * y;
    }
    return o;
}

} // namespace

FittedLag FitLag(const RiseView& input1, const RiseView& input2) {
    FittedLag fit;
    if (input2.nArrival - kFitBefore < 0 || input2.nArrival + kFitAfter >= kHistorySamples ||
        input1.nArrival - kFitBefore - kReach / kSteps < 0 ||
        input1.nArrival + kFitAfter + kReach / kSteps + 1 >= kHistorySamples) {
        return fit;
    }
    double x[kFitLength];
    for (int k = 0; k < kFitLength; ++k) {
        x[k] = input2.pChannel[input2.nArrival - kFitBefore + k];
    }
    double dBest = 0.0;
    int nBest = 0;
    double dResiduals[2 * kReach + 1];
    for (int s = -kReach; s <= kReach; ++s) {
        const double d = LayOver(input1, x, static_cast<double>(s) / kSteps).Residual();
        dResiduals[s + kReach] = d;
        if (s == -kReach || d < dBest) {
            dBest = d;
            nBest = s;
        }
    }
    // A parabola through the best step and its neighbours places the minimum between steps.
    double dShift = static_cast<double>(nBest) / kSteps;
    if (nBest > -kReach && nBest < kReach) {
        const double dL = dResiduals[nBest + kReach - 1];
        const double dR = dResiduals[nBest + kReach + 1];
        const double dCurve = dL - 2.0 * dBest + dR;
        if (dCurve > 0.0) {
            dShift += 0.5 * (dL - dR) / dCurve / kSteps;
        }
    }
    // The best fit leaves noise alone, or the rises have different shapes (a later path joined
    // one of them) and no shift lays one over the other.
    const double g = LayOver(input1, x, dShift).Gain();
    const double dNoise =
        input1.dNoiseRms * input1.dNoiseRms + g * g * input2.dNoiseRms * input2.dNoiseRms;
    const double dShape = input1.nTop / kShapeShare;
    if (nBest == -kReach || nBest == kReach ||
        dBest > kFitLength * (kNoiseSlack * dNoise + dShape * dShape)) {
        return fit;
    }
    fit.bKnown = true;
    fit.dLag = input1.nArrival - input2.nArrival + dShift;
    return fit;
}

} // namespace analysis
