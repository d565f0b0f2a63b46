#include "tests/support/SceneSearch.h"

#include <algorithm>
#include <vector>

SceneParams IdentifiableScene() {
    SceneParams params;
    params.bNoise = true;
    params.dNoiseDb = -50.0;
    return params;
}

int64_t LocateInScene(const CAcousticScene& scene, std::span<const int16_t> channel1,
                      std::span<const int16_t> channel2, int64_t nNear) {
    // Two seconds back: room for a test thread descheduled on a busy
    // machine between the read and its look at the clock. The whole stretch
    // is rendered once and searched in memory.
    const int64_t nFrom = std::max<int64_t>(0, nNear - 2 * CAcousticScene::kSampleRate);
    const int64_t nTo = nNear + CAcousticScene::kSampleRate;
    const auto nLength = static_cast<size_t>(nTo - nFrom) + channel1.size();
    std::vector<int16_t> all1(nLength), all2(nLength);
    scene.Render(nFrom, all1.data(), all2.data(), nLength);
    for (auto it = all1.begin();;) {
        it = std::search(it, all1.end(), channel1.begin(), channel1.end());
        if (it == all1.end()) {
            return -1;
        }
        const auto nAt = static_cast<size_t>(it - all1.begin());
        if (std::equal(channel2.begin(), channel2.end(),
                       all2.begin() + static_cast<ptrdiff_t>(nAt))) {
            return nFrom + static_cast<int64_t>(nAt);
        }
        ++it;
    }
}
