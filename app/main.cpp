// Tarvo's entry point. What stands behind the analyser and the audio output
// comes from the environment (see drivers/config/DriverConfig.h); the one
// option, --list-devices, lists the ALSA devices that could serve.
//
// Until the measurement screen exists, the program makes one measurement,
// prints the status and the three result lines, and ends.
#include "drivers/config/DriverConfig.h"
#include "drivers/install/InstallDrivers.h"
#include "engine/TarvoApp.h"

#include <cstdio>
#include <string>

namespace {

CTarvoApp theApp;

// How long the one measurement waits for the analyser before it runs anyway
// (and then reports that it found nothing).
constexpr DWORD kDeviceWaitMs = 3000;

constexpr double kFeetPerSecond = 1131.7;
constexpr double kMetersPerSecond = 344.96;

void WaitForInput() {
    // Without an analyser the measurement still runs and reports the error
    // status, as the screen would.
    (void)theApp.WaitForCaptureSetUp(kDeviceWaitMs);
}

void PrintResult(const ImpulseResult& result) {
    const double v = theApp.m_lagSeconds;
    std::printf("%s\n", result.found ? "Done" : "Error - Increase Volume");
    std::printf("Milliseconds: %.1lf\n", v * 1000.0);
    std::printf("Feet: %.2lf\n", v * kFeetPerSecond);
    std::printf("Meters: %.2lf\n", v * kMetersPerSecond);
}

} // namespace

int main(int argc, char** argv) {
    int nExitCode = 0;
    if (RunDriverCommand(argc, argv, nExitCode)) {
        return nExitCode;
    }
    DriverConfig config;
    std::string error;
    if (!ReadDriverConfig(config, error) || !InstallDrivers(config, error)) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        return 2;
    }
    if (!theApp.InitInstance()) {
        return theApp.FinishProcess(theApp.ExitInstance());
    }
    WaitForInput();
    std::printf("Measuring\n");
    std::fflush(stdout);
    PrintResult(theApp.MeasureLag());
    return theApp.FinishProcess(theApp.ExitInstance());
}
