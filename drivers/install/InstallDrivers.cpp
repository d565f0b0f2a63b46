/*
 * Installs simulated or null drivers from a DriverConfig. A simulated input and a simulated output
 * share one acoustic scene, while the null output takes the simulated output's place. The chosen
 * output is registered and then selected by name. Each failure returns a fixed one-line reason.
 */
#include "drivers/install/InstallDrivers.h"

#include "drivers/null/NullWaveOut.h"
#include "drivers/sim/SimAnalyser.h"
#include "drivers/sim/SimWaveOut.h"

#include <memory>

bool InstallDrivers(const DriverConfig& config, std::string& error) {
    auto pScene = std::make_shared<CAcousticScene>(config.scene);
    if (config.input == InputKind::Sim && !InstallSimAnalyser(pScene)) {
        error = "the simulated analyser could not be installed as KTX1:";
        return false;
    }
    // The simulated output is the default for every output kind other than Null.
    const char* pszOutput = kSimWaveOutName;
    if (config.output == OutputKind::Null) {
        RegisterNullWaveOut();
        pszOutput = kNullWaveOutName;
    } else if (!RegisterSimWaveOut(pScene)) {
        error = "the simulated audio output could not be registered";
        return false;
    }
    if (!SelectWaveOutBackend(pszOutput)) {
        error = std::string("the audio output '") + pszOutput + "' could not be selected";
        return false;
    }
    return true;
}
