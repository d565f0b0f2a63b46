// Puts the configured drivers in place before the program starts: what
// stands behind "KTX1:" and behind the audio output. Both simulated
// devices share one acoustic scene, so the click that is played is the
// click that the simulated microphones hear.
#pragma once

#include "drivers/config/DriverConfig.h"

#include <string>

// False, with a one-line reason, when a driver could not be put in place.
bool InstallDrivers(const DriverConfig& config, std::string& error);
