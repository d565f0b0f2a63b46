// `tarvo --measure`: measurements without a window, through the same
// engine, drivers, capture thread and measurement as the window's button,
// printed as text, JSON or CSV on standard output as each completes, with
// progress on standard error when that is a terminal.
//
// SIGTERM, SIGINT and SIGHUP end the run after the measurement under way:
// its result is printed, the output closed (the JSON document, the
// summary of what was measured), the socket and lock released, and the
// exit code is 128 + the signal. A reader that goes away (a closed pipe)
// ends it the same way with 128 + SIGPIPE; an output that cannot be
// written, with one line and kExitOutputFailed.
#pragma once

#include "app/ProgramArgs.h"

#include <string>

class CDriverBootstrap;
class CMeasureEngine;

// Runs the measurements and shuts the engine down; returns the exit code:
// 0 when every measurement found its lag, 1 when one did not or a Tarvo
// window holds the devices, 2 for a configuration error, kExitOutputFailed
// when a window could not be saved, 128 + n after signal n. A failed write
// to standard output is left for the caller to turn into its status
// (CCheckedOutput::ExitCode). instanceFolder is where single instance
// lives (empty: it could not be chosen, and folderWarning says why). The
// input and the output are put in place through drivers, which holds them
// from then on.
int RunMeasure(CMeasureEngine& engine, CDriverBootstrap& drivers, const ProgramArgs& args,
               const std::string& instanceFolder, const std::string& folderWarning);
