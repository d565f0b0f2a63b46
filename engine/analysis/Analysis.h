#pragma once

#include "engine/analysis/CaptureFormat.h"
#include "measure/ImpulseResult.h"

#include <cstdint>
#include <span>

// Finds when the click arrived on each channel and returns how much later it reached the
// measured channel than the reference channel, when both arrivals can be trusted.
//
// pChannel1 is the measured history, pChannel2 the reference history; each holds
// kHistorySamples signed samples, oldest first. A channel's arrival is the first sample after
// index 0 that lies strictly above half (truncated toward zero) of its first click's own top;
// samples are compared signed, with no rectification. With one click in the window that top is
// the channel's peak sample. Where a later path (a reflection) is louder, or adds to the click,
// the top is the first click's, taken over its rise before the later path can add to it.
// Where noise (more than 40 dB under a top) could have moved a half, the lag is also read from
// the whole of both rises, laid over each other; when the halves' distance strays from it by
// more than noise moving one half by a step of the click, the fitted lag is given and the
// measured arrival moved to match it.
// nWindowSamples is how many of the newest samples the capture window filled; the older ones
// are not the window's and count for nothing.
//
// An arrival is trusted when the window holds the click whole (quiet before it to judge the
// noise by, the click's length after it) and the click stands clear of the noise before it
// and holds near its half peak as a click does. The lag is found only from two trusted
// arrivals, the measured one strictly later; otherwise the result says why (no click, too
// noisy, an echo as loud as the click, the room still ringing, one signal on both inputs,
// swapped, beyond the window), within 3 samples of the truth whenever found. Each
// channel's figures and the longest lag the window holds are filled either way; clipping is a
// warning beside a lag. The function is pure: no state, no allocation.
ImpulseResult AnalyseImpulse(const int16_t* pChannel1, const int16_t* pChannel2,
                             int32_t nWindowSamples = kHistorySamples);

ImpulseResult AnalyseImpulse(std::span<const int16_t, kHistorySamples> channel1,
                             std::span<const int16_t, kHistorySamples> channel2,
                             int32_t nWindowSamples = kHistorySamples);
