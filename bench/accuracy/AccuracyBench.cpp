// Measured minus true lag, in samples, over a small grid of scene lags and
// noise floors, each cell one real measurement through the simulated
// analyser and output (about a second each). Shows where the half-peak
// method stops finding the click: noise that rises above half the click's
// peak is taken for the arrival.
#include "drivers/null/NullWaveOut.h"
#include "drivers/sim/SimAnalyser.h"
#include "drivers/sim/SimWaveOut.h"
#include "engine/TarvoApp.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr double kLagsMs[] = {0.5, 10.0, 100.0, 500.0};
constexpr double kRefMs = 2.0;
constexpr double kLevelDb = -6.0; // the click peaks near 16000
// NaN: no noise at all.
constexpr double kNoiseDb[] = {NAN, -60.0, -40.0, -20.0, -14.0, -10.0, -6.0};

bool UseScene(CTarvoApp& app, const SceneParams& params) {
    auto pScene = std::make_shared<CAcousticScene>(params);
    RemoveSimAnalyser();
    if (!InstallSimAnalyser(pScene) || !RegisterSimWaveOut(pScene) ||
        !SelectWaveOutBackend(kSimWaveOutName)) {
        return false;
    }
    for (int i = 0; i < 50 && !app.m_inputDevice.IsOpen(); ++i) {
        Sleep(50);
    }
    Sleep(300); // a removal and arrival re-initialise the device
    return app.m_inputDevice.IsOpen();
}

void PrintCell(const ImpulseResult& r, const SceneParams& p) {
    if (!r.found) {
        std::printf(" %10s", "not found");
        return;
    }
    const long measured = std::lround(r.lagSeconds * kSampleRate);
    std::printf(" %+10ld", measured - (p.MeasDelaySamples() - p.RefDelaySamples()));
}

} // namespace

int main() {
    CTarvoApp app;
    app.StartCaptureThread();
    std::printf("measured - true lag, in samples (1 sample = 22.7 us); click level %.0f dBFS\n",
                kLevelDb);
    std::printf("%-12s", "noise dBFS");
    for (double lag : kLagsMs) {
        std::printf(" %8.1fms", lag);
    }
    std::printf("\n");
    for (double noise : kNoiseDb) {
        std::isnan(noise) ? std::printf("%-12s", "off") : std::printf("%-12.0f", noise);
        for (double lag : kLagsMs) {
            SceneParams p;
            p.dRefDelayMs = kRefMs;
            p.dMeasDelayMs = kRefMs + lag;
            p.dLevelDb = kLevelDb;
            p.bNoise = !std::isnan(noise);
            p.dNoiseDb = std::isnan(noise) ? 0.0 : noise;
            if (!UseScene(app, p)) {
                std::printf(" %10s", "no device");
                continue;
            }
            PrintCell(app.MeasureLag(), p);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return app.FinishProcess(app.ExitInstance());
}
