// An analyser as a stream driver: what stands behind "KTX1:" whatever the
// samples' origin. Every handle opened on it shares one hardware state and
// reads from a sample source of its own, made by the driver's source
// factory.
//
// Implements: opening handles (refused with the factory's error when it
// makes no source, e.g. a device that serves one reader at a time);
// installing one driver under the analyser's device name and removing it,
// which the device notifications report as an arrival and a removal; a
// hardware reset, as after a power glitch or a suspend of the sound card.
// Lacks: sharing modes beyond what the factory refuses, power management.
#pragma once

#include "drivers/analyser/AnalyserHardware.h"
#include "drivers/analyser/SampleSource.h"
#include "platform/devio/StreamDriver.h"

#include <functional>
#include <memory>

// Makes the source for a new handle; null (with the reason in *pError) to
// refuse the open.
using SampleSourceFactory = std::function<std::unique_ptr<CSampleSource>(DWORD* pError)>;

class CAnalyserDriver final : public CStreamDriver {
public:
    explicit CAnalyserDriver(SampleSourceFactory makeSource);

    std::unique_ptr<CStreamFile> OpenFile(DWORD dwAccess, DWORD dwShareMode) override;

    // Every register reads 0 afterwards, as after a power glitch or a
    // suspend; open handles stay open.
    void ResetHardware();

private:
    const SampleSourceFactory m_makeSource;
    const std::shared_ptr<CAnalyserHardware> m_pHardware;
};

// Brings pDriver in under the analyser's device name. False when pDriver is
// null or the name is taken. The device table is the one record of what is
// installed; whoever installs holds its driver to take it out again.
bool InstallAnalyser(std::shared_ptr<CAnalyserDriver> pDriver);
// Takes pDriver out, if it is the one under the name: its handles are
// cancelled. False when it is not installed.
bool RemoveAnalyser(const std::shared_ptr<CAnalyserDriver>& pDriver);
