// The program's command line, read as GNU tools read theirs (getopt_long):
// -h/--help, -V/--version, --list-devices, --measure with --count N and
// --format F and --save DIR; "--" ends the options. The program takes no operands.
#pragma once

#include <string>

enum class ProgramAction { Run, Help, Version, ListDevices, Measure, Error };

enum class MeasureFormat { Text, Json, Csv };

struct ProgramArgs {
    ProgramAction action = ProgramAction::Run;
    int nCount = 1; // measurements, for Measure
    MeasureFormat format = MeasureFormat::Text;
    std::string saveFolder; // for Measure: where each window is saved; empty: not saved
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
