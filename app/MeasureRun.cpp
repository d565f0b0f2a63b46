#include "app/MeasureRun.h"

#include "app/DeviceWait.h"
#include "app/MeasureReport.h"
#include "drivers/config/DriverConfig.h"
#include "drivers/install/DriverBootstrap.h"
#include "engine/TarvoApp.h"
#include "platform/instance/SingleInstance.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto kMeasurePeriod = std::chrono::milliseconds(1000);

void Print(const std::string& text) {
    if (!text.empty()) {
        (void)std::fwrite(text.data(), 1, text.size(), stdout); // a closed pipe: nothing to do
        (void)std::fflush(stdout);
    }
}

// Progress goes to a person only: a terminal on standard error.
class CProgress {
public:
    CProgress() : m_bShown(isatty(STDERR_FILENO) == 1) {}
    void Show(int nNumber, int nCount) const {
        if (m_bShown) {
            std::fprintf(stderr, "\rtarvo: measuring %d of %d...", nNumber, nCount);
        }
    }
    // Clears the line before anything else is printed on the terminal.
    void Clear() const {
        if (m_bShown) {
            std::fputs("\r\033[K", stderr);
        }
    }

private:
    bool m_bShown;
};

// A running Tarvo (its window, or another measure) holds the devices. Returns false, having said
// so, when one runs; otherwise this process holds single instance, so
// that no window starts on the devices while it measures.
bool TakeTheDevices(CSingleInstance& instance, const std::string& folder,
                    const std::string& folderWarning) {
    std::string warning = folderWarning;
    CSingleInstance::Role role = CSingleInstance::Role::Off;
    if (!folder.empty()) {
        role = instance.Start(folder, warning);
    }
    if (role == CSingleInstance::Role::Second) {
        std::fprintf(stderr, "tarvo: another Tarvo is running and holds the devices: measure "
                             "in its window, or close it first\n");
        return false;
    }
    if (role == CSingleInstance::Role::Unanswered) {
        std::fprintf(stderr, "tarvo: %s\n", warning.c_str());
        return false;
    }
    if (role == CSingleInstance::Role::Off) {
        std::fprintf(stderr, "tarvo: %s\n", warning.c_str());
    } else if (!instance.Listen([] {})) {
        // A window started meanwhile is then only not answered.
        std::fprintf(stderr, "tarvo: single instance off: cannot listen\n");
    }
    return true;
}

std::vector<ImpulseResult> Measure(CTarvoApp& app, const ProgramArgs& args) {
    const CProgress progress;
    std::vector<ImpulseResult> results;
    results.reserve(static_cast<size_t>(args.nCount));
    Print(ReportHead(args.format));
    auto nextStart = std::chrono::steady_clock::now();
    for (int i = 1; i <= args.nCount; ++i) {
        // Paced, not a readiness wait: measurements start a second apart.
        std::this_thread::sleep_until(nextStart);
        nextStart += kMeasurePeriod;
        progress.Show(i, args.nCount);
        // The last click's ringing is not this one's noise: wait (bounded)
        // for both inputs to fall back to their floor, then measure anyway.
        (void)app.WaitForQuiet();
        results.push_back(app.MeasureLag());
        progress.Clear();
        Print(ReportMeasurement(args.format, i, results.back()));
    }
    Print(ReportTail(args.format, results));
    return results;
}

} // namespace

int RunMeasure(CTarvoApp& app, CDriverBootstrap& drivers, const ProgramArgs& args,
               const std::string& instanceFolder, const std::string& folderWarning) {
    DriverConfig config;
    std::string error;
    if (!ReadDriverConfig(config, error)) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        return 2;
    }
    CSingleInstance instance;
    if (!TakeTheDevices(instance, instanceFolder, folderWarning)) {
        return 1;
    }
    if (!drivers.InstallAudio(config, error)) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        return 2;
    }
    if (!app.StartCaptureThread()) {
        std::fprintf(stderr, "tarvo: the capture thread could not be started\n");
    } else {
        (void)app.WaitForCaptureSetUp(kDeviceWaitMs); // a missing analyser shows in the result
    }
    const std::vector<ImpulseResult> results = Measure(app, args);
    instance.Stop();
    (void)app.ExitInstance();
    for (const ImpulseResult& result : results) {
        if (!result.found) {
            return 1;
        }
    }
    return 0;
}
