// Puts the configured drivers in place before the program starts: what
// stands behind "KTX1:" and behind the audio output. Both simulated
// devices share one acoustic scene, so the click that is played is the
// click that the simulated microphones hear. An ALSA input is watched for
// from here on: absent at start is no error, it arrives when it opens.
#pragma once

#include "drivers/config/DriverConfig.h"

#include <string>

// False, with a one-line reason, when a driver could not be put in place or
// the configuration names something that cannot exist (an unknown ALSA
// PCM, an ALSA configuration file that does not parse). Nothing is left in
// place then.
bool InstallDrivers(const DriverConfig& config, std::string& error);
// Takes out what InstallDrivers put in (the ALSA watcher is stopped), so a
// test can install again.
void RemoveInstalledDrivers();

// `tarvo --list-devices`: prints the ALSA devices (through
// TARVO_ALSA_CONFIG's configuration when it is set); returns the exit code.
int RunListDevices();
