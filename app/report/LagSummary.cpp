/*
 * Reduces a run's results to the lag figures every format shares, sorting the found lags once so
 * the median, minimum and maximum can be read off, and converts amplitudes to dBFS.
 */
#include "app/report/LagSummary.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFullScale = 32768.0;

} // namespace

LagSummary SummariseLags(const std::vector<ImpulseResult>& results) {
    LagSummary summary;
    summary.nCount = static_cast<int>(results.size());
    std::vector<int32_t> lags;
    for (const ImpulseResult& result : results) {
        if (result.found) {
            lags.push_back(result.lagSamples);
        }
    }
    summary.nFound = static_cast<int>(lags.size());
    // With no lag found, every figure stays zero and nFound is 0.
    if (lags.empty()) {
        return summary;
    }
    std::sort(lags.begin(), lags.end());
    double dSum = 0.0;
    for (int32_t nLag : lags) {
        dSum += nLag;
    }
    const size_t nMiddle = lags.size() / 2;
    summary.dMean = dSum / static_cast<double>(lags.size());
    // An even count averages the two middle lags: 3, 5, 8, 10 gives (5+8)/2 = 6.5.
    summary.dMedian =
        lags.size() % 2 == 1
            ? lags[nMiddle]
            : (static_cast<double>(lags[nMiddle - 1]) + static_cast<double>(lags[nMiddle])) / 2.0;
    summary.nMin = lags.front();
    summary.nMax = lags.back();
    summary.nSpread = summary.nMax - summary.nMin;
    return summary;
}

bool LevelDbfs(double dAmplitude, double& dDbfs) {
    // The negated test also rejects NaN.
    if (!(dAmplitude > 0.0)) {
        return false;
    }
    // Half scale, 16384, gives 20·log10(0.5), about -6.0 dBFS.
    dDbfs = 20.0 * std::log10(dAmplitude / kFullScale);
    return true;
}
