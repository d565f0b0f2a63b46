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
// The words of each kind come from its table of backends
// (drivers/install/Backends.h, handed down as BackendNames), and so do the
// messages that list them.
// The command line's -i/--input and -o/--output take the same values and
// come first; then the variables; then the user's file (ConfigFile.h); then
// the simulator. A malformed value is an error naming where it came from
// and what it accepts; the program does not start on a guess.
#pragma once

#include "drivers/scene/AcousticScene.h"

#include <string>
#include <string_view>

struct BackendNames;

// A backend is its row's place in its kind's table. Only the rows that code
// treats apart are named here, each held to its row's word where the table
// is; any other backend is known by its place alone and needs no name.
enum class InputKind : unsigned char { Sim, None, Alsa };
enum class OutputKind : unsigned char { Sim, Null, Alsa };
enum class DisplayKind : unsigned char { Auto, Sdl, Headless };

struct DriverConfig {
    InputKind input = InputKind::Sim;
    OutputKind output = OutputKind::Sim;
    DisplayKind display = DisplayKind::Auto;
    std::string inputPcm;  // the name after a named input's prefix (ALSA's PCM)
    std::string outputPcm; // the same for the output
    std::string alsaConfigPath;
    SceneParams scene;
    // --input auto: the input is the one ALSA interface that can serve,
    // found when the drivers are put in place (drivers/install).
    bool bInputAuto = false;
    // Where each device was named, for messages about it: "--input",
    // "TARVO_INPUT" or "<file>:<line>: input".
    std::string inputFrom = "TARVO_INPUT";
    std::string outputFrom = "TARVO_OUTPUT";
};

// The devices as the command line named them (empty: not named).
struct DeviceOptions {
    std::string input;
    std::string output;
};

// The devices as the user's file named them (empty: not named), with the
// line of each for messages.
struct FileDeviceChoices {
    std::string path;
    std::string input;
    int nInputLine = 0;
    std::string output;
    int nOutputLine = 0;
};

// Each returns true and fills its result, or returns false with a one-line
// message in error. An empty or absent value keeps the default. names are
// the rows to choose from (NamedBackends() in drivers/install/Backends.h).
bool ParseInputChoice(const BackendNames& names, std::string_view value, InputKind& kind,
                      std::string& error);
bool ParseOutputChoice(const BackendNames& names, std::string_view value, OutputKind& kind,
                       std::string& error);
// The same, with the name after a named choice's prefix in pcm.
bool ParseInputChoice(const BackendNames& names, std::string_view value, InputKind& kind,
                      std::string& pcm, std::string& error);
bool ParseOutputChoice(const BackendNames& names, std::string_view value, OutputKind& kind,
                       std::string& pcm, std::string& error);
// The same, with label naming where the value came from in a message
// ("--input", "TARVO_INPUT", "<file>:3: input").
bool ParseInputChoiceFrom(const BackendNames& names, const std::string& label,
                          std::string_view value, InputKind& kind, std::string& pcm,
                          std::string& error);
bool ParseOutputChoiceFrom(const BackendNames& names, const std::string& label,
                           std::string_view value, OutputKind& kind, std::string& pcm,
                           std::string& error);
bool ParseDisplayChoice(const BackendNames& names, std::string_view value, DisplayKind& kind,
                        std::string& error);
bool ParseSceneParams(std::string_view value, SceneParams& params, std::string& error);

// Auto made definite from the display variables (null or empty: none).
DisplayKind ResolveDisplay(DisplayKind kind, const char* pszDisplay, const char* pszWaylandDisplay);

// Reads every variable from the process environment; the display is left
// as chosen (Auto included). A TARVO_ALSA_CONFIG that is set is read and
// checked (drivers/config/AlsaConfigFile.h) whatever the devices.
bool ReadDriverConfig(const BackendNames& names, DriverConfig& config, std::string& error);
// The same, with the devices taken from options, then the variables, then
// file, then the simulator; --input auto sets bInputAuto.
bool ReadDriverConfig(const BackendNames& names, const DeviceOptions& options,
                      const FileDeviceChoices& file, DriverConfig& config, std::string& error);
