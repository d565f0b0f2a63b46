// `tarvo --measure`: measurements without a window, through the same
// application object, drivers, capture thread and measurement as the
// window's button, printed as text, JSON or CSV on standard output, with
// progress on standard error when that is a terminal.
#pragma once

#include "app/ProgramArgs.h"

#include <string>

class CDriverBootstrap;
class CTarvoApp;

// Runs the measurements and shuts the engine down; returns the exit code:
// 0 when every measurement found its lag, 1 when one did not or a Tarvo
// window holds the devices, 2 for a configuration error. instanceFolder
// is where single instance lives (empty: it could not be chosen, and
// folderWarning says why). The input and the output are put in place
// through drivers, which holds them from then on.
int RunMeasure(CTarvoApp& app, CDriverBootstrap& drivers, const ProgramArgs& args,
               const std::string& instanceFolder, const std::string& folderWarning);
