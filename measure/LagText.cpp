#include "measure/LagText.h"

#include <cstdio>

namespace {

// The speed of sound.
constexpr double kFeetPerSecond = 1131.7;
constexpr double kMetersPerSecond = 344.96;

} // namespace

double LagFeet(double dLagSeconds) {
    return dLagSeconds * kFeetPerSecond;
}

double LagMeters(double dLagSeconds) {
    return dLagSeconds * kMetersPerSecond;
}

std::string LagLine(double dLagSeconds) {
    char buffer[96];
    const int n = std::snprintf(buffer, sizeof buffer, "%.1f ms, %.2f ft, %.2f m",
                                dLagSeconds * 1000.0, LagFeet(dLagSeconds), LagMeters(dLagSeconds));
    return n > 0 ? std::string(buffer) : std::string();
}
