// Helpers shared by the ALSA drivers' tests: the private configuration
// that brings the test sound card, and locating a captured stretch in the
// card's room.
#pragma once

#include "drivers/alsa/AlsaPcm.h"
#include "drivers/scene/AcousticScene.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Parses CTestCard::Config(names, extra); fails the test when it does not.
AlsaConfigPtr TestCardConfig(const std::vector<std::string>& names, const std::string& extra = "");

// A room whose noise makes every stretch of it unique.
SceneParams NoisyRoom();

// The room frame at which both channels' rendering equals what was
// captured, searched within two seconds of nNear; -1 when none does.
int64_t Locate(const CAcousticScene& room, std::span<const int16_t> channel1,
               std::span<const int16_t> channel2, int64_t nNear);

// Bytes as 16-bit little-endian samples.
std::vector<int16_t> Samples(std::span<const uint8_t> bytes);
