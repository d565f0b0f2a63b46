// Helpers shared by the simulated analyser's tests.
#pragma once

#include "tests/support/SceneSearch.h"

// The timeline block k (of channel1's length), up to two seconds before
// nNearSample, whose rendering equals both channels exactly; -1 when none
// does.
int64_t FindBlock(const CAcousticScene& scene, std::span<const int16_t> channel1,
                  std::span<const int16_t> channel2, int64_t nNearSample);
