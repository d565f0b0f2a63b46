// Helpers shared by the simulated analyser's tests.
#pragma once

#include "drivers/scene/AcousticScene.h"

#include <cstdint>
#include <span>

// A scene whose noise is loud enough that every block of it is unique, so
// a block can be located on the timeline by its samples alone.
SceneParams IdentifiableScene();

// The timeline block k, up to two seconds before nNearSample, whose rendering equals both
// channels exactly; -1 when none does.
int64_t FindBlock(const CAcousticScene& scene, std::span<const int16_t> channel1,
                  std::span<const int16_t> channel2, int64_t nNearSample);
