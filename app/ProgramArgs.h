// The program's command line: --help and --version, as every Linux program
// has; nothing else is accepted.
#pragma once

#include <string>

enum class ProgramAction { Run, Help, Version, ListDevices, Error };

// What the arguments ask for; for Error, a one-line message.
ProgramAction ParseProgramArgs(int argc, const char* const* argv, std::string& message);

// The texts printed for --help and --version.
std::string HelpText();
std::string VersionText();
