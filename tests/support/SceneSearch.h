// Finding a captured stretch on a scene's timeline, for tests of whatever
// delivers the scene's samples (the simulated analyser, the test sound
// card through ALSA).
#pragma once

#include "drivers/scene/AcousticScene.h"

#include <cstdint>
#include <span>

// A scene whose noise is loud enough that every stretch of it is unique, so
// a stretch can be located on the timeline by its samples alone.
SceneParams IdentifiableScene();

// The timeline position at which both channels' rendering equals what was
// captured, searched from two seconds before nNear to a second after it;
// -1 when none does.
int64_t LocateInScene(const CAcousticScene& scene, std::span<const int16_t> channel1,
                      std::span<const int16_t> channel2, int64_t nNear);
