// CPU of the program idle on the test sound card: the engine's capture
// thread reading blocks through the ALSA analyser (as between
// measurements), the watcher waiting for hot-plug events, the card pacing
// itself. Prints the share of one core the whole process used over a few
// seconds of wall time.
#include "TestCard.h"
#include "drivers/alsa/AlsaAnalyser.h"
#include "engine/MeasureEngine.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

int main() {
    QuietAlsaErrors();
    CTestCard::Create("card", TestCardSpec{});
    std::string error;
    const AlsaConfigPtr pConfig = ParseAlsaConfig(CTestCard::Config({"card"}), error);
    CAlsaAnalyser analyser("card", pConfig, std::make_unique<CFakeHotplug>());
    if (!pConfig || !analyser.Start(error)) {
        std::fprintf(stderr, "alsa idle: %s\n", error.c_str());
        return 1;
    }
    {
        CMeasureEngine engine;
        if (!engine.StartCaptureThread() || !engine.WaitForCaptureSetUp(10000)) {
            std::fprintf(stderr, "alsa idle: the capture thread did not set up\n");
            return 1;
        }
        constexpr int kSeconds = 5;
        const double dCpuBefore = CpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        const double dCpu = CpuSeconds() - dCpuBefore;
        const double dWall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        std::printf("alsa idle: %.3f %% of one core over %.1f s (goal: at most 1 %%)\n",
                    100.0 * dCpu / dWall, dWall);
        engine.Shutdown();
    }
    analyser.Stop();
    return 0;
}
