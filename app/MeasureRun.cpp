#include "app/MeasureRun.h"

#include "app/CheckedOutput.h"
#include "app/DeviceWait.h"
#include "app/ExitSignals.h"
#include "app/MeasureReport.h"
#include "app/SavedWindow.h"
#include "drivers/config/DeviceNames.h"
#include "drivers/config/DriverConfig.h"
#include "drivers/install/DeviceChoice.h"
#include "drivers/install/DriverBootstrap.h"
#include "engine/MeasureEngine.h"
#include "measure/TextCatalog.h"
#include "platform/instance/SingleInstance.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto kMeasurePeriod = std::chrono::milliseconds(1000);

// Progress goes to a person only: a terminal on standard error.
class CProgress {
public:
    CProgress() : m_bShown(isatty(STDERR_FILENO) == 1) {}
    void Show(int nNumber, int nCount) const {
        if (m_bShown) {
            const std::string line = FillText(TextId::NoticeMeasuring,
                                              {std::to_string(nNumber), std::to_string(nCount)});
            std::fprintf(stderr, "\rtarvo: %s", line.c_str());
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

// The stop a signal asks for, as the measuring loop waits for it.
class CStopRequest {
public:
    // Notified under the lock: the loop cannot see the request, return and
    // destroy this object while the signal's thread is still notifying.
    void Ask() {
        const std::lock_guard guard(m_mutex);
        m_bAsked = true;
        m_changed.notify_all();
    }
    bool Asked() {
        const std::lock_guard guard(m_mutex);
        return m_bAsked;
    }
    // Waits until the time comes or a stop is asked; true for the stop.
    bool WaitUntil(std::chrono::steady_clock::time_point when) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_until(lock, when, [this] { return m_bAsked; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bAsked = false;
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
        std::fprintf(stderr, "tarvo: %s\n", instance.HeldMessage().c_str());
        return false;
    }
    if (role == CSingleInstance::Role::Unanswered) {
        std::fprintf(stderr, "tarvo: %s\n", warning.c_str());
        return false;
    }
    if (role == CSingleInstance::Role::Off) {
        std::fprintf(stderr, "tarvo: %s\n", warning.c_str());
    } else if (!instance.Listen([] {}, CSingleInstance::Holder::Measure)) {
        // A window started meanwhile is then only not answered.
        std::fprintf(stderr, "tarvo: %s\n", UserText(TextId::NoticeInstanceNotListening));
    }
    return true;
}

// Where each measurement's window goes with --save.
class CWindowSaver {
public:
    CWindowSaver(std::string folder, const ReportSetting& setting)
        : m_folder(std::move(folder)), m_setting(setting),
          m_nRunStart(static_cast<int64_t>(std::time(nullptr))) {}
    bool Saving() const { return !m_folder.empty(); }
    // Saves the window the engine holds and its entry; false, having said
    // why, when either could not be written. name is the WAV's file name.
    bool Save(CMeasureEngine& engine, int nNumber, const ImpulseResult& result, std::string& name) {
        if (m_pInput1 == nullptr) {
            m_pInput1 = std::make_unique<Samples>();
            m_pInput2 = std::make_unique<Samples>();
        }
        engine.CopyLastWindow(*m_pInput1, *m_pInput2);
        const std::string stem = SavedWindowStem(m_nRunStart, nNumber);
        name = stem + ".wav";
        std::string error;
        if (!SaveWindowWav(m_folder + "/" + name, m_pInput1->data(), m_pInput2->data(),
                           m_pInput1->size(), error) ||
            !SaveTextFile(m_folder + "/" + stem + ".json",
                          JsonEntryDocument(m_setting, nNumber, result, name), error)) {
            std::fprintf(stderr, "tarvo: %s\n", error.c_str());
            return false;
        }
        return true;
    }

private:
    using Samples = std::array<int16_t, kHistorySamples>;
    std::string m_folder;
    const ReportSetting& m_setting;
    int64_t m_nRunStart;
    std::unique_ptr<Samples> m_pInput1;
    std::unique_ptr<Samples> m_pInput2;
};

// How the measuring ended, for the exit code.
enum class Ending { Done, Stopped, OutputLost, SaveFailed };

Ending Measure(CMeasureEngine& engine, const ProgramArgs& args, const ReportSetting& setting,
               CStopRequest& stop, std::vector<ImpulseResult>& results) {
    const CProgress progress;
    CCheckedOutput& out = StandardOutput();
    CWindowSaver saver(args.saveFolder, setting);
    results.reserve(static_cast<size_t>(args.nCount));
    Ending ending = out.Write(ReportHead(setting)) ? Ending::Done : Ending::OutputLost;
    auto nextStart = std::chrono::steady_clock::now();
    for (int i = 1; i <= args.nCount && ending == Ending::Done; ++i) {
        // Paced: measurements start a second apart, or end at a stop.
        if (stop.WaitUntil(nextStart)) {
            ending = Ending::Stopped;
            break;
        }
        nextStart += kMeasurePeriod;
        progress.Show(i, args.nCount);
        // The last click's ringing is not this one's noise: wait (bounded)
        // for both inputs to fall back to their floor, then measure anyway.
        (void)engine.WaitForQuiet();
        results.push_back(engine.MeasureLag());
        progress.Clear();
        std::string windowFile;
        if (saver.Saving() && !saver.Save(engine, i, results.back(), windowFile)) {
            ending = Ending::SaveFailed;
        }
        if (!out.Write(ReportMeasurement(setting, i, results.back(), windowFile))) {
            ending = Ending::OutputLost;
        } else if (stop.Asked()) {
            ending = Ending::Stopped;
        }
    }
    // Whatever ended it, what was measured is closed and summed up.
    (void)out.Write(ReportTail(setting, results));
    return ending;
}

int ExitCode(Ending ending, int nSignal, const std::vector<ImpulseResult>& results) {
    if (nSignal != 0) {
        return ExitCodeForSignal(nSignal);
    }
    if (ending == Ending::SaveFailed) {
        return kExitOutputFailed;
    }
    for (const ImpulseResult& result : results) {
        if (!result.found) {
            return 1;
        }
    }
    return 0; // a lost output turns this into its own status
}

} // namespace

int RunMeasure(CMeasureEngine& engine, CDriverBootstrap& drivers, const ProgramArgs& args,
               const std::string& instanceFolder, const std::string& folderWarning) {
    DriverConfig config;
    std::string error;
    if (!ChooseDriverConfig({args.input, args.output}, config, error)) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        return 2;
    }
    if (!args.saveFolder.empty() && !CheckSaveFolder(args.saveFolder, error)) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        return 2;
    }
    // Until the measuring starts a signal ends the process at once, having
    // removed the socket; from then on it ends the run in order.
    CExitSignals signals;
    (void)signals.Install(); // without it the signals keep their default action
    CSingleInstance instance;
    if (!TakeTheDevices(instance, instanceFolder, folderWarning)) {
        return 1;
    }
    signals.RemoveOnEarlyExit(instance.SocketPath());
    if (!drivers.InstallAudio(config, error)) {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        instance.Stop();
        return 2;
    }
    if (!engine.StartCaptureThread()) {
        std::fprintf(stderr, "tarvo: %s\n", UserText(TextId::NoticeCaptureThreadFailed));
    } else {
        (void)engine.WaitForCaptureSetUp(kDeviceWaitMs); // a missing analyser shows in the result
    }
    const DeviceNames names = DescribeDevices(config);
    const ReportSetting setting{args.format, names.input, names.output};
    CStopRequest stop;
    (void)signals.Watch([&stop] { stop.Ask(); });
    std::vector<ImpulseResult> results;
    const Ending ending = Measure(engine, args, setting, stop, results);
    instance.Stop();
    signals.RemoveOnEarlyExit(""); // gone, and the name may be another's now
    engine.Shutdown();
    // A signal caught after the last measurement is still the run's ending.
    return ExitCode(ending, signals.Caught(), results);
}
