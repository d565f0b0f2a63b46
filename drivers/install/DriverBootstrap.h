// Puts the configured drivers in place and holds them: the window host,
// what stands behind "KTX1:" and what stands behind the audio output. Both
// simulated devices share one acoustic scene, so the click that is played
// is the click that the simulated microphones hear. An ALSA input is
// watched for from here on: absent at start is no error, it arrives when
// it opens.
//
// The host and the audio are put in place in two steps, since a second
// start of the program needs its window host to come forward but must
// never touch the devices that the first one holds.
#pragma once

#include "drivers/alsa/AlsaPcm.h"
#include "drivers/config/DriverConfig.h"

#include <memory>
#include <string>

class CHeadlessHost;
class CInstalledBackend;
class CWindowHost;

class CDriverBootstrap {
public:
    CDriverBootstrap();
    // Takes out what is installed and destroys the host.
    ~CDriverBootstrap();
    CDriverBootstrap(const CDriverBootstrap&) = delete;
    CDriverBootstrap& operator=(const CDriverBootstrap&) = delete;

    // Makes and connects the window host for config's display (Auto: a
    // window where pszDisplay or pszWaylandDisplay names a display, in
    // memory otherwise). False, with a one-line reason, when it cannot
    // connect; there is no host then.
    bool ConnectHost(const DriverConfig& config, const char* pszDisplay,
                     const char* pszWaylandDisplay, std::string& error);
    // The connected host, null before ConnectHost or after ReleaseHost.
    CWindowHost* Host() const { return m_pHost.get(); }
    // The same when it is the in-memory host; null otherwise.
    CHeadlessHost* HeadlessHost() const;
    // The display the host was made for (Auto without a host).
    DisplayKind Display() const { return m_display; }
    // Destroys the host (the thread that showed its window must have let
    // go of it).
    void ReleaseHost();

    // Puts the input and the output in place. False, with a one-line
    // reason, when a driver could not be put in place or the configuration
    // names something that cannot exist (an unknown ALSA PCM, an ALSA
    // configuration file that does not parse). No input is left in place
    // then; an output put in place before the input failed stays selected,
    // and the next InstallAudio replaces it.
    bool InstallAudio(const DriverConfig& config, std::string& error);
    // Takes out the input that InstallAudio put in (the ALSA watcher is
    // stopped), so that it can be installed again.
    void RemoveAudio();

private:
    std::unique_ptr<CWindowHost> m_pHost;
    DisplayKind m_display = DisplayKind::Auto;   // what m_pHost was made for
    std::unique_ptr<CInstalledBackend> m_pInput; // null: none put in place
};

// `tarvo --list-devices`: prints the devices of every backend that has
// them (drivers/install/Backends.h), ALSA's through TARVO_ALSA_CONFIG's
// configuration when it is set; returns the exit code.
int RunListDevices();

// The ALSA configuration named by path (TARVO_ALSA_CONFIG), read within its
// bounds; an empty path is the system's, and pConfig stays null. False with
// a one-line reason when it cannot be read or does not parse.
bool LoadAlsaConfigFile(const std::string& path, AlsaConfigPtr& pConfig, std::string& error);
