// What stands behind the analyser and the audio output, chosen from the
// environment. The program itself takes no options; these variables are for
// running it on other hardware and for testing:
//
//   TARVO_INPUT   sim (default) | none
//   TARVO_OUTPUT  sim (default) | null
//   TARVO_SIM     comma-separated key=value: ref=<ms>ms, meas=<ms>ms,
//                 level=<dB>dB, noise=<dB>dB or noise=off (the default)
//
// A malformed value is an error naming the variable and what it accepts; the
// program does not start on a guess.
#pragma once

#include "drivers/scene/AcousticScene.h"

#include <string>
#include <string_view>

enum class InputKind { Sim, None };
enum class OutputKind { Sim, Null };

struct DriverConfig {
    InputKind input = InputKind::Sim;
    OutputKind output = OutputKind::Sim;
    SceneParams scene;
};

// Each returns true and fills its result, or returns false with a one-line
// message in error. An empty or absent value keeps the default.
bool ParseInputChoice(std::string_view value, InputKind& kind, std::string& error);
bool ParseOutputChoice(std::string_view value, OutputKind& kind, std::string& error);
bool ParseSceneParams(std::string_view value, SceneParams& params, std::string& error);

// Reads all three variables from the process environment.
bool ReadDriverConfig(DriverConfig& config, std::string& error);
