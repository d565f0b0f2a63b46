// The program's command line, read as GNU tools read theirs (getopt_long):
// -h/--help, -V/--version, --list-devices, --measure with --count N and
// --format F and --save DIR, -i/--input and -o/--output for the devices,
// --save-config; "--" ends the options. The program takes no operands.
#pragma once

#include "app/report/OutputFormats.h"

#include <string>

// SaveConfig: --save-config with --input (and no --list-devices), which
// writes the devices into the user's file; --list-devices --save-config is
// ListDevices with bSaveConfig.
enum class ProgramAction { Run, Help, Version, ListDevices, Measure, SaveConfig, Error };

struct ProgramArgs {
    ProgramAction action = ProgramAction::Run;
    int nCount = 1; // measurements, for Measure
    MeasureFormat format = MeasureFormat::Text;
    // The devices as -i/--input and -o/--output name them (empty: not
    // named), with the values TARVO_INPUT and TARVO_OUTPUT take, and "auto"
    // for the input; checked when the drivers are configured.
    std::string input;
    std::string output;
    bool bSaveConfig = false; // write the chosen devices into the user's file
    std::string saveFolder;   // for Measure: where each window is saved; empty: not saved
};

// What the arguments ask for, also in args (with --measure's count and
// format). An unknown or malformed option is an Error even beside --help;
// otherwise --help wins over every other option, then --version, and an
// option that does not fit the others (--count without --measure) is an
// Error. message is the one line to print for an Error.
ProgramAction ParseProgramArgs(int argc, const char* const* argv, ProgramArgs& args,
                               std::string& message);

// The texts printed for --help and --version.
std::string HelpText();
std::string VersionText();
