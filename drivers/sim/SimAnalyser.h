// The simulated analyser: the analyser driver model over the acoustic
// scene, standing behind the analyser's device name so the program
// measures something real on a machine with no audio hardware.
//
// Implements: any number of handles on one shared hardware state, each
// with its own scene source (see drivers/analyser/AnalyserFile.h and
// drivers/sim/SceneSource.h for what the requests do); the driver's
// installing under "KTX1:" and its hardware reset (drivers/analyser/
// AnalyserDriver.h).
// Lacks: sharing modes (every open succeeds), power management, and the
// threshold event.
#pragma once

#include "drivers/analyser/AnalyserDriver.h"
#include "drivers/scene/AcousticScene.h"
#include "drivers/sim/SceneSource.h"

#include <memory>

// The analyser driver model over pScene (not installed); null when pScene
// is null. pFaults, when given, injects capture faults into its sources.
std::shared_ptr<CAnalyserDriver>
MakeSimAnalyser(std::shared_ptr<CAcousticScene> pScene,
                std::shared_ptr<SimCaptureFaults> pFaults = nullptr);
