#pragma once

#include "engine/analysis/EngineConstants.h"
#include "measure/ImpulseResult.h"

#include <cstdint>
#include <span>

// Finds when the click arrived on each channel and returns how much later it reached the
// measured channel than the reference channel.
//
// pChannel1 is the measured history, pChannel2 the reference history; each holds
// kHistorySamples signed samples, oldest first. A channel's arrival is the first sample after
// index 0 that lies strictly above half (truncated toward zero) of the channel's peak sample;
// samples are compared signed, with no rectification. The lag is found only when the reference
// has an arrival and the measured arrival is strictly later than it; a reference without one
// (its cable pulled, or its click after the window) gives not found.
// The function is pure: no state, no allocation.
// nWindowSamples is how many of the newest samples the capture window
// filled; the older ones are not the window's.
ImpulseResult AnalyseImpulse(const int16_t* pChannel1, const int16_t* pChannel2,
                             int32_t nWindowSamples = kHistorySamples);

ImpulseResult AnalyseImpulse(std::span<const int16_t, kHistorySamples> channel1,
                             std::span<const int16_t, kHistorySamples> channel2,
                             int32_t nWindowSamples = kHistorySamples);
