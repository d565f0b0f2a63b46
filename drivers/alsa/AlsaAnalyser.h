// An ALSA capture device behind "KTX1:": the same analyser to the program
// as the simulated one, with its samples from a real interface. The device
// may be absent at start and may come and go: a presence watcher
// (drivers/presence/PresenceWatcher.h) tries the configured PCM name
// whenever the hot-plug monitor says so, and keeps the analyser driver in
// while the PCM is open; this file only opens, reads and closes the PCM.
//
// Implements: one reader at a time (a second open of "KTX1:" is refused as
// busy); a device in use by another program retried at every look and
// every second; a device that cannot serve refused with one line on
// stderr, once per arrival; a device that fails, leaves or stalls taken
// out; a recovered suspend shown to the input device's watchdog as a
// hardware reset (every register reads 0), so it sets the interface's
// channel order, gains and capture format up again.
// Lacks: any effect of the stored gains on the interface (there is no
// portable analogue gain control; set the interface's own gain knobs).
#pragma once

#include "drivers/alsa/AlsaCapture.h"
#include "drivers/alsa/AlsaPcm.h"
#include "drivers/presence/PresenceWatcher.h"

#include <memory>
#include <string>

class CAlsaAnalyser {
public:
    // pConfig: a private ALSA configuration (tests), or null for the
    // system's. pMonitor: null for MakeHotplugMonitor().
    CAlsaAnalyser(std::string pcmName, AlsaConfigPtr pConfig,
                  std::unique_ptr<CHotplugMonitor> pMonitor = nullptr);
    ~CAlsaAnalyser();
    CAlsaAnalyser(const CAlsaAnalyser&) = delete;
    CAlsaAnalyser& operator=(const CAlsaAnalyser&) = delete;

    // Checks the name and starts the watcher, which tries the device at
    // once. False with one line in error when the name is unknown to ALSA,
    // or the device is there and cannot serve (a device that is merely
    // absent or busy is no error).
    bool Start(std::string& error);
    // Ends the watcher; the driver, if installed, is taken out.
    void Stop();

    // Whether the device is in under "KTX1:" now.
    bool IsPresent() const;
    // Counters of the device open now (zero when none is).
    AlsaCaptureCounters Counters() const;
    // Why the last attempt left the device out ("" when it is in or absent).
    std::string LastProblem() const;

private:
    const std::string m_name;
    const AlsaConfigPtr m_pConfig;
    CPresenceWatcher m_watcher;
};
