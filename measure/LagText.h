// A lag as the distance sound travels in it, and every figure of a lag
// made text in one place: the screen's lines, the headless run (which
// prints them), the clipboard and each format of the measure report all
// round through FixedFigure, so that they cannot disagree.
#pragma once

#include <string>

// The distance sound travels in the lag.
double LagFeet(double dLagSeconds);
double LagMeters(double dLagSeconds);
double LagMilliseconds(double dLagSeconds);

// The value with exactly nDecimals decimals ("10.000"), halves rounded
// away from zero, and never "-0": a value that rounds to zero is "0.0".
std::string FixedFigure(double dValue, int nDecimals);

// How many decimals each unit is given.
struct LagPrecision {
    int nMilliseconds;
    int nFeet;
    int nMeters;
};
// The screen's, its lines and the clipboard's: "10.0 ms, 11.32 ft, 3.45 m".
inline constexpr LagPrecision kScreenPrecision{1, 2, 2};
// The machine formats' (JSON and CSV): three decimals each.
inline constexpr LagPrecision kMachinePrecision{3, 3, 3};

// The lag's three figures, without units.
struct LagFigures {
    std::string milliseconds;
    std::string feet;
    std::string meters;
};
LagFigures FormatLag(double dLagSeconds, LagPrecision precision);

// "10.0 ms, 11.32 ft, 3.45 m": the screen's figures as one line.
std::string LagLine(double dLagSeconds);
