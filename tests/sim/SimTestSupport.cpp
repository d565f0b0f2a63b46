#include "SimTestSupport.h"

#include <algorithm>
#include <vector>

SceneParams IdentifiableScene() {
    SceneParams params;
    params.bNoise = true;
    params.dNoiseDb = -50.0;
    return params;
}

int64_t FindBlock(const CAcousticScene& scene, std::span<const int16_t> channel1,
                  std::span<const int16_t> channel2, int64_t nNearSample) {
    const auto nSamples = static_cast<int64_t>(channel1.size());
    std::vector<int16_t> expected1(channel1.size()), expected2(channel2.size());
    // Two seconds back: room for a test thread descheduled on a busy
    // machine between the read and its look at the clock.
    const int64_t nFirst = std::max<int64_t>(0, nNearSample - 2 * CAcousticScene::kSampleRate);
    for (int64_t k = nFirst / nSamples; k <= nNearSample / nSamples + 2; ++k) {
        scene.Render(k * nSamples, expected1.data(), expected2.data(), channel1.size());
        if (std::ranges::equal(expected1, channel1) && std::ranges::equal(expected2, channel2)) {
            return k;
        }
    }
    return -1;
}
