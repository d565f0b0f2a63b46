// Long runs of whole measurements through the simulated analyser and output,
// at real speed, for the reliability figures. Not part of the test suite:
// `make soak` runs the full length, `make soak-short` a short one.
//
// Soak: measurements one after another in one process, the scene changed
// before each: lags across 0.1 to 780 ms under uniform or Gaussian noise
// from off to -20 dB, clicks buried under the noise, a reference that hears
// its click only after the window, and lags near the longest the window
// holds. A "Done" more than 3 samples from the truth (any at all with the
// noise off) is a wrong result; a quiet lag inside the window not found is
// an error; the share of "Done" per noise level is printed. One measurement
// in ten gets a capture fault at a random moment (SoakFaults.h): it need not
// be found, and like every other it must never be wrong. RSS, threads,
// open kernel handles and file descriptors are taken after a warm-up and at
// the end.
//
// Hot-plug: while the program measures one measurement after another, a
// second thread takes the simulated analyser away and brings it back at
// random moments, and now and then resets its hardware instead. Any "Done"
// must be exact; a measurement with no plug event from its start to its
// end, begun with the device open, must be found and exact. The time from
// a hardware reset until the set-up has gone out again is measured.
//
// Usage: tarvo_soak [--measurements N] [--cycles N] [--seed N]
// Exit status 0 when every criterion held, 1 otherwise.
#include "SoakFaults.h"
#include "drivers/scene/AcousticScene.h"
#include "drivers/sim/SimAnalyser.h"
#include "drivers/sim/SimWaveOut.h"
#include "engine/MeasureEngine.h"
#include "measure/ResultText.h"
#include "tests/support/EngineProbe.h"
#include "tests/support/KernelTesting.h"
#include "tests/support/WaveOutChoice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int nMeasurements = 1000;
    int nCycles = 1000;
    unsigned nSeed = 12;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const long value = std::strtol(argv[i + 1], nullptr, 10);
        if (value < 0) {
            return false;
        }
        if (name == "--measurements") {
            options.nMeasurements = static_cast<int>(value);
        } else if (name == "--cycles") {
            options.nCycles = static_cast<int>(value);
        } else if (name == "--seed") {
            options.nSeed = static_cast<unsigned>(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

struct ProcessStats {
    long nRssKb = 0;
    long nThreads = 0;
    long nFds = 0;
    size_t nHandles = 0;
};

long StatusField(const char* pszName) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t nLength = std::strlen(pszName);
    while (std::getline(status, line)) {
        if (line.compare(0, nLength, pszName) == 0) {
            return std::strtol(line.c_str() + nLength, nullptr, 10);
        }
    }
    return -1;
}

ProcessStats TakeStats() {
    ProcessStats stats;
    stats.nRssKb = StatusField("VmRSS:");
    stats.nThreads = StatusField("Threads:");
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++stats.nFds;
    }
    stats.nHandles = KernelTesting::OpenHandleCount();
    return stats;
}

// Ends the process when nothing has moved for a minute: a deadlock is a
// finding, not a hang of the run.
class ProgressWatch {
public:
    ProgressWatch()
        : m_thread([this] {
              int64_t nLast = -1;
              while (!m_bDone) {
                  for (int i = 0; i < 600 && !m_bDone; ++i) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(100));
                  }
                  const int64_t nNow = m_nProgress;
                  if (!m_bDone && nNow == nLast) {
                      std::printf("soak: no progress for a minute: deadlock\n");
                      std::fflush(stdout);
                      std::_Exit(2);
                  }
                  nLast = nNow;
              }
          }) {}
    ~ProgressWatch() {
        m_bDone = true;
        m_thread.join();
    }
    void Tick() { ++m_nProgress; }

private:
    std::atomic<bool> m_bDone{false};
    std::atomic<int64_t> m_nProgress{0};
    std::thread m_thread;
};

// A lag across 0.1..780 ms, half the time spread evenly on a log scale so
// that short lags are as well covered as long ones.
SceneParams RandomScene(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double dLagMs =
        unit(rng) < 0.5 ? 0.1 + 779.9 * unit(rng) : 0.1 * std::pow(7800.0, unit(rng));
    SceneParams p;
    p.dRefDelayMs = 1.0 * unit(rng);
    p.dMeasDelayMs = p.dRefDelayMs + dLagMs;
    return p;
}

// The noise of a soak measurement: off, uniform (its peak in dB full
// scale) or Gaussian (its RMS), over the click at -6 dB (top 16000).
struct NoiseLevel {
    const char* name;
    bool bGauss;
    double dDb; // 0: off
};

constexpr NoiseLevel kLevels[] = {
    {"off", false, 0.0},
    {"uniform -90 dB", false, -90.0},
    {"uniform -60 dB", false, -60.0},
    {"uniform -40 dB", false, -40.0},
    {"uniform -30 dB", false, -30.0},
    {"uniform -20 dB", false, -20.0},
    {"gauss -60 dB", true, -60.0},
    {"gauss -45 dB", true, -45.0},
    {"gauss -40 dB", true, -40.0},
    {"gauss -35 dB", true, -35.0},
    {"gauss -30 dB", true, -30.0},
    {"gauss -20 dB", true, -20.0},
};

void SetNoise(SceneParams& p, const NoiseLevel& level) {
    p.bNoise = !level.bGauss && level.dDb != 0.0;
    p.dNoiseDb = level.dDb;
    p.bGauss = level.bGauss;
    p.dGaussDb = level.dDb;
}

// What a soak measurement hears, and what it may answer.
enum class SceneKind {
    Ordinary,     // a lag of 0.1..780 ms at some noise level
    Buried,       // the click below the noise on both channels
    RefBeyond,    // the reference hears its click after the window, over one bit of noise
    AtWindowsEnd, // a lag near the longest the window holds
};

struct SoakScene {
    SceneKind kind = SceneKind::Ordinary;
    size_t nLevel = 0;
    SceneParams p;
    // Quiet and well inside the window: the lag must be found, exactly.
    bool bMustFind = false;
};

const char* KindName(SceneKind kind) {
    switch (kind) {
    case SceneKind::Ordinary:
        return "ordinary";
    case SceneKind::Buried:
        return "buried";
    case SceneKind::RefBeyond:
        return "reference beyond";
    case SceneKind::AtWindowsEnd:
        return "at the window's end";
    }
    return "";
}

SoakScene DrawSoakScene(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SoakScene s;
    s.p = RandomScene(rng);
    const unsigned nKind = rng() % 10;
    s.kind = nKind < 6   ? SceneKind::Ordinary
             : nKind < 7 ? SceneKind::Buried
             : nKind < 8 ? SceneKind::RefBeyond
                         : SceneKind::AtWindowsEnd;
    switch (s.kind) {
    case SceneKind::Ordinary:
        s.nLevel = rng() % std::size(kLevels);
        s.bMustFind = s.nLevel == 0;
        break;
    case SceneKind::Buried:
        // 20 and 6 dB under the noise's peak, or under the Gaussian's RMS.
        s.p.dLevelDb = unit(rng) < 0.5 ? -80.0 : -46.0;
        s.nLevel = unit(rng) < 0.5 ? (s.p.dLevelDb < -50 ? 2 : 3) : (s.p.dLevelDb < -50 ? 6 : 8);
        break;
    case SceneKind::RefBeyond:
        s.p.dRefDelayMs = 950.0;
        s.p.dMeasDelayMs = 100.0 + 700.0 * unit(rng);
        s.nLevel = 1;
        break;
    case SceneKind::AtWindowsEnd:
        // Around the longest lag the window holds, 750..900 ms depending on
        // when the window opened: some whole, some cut, some beyond.
        s.p.dMeasDelayMs = s.p.dRefDelayMs + 820.0 + 80.0 * unit(rng);
        s.nLevel = unit(rng) < 0.5 ? 0 : 7;
        break;
    }
    SetNoise(s.p, kLevels[s.nLevel]);
    return s;
}

int TrueLagSamples(const SceneParams& p) {
    return p.MeasDelaySamples() - p.RefDelaySamples();
}

int LagSamples(const ImpulseResult& r) {
    return static_cast<int>(std::lround(r.lagSeconds * kSampleRate));
}

void SleepMs(std::mt19937& rng, int nLo, int nHi) {
    std::uniform_int_distribution<int> ms(nLo, nHi);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms(rng)));
}

struct World {
    std::shared_ptr<CAcousticScene> pScene;
    std::shared_ptr<SimCaptureFaults> pFaults = std::make_shared<SimCaptureFaults>();
    std::shared_ptr<CAnalyserDriver> pAnalyser;
    std::unique_ptr<CMeasureEngine> pEngine;
};

bool SetUp(World& world) {
    world.pScene = std::make_shared<CAcousticScene>(SceneParams{});
    world.pAnalyser = MakeSimAnalyser(world.pScene, world.pFaults);
    if (!RegisterSimWaveOut(world.pScene) || !SelectWaveOutBackend(kSimWaveOutName) ||
        !InstallAnalyser(world.pAnalyser)) {
        std::printf("soak: the simulated devices could not be put in place\n");
        return false;
    }
    world.pEngine = std::make_unique<CMeasureEngine>();
    if (!world.pEngine->StartCaptureThread() || !world.pEngine->WaitForCaptureSetUp(10000)) {
        std::printf("soak: the capture thread did not set the analyser up\n");
        return false;
    }
    return true;
}

// A "Done" more than 3 samples from the truth is wrong, whatever the scene;
// with the noise off it must be exact. A scene without noise, well inside
// the window, must give its lag; any other may be refused, and the share of
// "Done" per noise level is printed to show where the line falls.
bool RunSoak(World& world, int nMeasurements, std::mt19937& rng, ProgressWatch& watch) {
    const int nWarmUp = std::min(20, nMeasurements / 3);
    int nWrong = 0;
    int nErrors = 0;
    int nFaulted = 0;      // measurements with a capture fault at a random moment
    int nFaultRefused = 0; // of those, refused as interrupted
    int nWorstQuiet = 0;
    int nWorstNoisy = 0;
    std::array<int, std::size(kLevels)> nAtLevel{};
    std::array<int, std::size(kLevels)> nDoneAtLevel{};
    std::array<int, 4> nOfKind{};
    std::array<int, 4> nDoneOfKind{};
    ProcessStats start = TakeStats();
    long nRssMax = 0;
    for (int i = 0; i < nMeasurements; ++i) {
        const SoakScene s = DrawSoakScene(rng);
        const SceneParams& p = s.p;
        world.pScene->SetParams(p);
        // The user between taps; the capture thread idles. The scene's delays apply to all it
        // renders from now on, the last click included: a reference 950 ms late would hear
        // that one inside this window, a second click its truth knows nothing of.
        if (s.kind == SceneKind::RefBeyond) {
            SleepMs(rng, 1100, 1300);
        } else {
            SleepMs(rng, 150, 400);
        }
        const bool bFaulted = i % CSoakFault::kEvery == CSoakFault::kEvery - 1;
        ImpulseResult r;
        if (bFaulted) {
            const CSoakFault fault(rng, world.pFaults, world.pAnalyser);
            r = world.pEngine->MeasureLag();
            ++nFaulted;
            nFaultRefused += r.reason == MeasureReason::CaptureGap ? 1 : 0;
        } else {
            r = world.pEngine->MeasureLag();
        }
        watch.Tick();
        const int nTruth = TrueLagSamples(p);
        const int nOff = std::abs(LagSamples(r) - nTruth);
        const bool bQuiet = !p.bNoise && !p.bGauss;
        const auto nKind = static_cast<size_t>(s.kind);
        ++nOfKind[nKind];
        nDoneOfKind[nKind] += r.found ? 1 : 0;
        if (s.kind == SceneKind::Ordinary) {
            ++nAtLevel[s.nLevel];
            nDoneAtLevel[s.nLevel] += r.found ? 1 : 0;
        }
        if (r.found && nOff > (bQuiet ? 0 : 3)) {
            ++nWrong;
            std::printf("soak: #%d WRONG Done: %d samples for %d (%s, noise %s)\n", i,
                        LagSamples(r), nTruth, KindName(s.kind), kLevels[s.nLevel].name);
        } else if (!r.found && s.bMustFind && !bFaulted) {
            ++nErrors;
            std::printf("soak: #%d not found (lag %.3f ms, noise off): %s\n", i,
                        nTruth * 1000.0 / kSampleRate, ReasonWord(r.reason));
        }
        if (r.found) {
            int& nWorst = bQuiet ? nWorstQuiet : nWorstNoisy;
            nWorst = std::max(nWorst, nOff);
        }
        if (i + 1 == nWarmUp) {
            start = TakeStats();
        }
        if (i + 1 > nWarmUp) {
            nRssMax = std::max(nRssMax, TakeStats().nRssKb);
        }
        if ((i + 1) % 100 == 0) {
            const ProcessStats now = TakeStats();
            std::printf("soak: %d measurements, RSS %ld kB, %ld threads, %zu handles\n", i + 1,
                        now.nRssKb, now.nThreads, now.nHandles);
            std::fflush(stdout);
        }
    }
    const ProcessStats end = TakeStats();
    std::printf("soak: share of \"Done\" per noise level (click at -6 dB, lags 0.1..780 ms):\n");
    for (size_t n = 0; n < std::size(kLevels); ++n) {
        std::printf("soak:   %-16s %3d of %3d\n", kLevels[n].name, nDoneAtLevel[n], nAtLevel[n]);
    }
    for (size_t k = 1; k < nOfKind.size(); ++k) {
        std::printf("soak:   %-20s %3d \"Done\" of %3d\n", KindName(static_cast<SceneKind>(k)),
                    nDoneOfKind[k], nOfKind[k]);
    }
    std::printf("soak: %d measurements: %d wrong \"Done\", %d not found where the lag was "
                "clear; worst deviation in samples: %d with the noise off, %d with noise\n",
                nMeasurements, nWrong, nErrors, nWorstQuiet, nWorstNoisy);
    std::printf("soak: %d measurements with a capture fault, %d of them refused as interrupted "
                "(a fault outside the window leaves it whole)\n",
                nFaulted, nFaultRefused);
    std::printf("soak: after %d warm-up: RSS %ld kB -> %ld kB (max %ld), threads %ld -> %ld, "
                "handles %zu -> %zu, fds %ld -> %ld\n",
                nWarmUp, start.nRssKb, end.nRssKb, nRssMax, start.nThreads, end.nThreads,
                start.nHandles, end.nHandles, start.nFds, end.nFds);
    // Flat: within what the allocator may keep back, 256 kB.
    const bool bFlat = end.nRssKb - start.nRssKb <= 256 && end.nThreads == start.nThreads &&
                       end.nHandles == start.nHandles && end.nFds == start.nFds;
    return nWrong == 0 && nErrors == 0 && bFlat;
}

// Plug events: odd while the analyser is away or its set-up is being
// restored, even while it is in place and set up.
struct PlugState {
    std::atomic<int64_t> nEvents{0};
    std::atomic<bool> bDone{false};
    int nRemovals = 0;
    int nResets = 0;
    int64_t nWorstResetMs = 0;
    int64_t nTotalResetMs = 0;
    int nResetsMissed = 0;
};

void PlugCycles(World& world, int nCycles, unsigned nSeed, PlugState& state, ProgressWatch& watch) {
    std::mt19937 rng(nSeed * 7919u + 1u);
    CKtxInputDevice& device = EngineProbe(*world.pEngine).m_inputDevice;
    for (int c = 0; c < nCycles; ++c) {
        // Now and then long enough in place for whole measurements.
        if (c % 5 == 4) {
            SleepMs(rng, 1500, 2500);
        } else {
            SleepMs(rng, 0, 1200);
        }
        ++state.nEvents;
        if (c % 10 == 9) {
            // The watchdog must notice and send the set-up again.
            const uint32_t nSerial = device.StreamSerial();
            const auto t0 = Clock::now();
            world.pAnalyser->ResetHardware();
            while (device.StreamSerial() == nSerial &&
                   Clock::now() - t0 < std::chrono::seconds(5)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const int64_t nMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
            state.nResetsMissed += device.StreamSerial() == nSerial ? 1 : 0;
            state.nWorstResetMs = std::max(state.nWorstResetMs, nMs);
            state.nTotalResetMs += nMs;
            ++state.nResets;
            // A read that was waiting for the re-initialisation sees the
            // break after it; in place again once that read is over.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } else {
            // Back in place once the device object has handled both the
            // removal and the arrival: two stream breaks.
            const uint32_t nSerial = device.StreamSerial();
            RemoveAnalyser(world.pAnalyser);
            SleepMs(rng, 0, 150);
            InstallAnalyser(world.pAnalyser);
            const auto t0 = Clock::now();
            while (device.StreamSerial() - nSerial < 2 &&
                   Clock::now() - t0 < std::chrono::seconds(5)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The capture thread polls for the device every 100 ms; a window
            // that begins before its first read of the new stream misses the
            // stretch before that read, which fails safe as not found. In
            // place once it is surely reading again.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ++state.nRemovals;
        }
        ++state.nEvents;
        watch.Tick();
    }
    state.bDone = true;
}

bool RunHotPlug(World& world, int nCycles, unsigned nSeed, std::mt19937& rng,
                ProgressWatch& watch) {
    // Warm-up: the output's and the device's threads and queues are made
    // on first use.
    for (int i = 0; i < 3; ++i) {
        world.pEngine->MeasureLag();
    }
    const ProcessStats start = TakeStats();
    PlugState state;
    std::thread plugger(PlugCycles, std::ref(world), nCycles, nSeed, std::ref(state),
                        std::ref(watch));
    int nMeasured = 0, nFound = 0, nWrong = 0, nClean = 0, nCleanMissed = 0;
    while (!state.bDone) {
        const SceneParams p = RandomScene(rng);
        world.pScene->SetParams(p);
        SleepMs(rng, 0, 200);
        const int64_t nBefore = state.nEvents;
        const bool bOpen = EngineProbe(*world.pEngine).m_inputDevice.IsOpen();
        const ImpulseResult r = world.pEngine->MeasureLag();
        const bool bClean = bOpen && nBefore % 2 == 0 && state.nEvents == nBefore;
        ++nMeasured;
        nFound += r.found ? 1 : 0;
        nClean += bClean ? 1 : 0;
        if (r.found && LagSamples(r) != TrueLagSamples(p)) {
            ++nWrong;
            std::printf("hot-plug: WRONG Done: %d samples for %d\n", LagSamples(r),
                        TrueLagSamples(p));
        } else if (bClean && !r.found) {
            ++nCleanMissed;
            std::printf("hot-plug: not found with the device in place (lag %d samples)\n",
                        TrueLagSamples(p));
        }
    }
    plugger.join();
    // Back for good: a few more, which must all be exact.
    for (int i = 0; i < 5; ++i) {
        (void)EngineProbe(*world.pEngine).m_inputDevice.WaitUntilOpen(5000);
        const SceneParams p = RandomScene(rng);
        world.pScene->SetParams(p);
        const ImpulseResult r = world.pEngine->MeasureLag();
        ++nMeasured;
        ++nClean;
        nFound += r.found ? 1 : 0;
        if (!r.found || LagSamples(r) != TrueLagSamples(p)) {
            ++nCleanMissed;
            std::printf("hot-plug: after the cycles: %s\n", r.found ? "WRONG" : "not found");
        }
    }
    const ProcessStats end = TakeStats();
    std::printf("hot-plug: %d cycles (%d removal and arrival, %d hardware resets), %d "
                "measurements: %d wrong \"Done\", %d found, %d not found\n",
                nCycles, state.nRemovals, state.nResets, nMeasured, nWrong, nFound,
                nMeasured - nFound);
    std::printf("hot-plug: %d measurements with the device in place throughout, %d of them not "
                "exact\n",
                nClean, nCleanMissed);
    std::printf("hot-plug: a reset set up again after at most %lld ms (mean %lld), %d not "
                "within 5 s\n",
                static_cast<long long>(state.nWorstResetMs),
                static_cast<long long>(state.nResets > 0 ? state.nTotalResetMs / state.nResets : 0),
                state.nResetsMissed);
    std::printf("hot-plug: RSS %ld kB -> %ld kB, threads %ld -> %ld, handles %zu -> %zu, fds %ld "
                "-> %ld\n",
                start.nRssKb, end.nRssKb, start.nThreads, end.nThreads, start.nHandles,
                end.nHandles, start.nFds, end.nFds);
    return nWrong == 0 && nCleanMissed == 0 && state.nResetsMissed == 0 &&
           state.nWorstResetMs < 1000 && end.nThreads == start.nThreads &&
           end.nHandles == start.nHandles && end.nFds == start.nFds;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: tarvo_soak [--measurements N] [--cycles N] [--seed N]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    World world;
    if (!SetUp(world)) {
        return 1;
    }
    std::mt19937 rng(options.nSeed);
    bool bPassed = true;
    {
        ProgressWatch watch;
        if (options.nMeasurements > 0) {
            bPassed = RunSoak(world, options.nMeasurements, rng, watch) && bPassed;
        }
        if (options.nCycles > 0) {
            bPassed = RunHotPlug(world, options.nCycles, options.nSeed, rng, watch) && bPassed;
        }
    }
    world.pEngine->Shutdown();
    if (!world.pEngine->CaptureThreadEnded(5000)) {
        std::printf("soak: the capture thread did not end\n");
        return world.pEngine->FinishProcess(1);
    }
    world.pEngine.reset();
    RemoveAnalyser(world.pAnalyser);
    std::printf("soak: %s\n", bPassed ? "passed" : "FAILED");
    return bPassed ? 0 : 1;
}
