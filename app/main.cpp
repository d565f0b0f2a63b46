// Tarvo's entry point, the one place that wires drivers to the product:
// what stands behind the analyser, the audio output and the window comes
// from the environment (see drivers/config/DriverConfig.h); the command
// line takes only --help and --version.
//
// Until the measurement screen exists, the program makes one measurement,
// prints the status and the three result lines, and ends.
#include "app/ProgramArgs.h"
#include "drivers/config/DriverConfig.h"
#include "drivers/headless/HeadlessHost.h"
#include "drivers/install/InstallDrivers.h"
#include "drivers/sdl/SdlHost.h"
#include "engine/TarvoApp.h"
#include "platform/instance/SingleInstance.h"
#include "platform/window/WindowSurface.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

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

// Posted by the single-instance listener: a second start wants the window.
constexpr UINT kMsgRaise = WM_APP + 1;

struct HostChoice {
    DisplayKind kind;
    const char* name;
};
constexpr HostChoice kHosts[] = {{DisplayKind::Sdl, kSdlHostName},
                                 {DisplayKind::Headless, kHeadlessHostName}};

std::unique_ptr<CWindowHost> ConnectHost(DisplayKind kind, std::string& error) {
    RegisterSdlHost();
    RegisterHeadlessHost();
    for (const HostChoice& choice : kHosts) {
        if (choice.kind == kind) {
            std::unique_ptr<CWindowHost> pHost = CreateWindowHost(choice.name);
            if (pHost != nullptr && pHost->Connect(error)) {
                return pHost;
            }
            return nullptr;
        }
    }
    error = "no window host for the chosen display";
    return nullptr;
}

// The private folder of this user's instances; TARVO_INSTANCE_DIR names
// another (tests give each run its own).
bool InstanceFolder(std::string& folder, std::string& warning) {
    const char* pszDir = std::getenv("TARVO_INSTANCE_DIR");
    if (pszDir != nullptr && *pszDir != 0) {
        return ChooseInstanceFolder(nullptr, getuid(), pszDir, folder, warning);
    }
    return ChooseInstanceFolder(std::getenv("XDG_RUNTIME_DIR"), getuid(), "/tmp", folder, warning);
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    switch (ParseProgramArgs(argc, argv, error)) {
    case ProgramAction::Help:
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    case ProgramAction::Version:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case ProgramAction::Error:
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    case ProgramAction::Run:
        break;
    }
    DriverConfig config;
    if (!ReadDriverConfig(config, error)) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        return 2;
    }
    const DisplayKind display =
        ResolveDisplay(config.display, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    std::unique_ptr<CWindowHost> pHost = ConnectHost(display, error);
    if (pHost == nullptr) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        return 2;
    }
    CSingleInstance instance;
    std::string folder, warning;
    CSingleInstance::Role role = CSingleInstance::Role::Off;
    if (InstanceFolder(folder, warning)) {
        role = instance.Start(folder, warning);
    }
    if (role == CSingleInstance::Role::Second) {
        return 0; // the running instance comes forward instead
    }
    if (role == CSingleInstance::Role::Off) {
        std::fprintf(stderr, "tarvo: %s\n", warning.c_str());
    }
    SetThreadWindowHost(pHost.get());
    const DWORD dwUiThread = GetCurrentThreadId();
    if (role == CSingleInstance::Role::First &&
        !instance.Listen([dwUiThread] { PostThreadMessageW(dwUiThread, kMsgRaise, 0, 0); })) {
        std::fprintf(stderr, "tarvo: single instance off: cannot listen\n");
    }
    if (!InstallDrivers(config, error)) {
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
    std::fflush(stdout);
    instance.Stop();
    const int nExitCode = theApp.ExitInstance();
    SetThreadWindowHost(nullptr);
    pHost.reset();
    return theApp.FinishProcess(nExitCode);
}
