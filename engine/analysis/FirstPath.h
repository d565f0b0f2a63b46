#pragma once

#include "engine/analysis/Noise.h"

#include <cstdint>

namespace analysis {

struct FirstPath {
    int nArrival = kNoArrival; // kNoArrival: the half-peak crossing stands
    int nTop = 0;
    bool bUnclear = false; // what comes first is no click: the first path cannot be trusted
};

// The first path. In a room the window's largest sample need not be the direct sound's: a
// reflection off the floor or a near wall adds to the click while it still sounds, or, when
// something stands in the direct path's way, arrives louder on its own. Half of the sum is then
// crossed after the reflection has begun. The arrival belongs to the first click, at half of that
// click's own top, taken over its rise before anything later can add to it.
//
// A first path is looked for before the window's half-peak crossing, no further back than a path
// 16 m shorter (as far as the window leaves quiet before it), against the noise before that
// stretch. It is the first sample above the noise's reach whose rise holds a top at least twice
// that reach, that rises out of quiet and stays above half the top for kHoldSamples (a tick, or
// noise setting in, does not, and is passed over); it replaces the crossing only when the window's
// peak is louder than it by more than noise and the click's own droop can make, over more than one
// sample (a lone spike is no reflection). Something before the crossing's click that stands out but
// cannot be placed (too faint, or a quarter of the peak and no click) leaves the crossing refused.
// Otherwise the crossing stands as it is, so a window with one click and noise gives the same
// arrival as the half-peak rule.
FirstPath FindFirstPath(const int16_t* pChannel, int nCrossing, int nPeak, int nWindowStart);

} // namespace analysis
