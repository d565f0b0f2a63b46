// The simulated analyser: the analyser driver model over the acoustic
// scene, standing behind the analyser's device name so the program
// measures something real on a machine with no audio hardware.
//
// Implements: any number of handles on one shared hardware state, each
// with its own scene source (see drivers/analyser/AnalyserFile.h and
// drivers/sim/SceneSource.h for what the requests do); installing and
// removing it under "KTX1:", which the device notifications report as an
// arrival and a removal; a simulated hardware reset for tests of the
// owner's watchdog.
// Lacks: sharing modes (every open succeeds), power management, and the
// threshold event.
#pragma once

#include "drivers/analyser/AnalyserDriver.h"
#include "drivers/scene/AcousticScene.h"

#include <memory>

// The analyser driver model over pScene (not installed).
std::shared_ptr<CAnalyserDriver> MakeSimAnalyser(std::shared_ptr<CAcousticScene> pScene);

// Brings the simulated analyser in under "KTX1:" on pScene. False when
// pScene is null, one is installed already, or the name is taken.
bool InstallSimAnalyser(std::shared_ptr<CAcousticScene> pScene);
// Takes the installed one out: its handles are cancelled. False when none
// is installed.
bool RemoveSimAnalyser();
// A hardware reset of the installed one. False when none is installed.
bool ResetSimAnalyser();
