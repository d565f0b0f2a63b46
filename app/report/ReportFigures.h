// The figures every format shares, rounded the one way the lag is
// (FixedFigure): "10.000", never "-0.0".
#pragma once

#include "app/report/LagSummary.h"
#include "measure/LagText.h"

#include <optional>
#include <string>

namespace report {

inline constexpr double kSamplesPerMs = kResultSampleRate / 1000.0;
// The machine formats' precision, the same in JSON and CSV.
inline constexpr int kLagDecimals = kMachinePrecision.nMilliseconds; // the summary's ms
inline constexpr int kLevelDecimals = 1;                             // dBFS
inline constexpr int kSummaryDecimals = 1; // the summary's mean and median in samples

inline std::string Fixed(double dValue, int nDecimals) {
    return FixedFigure(dValue, nDecimals);
}

// An amplitude's level in dBFS, none for silence.
inline std::optional<double> Level(double dAmplitude) {
    double dDbfs = 0.0;
    if (!LevelDbfs(dAmplitude, dDbfs)) {
        return std::nullopt;
    }
    return dDbfs;
}

inline std::string LevelFixed(double dAmplitude, const std::string& none) {
    const std::optional<double> level = Level(dAmplitude);
    return level ? Fixed(*level, kLevelDecimals) : none;
}

} // namespace report
