// Tarvo's entry point, the one place that wires drivers to the product:
// what stands behind the analyser, the audio output and the window comes
// from the options, the environment and the user's file (see
// drivers/config/DriverConfig.h); the command line (app/ProgramArgs.h)
// also asks for help, the version, the ALSA devices that could serve (and
// saving the one chosen), or measurements without a window
// (app/MeasureRun.h).
//
// With a display the program runs in its window until "Exit", a close or
// a minimise. Without one it runs in memory, makes one measurement with a
// tap on the button, prints the screenshot's path and the screen's lines
// (the status, the three result lines and, when there is one, the reason),
// and ends (app/HeadlessRun.h); SIGTERM, SIGINT and SIGHUP end it
// as "Exit" does, with exit code 128 + the signal (app/ExitSignals.h).
// Whatever is printed on standard output is checked, and its loss said
// (app/CheckedOutput.h).
#include "app/CheckedOutput.h"
#include "app/DeviceWait.h"
#include "app/ExitSignals.h"
#include "app/HeadlessRun.h"
#include "app/MeasureRun.h"
#include "app/OutOfMemory.h"
#include "app/PlainBoxes.h"
#include "app/ProgramArgs.h"
#include "app/TarvoApp.h"
#include "drivers/config/DeviceNames.h"
#include "drivers/config/DriverConfig.h"
#include "drivers/headless/HeadlessHost.h"
#include "drivers/install/DeviceChoice.h"
#include "drivers/install/DriverBootstrap.h"
#include "measure/TextCatalog.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/AfxRes.h"
#include "platform/afx/CWnd.h"
#include "platform/clock/Clock.h"
#include "platform/instance/SingleInstance.h"
#include "platform/window/WindowSurface.h"
#include "res/TarvoResources.h"
#include "ui/ShownAnalyser.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Runs before every static object of the program is made: a descriptor 0-2
// that was closed at start would otherwise be the first file the program
// opens (the instance's lock), and what is printed would land in it.
__attribute__((constructor(101))) void GuardDescriptorsFirst() {
    if (!GuardStandardDescriptors()) {
        EndWithLine(TextId::NoticeNoDevNull, 2);
    }
}

CTarvoApp theApp;

// The drivers live for the whole process and are never destroyed, so that
// no thread finishing at exit meets a destroyed driver; the host is
// released before the end.
CDriverBootstrap& TheDrivers() {
    static CDriverBootstrap* const pDrivers = new CDriverBootstrap;
    return *pDrivers;
}

// Every box, on every path, in plain words (app/PlainBoxes.h); never
// destroyed, so that a box from a thread finishing at exit still has it.
CPlainBoxPresenter& ThePlainBoxes() {
    static CPlainBoxPresenter* const pBoxes = new CPlainBoxPresenter;
    return *pBoxes;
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

// Where a headless run writes the screen: TARVO_SCREENSHOT, or empty for
// the run's own private place (app/HeadlessRun.h).
std::string ScreenshotPath() {
    const char* pszPath = std::getenv("TARVO_SCREENSHOT");
    return pszPath != nullptr ? pszPath : "";
}

// Another instance answered. A window start has brought the running window
// forward, which is all it wanted; a run without a display, or any start
// beside --measure, cannot measure and says why.
int SecondStartExit(const CSingleInstance& instance, DisplayKind display) {
    if (display != DisplayKind::Headless &&
        instance.RunningHolder() == CSingleInstance::Holder::Window) {
        return 0;
    }
    std::fprintf(stderr, "tarvo: %s\n", instance.HeldMessage().c_str());
    return 1;
}

// Waits for the analyser's set-up, in slices, so that a signal meanwhile
// is not held up for the whole wait.
void WaitForAnalyser(const CExitSignals& signals) {
    constexpr DWORD kSliceMs = 100;
    for (DWORD dwWaited = 0; dwWaited < kDeviceWaitMs && signals.Caught() == 0;
         dwWaited += kSliceMs) {
        if (theApp.Engine().WaitForCaptureSetUp(kSliceMs)) {
            return;
        }
    }
}

void PostExitCommand(HWND hMainWnd) {
    PostMessageW(hMainWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_APP_EXIT), 0), 0);
}

// A configuration or driver error: one line, and the usage error's code.
int ConfigError(const std::string& error) {
    std::fprintf(stderr, "tarvo: %s\n", error.c_str());
    return 2;
}

// Every action but the window's run (help, the version, the devices,
// --measure, a usage error); returns its exit code.
int RunAction(ProgramAction action, const ProgramArgs& args, const std::string& error,
              CCheckedOutput& out) {
    switch (action) {
    case ProgramAction::Help:
        (void)out.Write(HelpText());
        return out.ExitCode(0);
    case ProgramAction::Version:
        (void)out.Write(VersionText());
        return out.ExitCode(0);
    case ProgramAction::ListDevices:
        // Printed through stdio: checked as it is flushed.
        return out.ExitCode(args.bSaveConfig ? RunSaveConfig({args.input, args.output}, true)
                                             : RunListDevices());
    case ProgramAction::SaveConfig:
        return out.ExitCode(RunSaveConfig({args.input, args.output}, false));
    case ProgramAction::Measure: {
        std::string folder, warning;
        (void)InstanceFolder(folder, warning); // empty when it fails, and warning says why
        return theApp.Engine().FinishProcess(
            out.ExitCode(RunMeasure(theApp.Engine(), TheDrivers(), args, folder, warning)));
    }
    case ProgramAction::Error:
    case ProgramAction::Run:
        break;
    }
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
}

// Takes this start's place among the user's instances. False, with the
// exit code, when this start ends here: another instance holds the devices
// (or brought its window forward), or did not answer.
bool JoinInstances(CSingleInstance& instance, CExitSignals& signals, DisplayKind display,
                   CSingleInstance::Role& role, int& nExit) {
    std::string folder, warning;
    role = CSingleInstance::Role::Off;
    if (InstanceFolder(folder, warning)) {
        role = instance.Start(folder, warning);
    }
    // Headless, the signals end the run as "Exit" does; with a window the
    // toolkit turns them into a close.
    if (display != DisplayKind::Headless) {
        signals.Restore();
    } else if (role == CSingleInstance::Role::First) {
        signals.RemoveOnEarlyExit(instance.SocketPath());
    }
    if (role == CSingleInstance::Role::Second) {
        nExit = SecondStartExit(instance, display);
        return false;
    }
    if (role == CSingleInstance::Role::Unanswered) {
        std::fprintf(stderr, "tarvo: %s\n", warning.c_str());
        nExit = 1;
        return false;
    }
    if (role == CSingleInstance::Role::Off) {
        std::fprintf(stderr, "tarvo: %s\n", warning.c_str());
    }
    return true;
}

// Without a display, the run's script that watches every frame the host
// shows; null with a display.
std::unique_ptr<CHeadlessRun> MakeHeadlessRun(CDriverBootstrap& drivers, int64_t nStartNs) {
    CHeadlessHost* const pHeadless = drivers.HeadlessHost();
    if (pHeadless == nullptr) {
        return nullptr;
    }
    const char* pszTimings = std::getenv("TARVO_TIMINGS");
    auto pRun =
        std::make_unique<CHeadlessRun>(*pHeadless, theApp.Engine(), ScreenshotPath(),
                                       pszTimings != nullptr && *pszTimings == '1', nStartNs);
    pHeadless->SetPresentObserver([pScript = pRun.get()] { pScript->OnPresent(); });
    return pRun;
}

// Builds the frame and shows its window. False, with the exit code, when
// either could not be done (said on standard error).
bool ShowMainWindow(int& nExit) {
    if (!theApp.InitInstance()) {
        if (!WindowHostError().empty()) {
            std::fprintf(stderr, "tarvo: %s\n", WindowHostError().c_str());
        }
        nExit = theApp.ExitInstance();
        nExit = theApp.Engine().FinishProcess(nExit != 0 ? nExit : 2);
        return false;
    }
    if (GetHostedWindow() == nullptr) {
        // The frame exists but no window could be shown for it.
        std::fprintf(stderr, "tarvo: %s\n",
                     WindowHostError().empty() ? UserText(TextId::NoticeWindowNotShown)
                                               : WindowHostError().c_str());
        (void)theApp.m_pMainWnd->DestroyWindow();
        (void)theApp.ExitInstance();
        nExit = theApp.Engine().FinishProcess(2);
        return false;
    }
    return true;
}

// What the shown window answers besides its user: a second start asks it
// to come forward (restored, in front); headless, a signal is the frame's
// exit command; the headless run's tap waits for the analyser.
void WatchWindow(CSingleInstance& instance, CSingleInstance::Role role, CExitSignals& signals,
                 DisplayKind display, CHeadlessRun* pRun) {
    const HWND hMainWnd = theApp.m_pMainWnd->m_hWnd;
    if (role == CSingleInstance::Role::First &&
        !instance.Listen([hMainWnd] { PostMessageW(hMainWnd, WM_SYSCOMMAND, SC_RESTORE, 0); })) {
        std::fprintf(stderr, "tarvo: %s\n", UserText(TextId::NoticeInstanceNotListening));
    }
    if (display == DisplayKind::Headless) {
        (void)signals.Watch([hMainWnd] { PostExitCommand(hMainWnd); });
    }
    if (pRun != nullptr) {
        // The idle screen comes first; the tap waits for the analyser.
        pRun->SetBeforeTap([&signals] { WaitForAnalyser(signals); });
    }
}

// Runs the window until it ends, lets go of what the run held, and
// returns the program's exit code.
int RunWindow(CSingleInstance& instance, CExitSignals& signals, CDriverBootstrap& drivers,
              const CHeadlessRun* pRun, CCheckedOutput& out) {
    int nExitCode = theApp.Run();
    if (signals.Caught() != 0) {
        nExitCode = ExitCodeForSignal(signals.Caught()); // ended early on purpose
    }
    instance.Stop();
    signals.RemoveOnEarlyExit(""); // gone, and the name may be another's now
    ThePlainBoxes().SetInner(nullptr);
    SetThreadWindowHost(nullptr);
    drivers.ReleaseHost();
    if (signals.Caught() == 0 && pRun != nullptr) {
        nExitCode = pRun->ExitCode(nExitCode);
    }
    // Only the run without a display prints its result.
    return theApp.Engine().FinishProcess(pRun != nullptr ? out.ExitCode(nExitCode) : nExitCode);
}

// The program's window, or its run in memory without a display, from the
// devices' choice to the exit code.
int RunProgram(const ProgramArgs& args, int64_t nStartNs, CCheckedOutput& out) {
    std::string error;
    DriverConfig config;
    if (!ChooseDriverConfig({args.input, args.output}, config, error)) {
        return ConfigError(error);
    }
    {
        // The window's title and first reason line name the analyser.
        const DeviceNames names = DescribeDevices(config);
        SetShownAnalyser(ShownAnalyser{names.input, names.inputSimulated});
    }
    CDriverBootstrap& drivers = TheDrivers();
    if (!drivers.ConnectHost(config, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                             error)) {
        return ConfigError(error);
    }
    // The host goes with this scope, on every way out, as the last thing.
    struct HostRelease {
        CDriverBootstrap& drivers;
        ~HostRelease() { drivers.ReleaseHost(); }
    } releaseHost{drivers};
    CExitSignals signals;
    (void)signals.Install(); // without it the signals keep their default action
    CSingleInstance instance;
    CSingleInstance::Role role = CSingleInstance::Role::Off;
    int nExit = 0;
    if (!JoinInstances(instance, signals, drivers.Display(), role, nExit)) {
        return nExit;
    }
    if (!drivers.InstallAudio(config, error)) {
        return ConfigError(error);
    }
    RegisterTarvoResources();
    CWindowHost* const pHost = drivers.Host();
    SetThreadWindowHost(pHost);
    CHostBoxPresenter boxes(*pHost, GetCurrentThreadId());
    ThePlainBoxes().SetInner(&boxes);
    // Boxes after the host is gone (at the static application's end) go to
    // standard error.
    struct PresenterReset {
        ~PresenterReset() { ThePlainBoxes().SetInner(nullptr); }
    } resetBoxes;
    const std::unique_ptr<CHeadlessRun> pRun = MakeHeadlessRun(drivers, nStartNs);
    if (!ShowMainWindow(nExit)) {
        return nExit;
    }
    WatchWindow(instance, role, signals, drivers.Display(), pRun.get());
    return RunWindow(instance, signals, drivers, pRun.get(), out);
}

} // namespace

int main(int argc, char** argv) {
    const int64_t nStartNs = PlatformClock::NowNs();
    InstallOutOfMemoryHandler();
    (void)AfxSetMessageBoxPresenter(&ThePlainBoxes()); // replaces the raw default
    ReportBrokenPipes();
    CCheckedOutput& out = StandardOutput();
    std::string error;
    ProgramArgs args;
    const ProgramAction action = ParseProgramArgs(argc, argv, args, error);
    return action == ProgramAction::Run ? RunProgram(args, nStartNs, out)
                                        : RunAction(action, args, error, out);
}
