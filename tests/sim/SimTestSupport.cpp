#include "SimTestSupport.h"

int64_t FindBlock(const CAcousticScene& scene, std::span<const int16_t> channel1,
                  std::span<const int16_t> channel2, int64_t nNearSample) {
    // The simulated analyser delivers whole blocks of the timeline only.
    const auto nSamples = static_cast<int64_t>(channel1.size());
    const int64_t nAt = LocateInScene(scene, channel1, channel2, nNearSample);
    return nAt < 0 || nAt % nSamples != 0 ? -1 : nAt / nSamples;
}
