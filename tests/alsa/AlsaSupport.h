// Helpers shared by the ALSA drivers' tests: the private configuration
// that brings the test sound card, and the captured bytes as samples.
#pragma once

#include "drivers/alsa/AlsaPcm.h"
#include "tests/support/SceneSearch.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Parses CTestCard::Config(names, extra); fails the test when it does not.
AlsaConfigPtr TestCardConfig(const std::vector<std::string>& names, const std::string& extra = "");

// Bytes as 16-bit little-endian samples.
std::vector<int16_t> Samples(std::span<const uint8_t> bytes);
