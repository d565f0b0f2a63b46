#include "measure/LagText.h"

#include "measure/TextCatalog.h"

#include <cmath>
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

double LagMilliseconds(double dLagSeconds) {
    return dLagSeconds * 1000.0;
}

std::string FixedFigure(double dValue, int nDecimals) {
    // Rounded here rather than left to printf, whose halves go to even on
    // the binary value and whose zero keeps its sign: "-0.0 ms" is no lag
    // a person can read.
    const double dScale = std::pow(10.0, nDecimals);
    const double dScaled = dValue * dScale;
    // Past 2^53 a double holds no fraction to round (and infinity none).
    const double dRounded =
        (std::fabs(dScaled) < 0x1p53 ? std::round(dScaled) / dScale : dValue) + 0.0;
    // Sized for any double: the largest has 309 digits before the point.
    char buffer[400];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", nDecimals, dRounded);
    return n > 0 && static_cast<size_t>(n) < sizeof buffer
               ? std::string(buffer, static_cast<size_t>(n))
               : std::string();
}

LagFigures FormatLag(double dLagSeconds, LagPrecision precision) {
    return LagFigures{FixedFigure(LagMilliseconds(dLagSeconds), precision.nMilliseconds),
                      FixedFigure(LagFeet(dLagSeconds), precision.nFeet),
                      FixedFigure(LagMeters(dLagSeconds), precision.nMeters)};
}

std::string LagLine(double dLagSeconds) {
    const LagFigures figures = FormatLag(dLagSeconds, kScreenPrecision);
    return FillText(TextId::LagLine, {figures.milliseconds, figures.feet, figures.meters});
}
