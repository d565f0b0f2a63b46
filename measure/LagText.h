// A lag as the distance sound travels in it, and as one line of text in
// the screen's units and precision, for the clipboard and the measure mode.
#pragma once

#include <string>

// The distance sound travels in the lag.
double LagFeet(double dLagSeconds);
double LagMeters(double dLagSeconds);

// "10.0 ms, 11.32 ft, 3.45 m": rounded as the screen's three lines are.
std::string LagLine(double dLagSeconds);
