#pragma once

#include <cstdint>

namespace analysis {

// One channel's rise as the lag is read from it: where its half was crossed, the top that half
// was taken from, and the noise's RMS before it.
struct RiseView {
    const int16_t* pChannel = nullptr;
    int nArrival = 0;
    int nTop = 0;
    double dNoiseRms = 0.0;
};

// Which input's rise stands apart when the two do not agree.
enum class RiseMismatch : uint8_t { None, Input1, Input2 };

// Both inputs hear the same direct sound through the same loudspeaker: up to their halves, their
// rises, each scaled to its own top, have one shape. The lag is the distance between the two
// halves only when that holds. Where a later path has joined one input's rise, that input's
// top was raised and its half moved late: its foot then stands higher, relative to its top,
// than the other's. Says which input, if any, to distrust.
RiseMismatch CompareRises(const RiseView& input1, const RiseView& input2);

// The same loudspeaker takes as long on both inputs to bring its click from where it leaves the
// noise to its half. A later path that joins one input's rise, even where the sum keeps the
// other's shape, stretches that time on its input alone. Says which input, if any, took
// noticeably longer than the other.
RiseMismatch CompareOnsets(const RiseView& input1, const RiseView& input2);

} // namespace analysis
