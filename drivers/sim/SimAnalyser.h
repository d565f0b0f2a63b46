// The simulated analyser: a stream driver that stands behind the analyser's
// device name and hears the shared acoustic scene, so the program measures
// something real on a machine with no audio hardware.
//
// Implements: opening any number of handles on one shared hardware state
// (see SimAnalyserHardware.h and SimAnalyserFile.h for what the requests
// do); installing and removing it under "KTX1:" as a stream driver, which
// the device notifications report as an arrival and a removal; a simulated
// hardware reset for tests of the owner's watchdog.
// Lacks: sharing modes (every open succeeds), power management, and the
// threshold event.
#pragma once

#include "drivers/scene/AcousticScene.h"
#include "drivers/sim/SimAnalyserHardware.h"
#include "platform/devio/StreamDriver.h"

#include <memory>
#include <string_view>

inline constexpr std::u16string_view kSimAnalyserName = u"KTX1:";

class CSimAnalyser final : public CStreamDriver {
public:
    explicit CSimAnalyser(std::shared_ptr<CAcousticScene> pScene);

    std::unique_ptr<CStreamFile> OpenFile(DWORD dwAccess, DWORD dwShareMode) override;

    // Every register reads 0 afterwards, as after a power glitch; open
    // handles stay open.
    void SimulateHardwareReset();

private:
    const std::shared_ptr<CSimAnalyserHardware> m_pHardware;
};

// Brings the simulated analyser in under "KTX1:" on pScene. False when
// pScene is null, one is installed already, or the name is taken.
bool InstallSimAnalyser(std::shared_ptr<CAcousticScene> pScene);
// Takes the installed one out: its handles are cancelled. False when none
// is installed.
bool RemoveSimAnalyser();
// A hardware reset of the installed one. False when none is installed.
bool ResetSimAnalyser();
