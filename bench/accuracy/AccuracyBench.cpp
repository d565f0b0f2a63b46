// Measured minus true lag, in samples, over a small grid of scene lags and
// noise floors, uniform (its peak) and Gaussian (its RMS), each cell one
// real measurement through the simulated analyser and output (about a
// second each), and per row the share of "Done". Shows where the analysis
// stops trusting the click: a refused cell names its reason.
#include "drivers/null/NullWaveOut.h"
#include "drivers/sim/SimAnalyser.h"
#include "drivers/sim/SimWaveOut.h"
#include "engine/MeasureEngine.h"
#include "measure/ResultText.h"
#include "tests/support/EngineProbe.h"
#include "tests/support/WaveOutChoice.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr double kLagsMs[] = {0.5, 10.0, 100.0, 500.0};
constexpr double kRefMs = 2.0;
constexpr double kLevelDb = -6.0; // the click peaks near 16000
struct Noise {
    bool bGauss;
    double dDb; // NaN: no noise at all
};
constexpr Noise kNoise[] = {{false, NAN},   {false, -60.0}, {false, -40.0}, {false, -30.0},
                            {false, -20.0}, {false, -14.0}, {false, -10.0}, {false, -6.0},
                            {true, -60.0},  {true, -50.0},  {true, -45.0},  {true, -40.0},
                            {true, -35.0},  {true, -30.0},  {true, -20.0}};

bool UseScene(CMeasureEngine& engine, const SceneParams& params) {
    // The analyser on the previous scene makes way for one on this scene.
    static std::shared_ptr<CAnalyserDriver> pAnalyser;
    auto pScene = std::make_shared<CAcousticScene>(params);
    RemoveAnalyser(pAnalyser);
    pAnalyser = MakeSimAnalyser(pScene);
    if (!InstallAnalyser(pAnalyser) || !RegisterSimWaveOut(pScene) ||
        !SelectWaveOutBackend(kSimWaveOutName)) {
        return false;
    }
    (void)EngineProbe(engine).m_inputDevice.WaitUntilOpen(2500);
    Sleep(300); // a removal and arrival re-initialise the device
    return EngineProbe(engine).m_inputDevice.IsOpen();
}

void PrintCell(const ImpulseResult& r, const SceneParams& p) {
    if (!r.found) {
        std::printf(" %10s", ReasonWord(r.reason));
        return;
    }
    const long measured = std::lround(r.lagSeconds * kSampleRate);
    std::printf(" %+10ld", measured - (p.MeasDelaySamples() - p.RefDelaySamples()));
}

} // namespace

int main() {
    CMeasureEngine engine;
    engine.StartCaptureThread();
    std::printf("measured - true lag, in samples (1 sample = 22.7 us); click level %.0f dBFS\n",
                kLevelDb);
    std::printf("%-14s", "noise dBFS");
    for (double lag : kLagsMs) {
        std::printf(" %8.1fms", lag);
    }
    std::printf("  %s\n", "Done");
    for (const Noise& noise : kNoise) {
        char label[32];
        (void)std::snprintf(label, sizeof label, "%s %.0f", noise.bGauss ? "gauss" : "uniform",
                            noise.dDb);
        std::printf("%-14s", std::isnan(noise.dDb) ? "off" : label);
        int nDone = 0;
        for (double lag : kLagsMs) {
            SceneParams p;
            p.dRefDelayMs = kRefMs;
            p.dMeasDelayMs = kRefMs + lag;
            p.dLevelDb = kLevelDb;
            p.bNoise = !noise.bGauss && !std::isnan(noise.dDb);
            p.dNoiseDb = p.bNoise ? noise.dDb : 0.0;
            p.bGauss = noise.bGauss;
            p.dGaussDb = noise.dDb;
            if (!UseScene(engine, p)) {
                std::printf(" %10s", "no device");
                continue;
            }
            const ImpulseResult r = engine.MeasureLag();
            nDone += r.found ? 1 : 0;
            PrintCell(r, p);
            std::fflush(stdout);
        }
        std::printf("  %d/%zu\n", nDone, std::size(kLagsMs));
    }
    engine.Shutdown();
    return engine.FinishProcess(0);
}
