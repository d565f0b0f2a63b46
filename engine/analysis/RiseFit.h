#pragma once

#include "engine/analysis/RiseMatch.h"

namespace analysis {

// The lag read from the whole of both rises rather than from one sample of each.
struct FittedLag {
    bool bKnown = false;
    double dLag = 0.0; // samples input 1 hears the click after input 2, to a fraction
};

// Both inputs hear one loudspeaker's click: their rises have one shape, each at its own level and
// its own fraction of a sample. A half crossing is read off one sample, which noise moves by its
// share of the rise's slope, and by a whole two-sample step of the click where the half lies near
// a step's edge. Laying input 1's rise over input 2's, scaled to fit, uses every sample of both
// rises: noise averages down by the rise's length, and no model of the loudspeaker is needed.
// The shift that fits best, added to the distance between the halves, is the lag.
FittedLag FitLag(const RiseView& input1, const RiseView& input2);

} // namespace analysis
