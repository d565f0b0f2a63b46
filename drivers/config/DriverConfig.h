// What stands behind the analyser and the audio output, chosen from the
// environment. The command line says what the program does; these variables
// say what it does it with, for running it on other hardware and for testing:
//
//   TARVO_INPUT   sim (default) | none | alsa:<pcm>
//   TARVO_OUTPUT  sim (default) | null | alsa:<pcm>
//   TARVO_ALSA_CONFIG  a file of ALSA configuration read instead of the
//                 system's (empty: the system's)
//   TARVO_DISPLAY auto (default: a window where DISPLAY or WAYLAND_DISPLAY
//                 names a display, in memory otherwise) | sdl | headless
//   TARVO_SIM     comma-separated key=value: ref=<ms>ms, meas=<ms>ms,
//                 level=<dB>dB, noise=<dB>dB (uniform, its peak) or
//                 noise=off (the default), gauss=<dB>dB (Gaussian, its
//                 RMS) or gauss=off (the default), room=living|classroom|
//                 hall|floor|wall|column (a room instead of the delays),
//                 speaker=<Hz>[/<order>] (its high-pass, 40-1000 Hz, order 2
//                 or 4), invert=1|2 (that microphone wired upside down)
//
// A malformed value is an error naming the variable and what it accepts; the
// program does not start on a guess.
#pragma once

#include "drivers/scene/AcousticScene.h"

#include <string>
#include <string_view>

enum class InputKind { Sim, None, Alsa };
enum class OutputKind { Sim, Null, Alsa };
enum class DisplayKind { Auto, Sdl, Headless };

struct DriverConfig {
    InputKind input = InputKind::Sim;
    OutputKind output = OutputKind::Sim;
    DisplayKind display = DisplayKind::Auto;
    std::string inputPcm;  // the ALSA PCM name, for InputKind::Alsa
    std::string outputPcm; // the ALSA PCM name, for OutputKind::Alsa
    std::string alsaConfigPath;
    SceneParams scene;
};

// Each returns true and fills its result, or returns false with a one-line
// message in error. An empty or absent value keeps the default.
bool ParseInputChoice(std::string_view value, InputKind& kind, std::string& error);
bool ParseOutputChoice(std::string_view value, OutputKind& kind, std::string& error);
// The same, with the PCM name of an alsa:<pcm> choice in pcm.
bool ParseInputChoice(std::string_view value, InputKind& kind, std::string& pcm,
                      std::string& error);
bool ParseOutputChoice(std::string_view value, OutputKind& kind, std::string& pcm,
                       std::string& error);
bool ParseDisplayChoice(std::string_view value, DisplayKind& kind, std::string& error);
bool ParseSceneParams(std::string_view value, SceneParams& params, std::string& error);

// Auto made definite from the display variables (null or empty: none).
DisplayKind ResolveDisplay(DisplayKind kind, const char* pszDisplay, const char* pszWaylandDisplay);

// Reads every variable from the process environment; the display is left
// as chosen (Auto included).
bool ReadDriverConfig(DriverConfig& config, std::string& error);
