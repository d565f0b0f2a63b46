// What stands behind the analyser and the audio output, chosen from the
// environment. The program itself takes no options; these variables are for
// running it on other hardware and for testing:
//
//   TARVO_INPUT   sim (default) | none
//   TARVO_OUTPUT  sim (default) | null
//   TARVO_DISPLAY auto (default: a window where DISPLAY or WAYLAND_DISPLAY
//                 names a display, in memory otherwise) | sdl | headless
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
enum class DisplayKind { Auto, Sdl, Headless };

struct DriverConfig {
    InputKind input = InputKind::Sim;
    OutputKind output = OutputKind::Sim;
    DisplayKind display = DisplayKind::Auto;
    SceneParams scene;
};

// Each returns true and fills its result, or returns false with a one-line
// message in error. An empty or absent value keeps the default.
bool ParseInputChoice(std::string_view value, InputKind& kind, std::string& error);
bool ParseOutputChoice(std::string_view value, OutputKind& kind, std::string& error);
bool ParseDisplayChoice(std::string_view value, DisplayKind& kind, std::string& error);
bool ParseSceneParams(std::string_view value, SceneParams& params, std::string& error);

// Auto made definite from the display variables (null or empty: none).
DisplayKind ResolveDisplay(DisplayKind kind, const char* pszDisplay, const char* pszWaylandDisplay);

// Reads every variable from the process environment; the display is left
// as chosen (Auto included).
bool ReadDriverConfig(DriverConfig& config, std::string& error);
