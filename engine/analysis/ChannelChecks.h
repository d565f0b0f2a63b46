#pragma once

// Tests of one channel's click against what a click is, each on the window's samples.
#include "engine/analysis/Noise.h"

namespace analysis {

// The click holds near its half for a few samples from its arrival, as a tick does not.
bool Holds(const int16_t* pChannel, int nArrival, int nPeak, const NoiseStats& noise);
// Two samples in a row at full scale from the arrival on.
bool Clipped(const int16_t* pChannel, int nArrival);
// The rise steepens after its foot: a second path joined it.
bool RiseSteepens(const int16_t* pChannel, int nArrival, int nNoisePeak);
// The channel stood above its noise for longer before its half than a click's half rise.
bool FootTooLong(const int16_t* pChannel, int nArrival, int nTop, const NoiseStats& noise);
// Something held above what the noise reaches for as long as a click holds, in the quiet before
// the click: a fainter first path, and the click a later one.
bool HeldBefore(const int16_t* pChannel, int nBegin, int nEnd, int nTop, const NoiseStats& noise);
// The noise before the click may be the last click's tail.
bool StillRinging(const int16_t* pChannel, int nArrival, const NoiseStats& noise);

} // namespace analysis
