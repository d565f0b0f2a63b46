#include "AlsaSupport.h"

#include "TestCard.h"

#include <algorithm>
#include <gtest/gtest.h>

AlsaConfigPtr TestCardConfig(const std::vector<std::string>& names, const std::string& extra) {
    std::string error;
    AlsaConfigPtr pConfig = ParseAlsaConfig(CTestCard::Config(names, extra), error);
    EXPECT_TRUE(pConfig) << error;
    return pConfig;
}

SceneParams NoisyRoom() {
    SceneParams params;
    params.bNoise = true;
    params.dNoiseDb = -20.0;
    return params;
}

int64_t Locate(const CAcousticScene& room, std::span<const int16_t> channel1,
               std::span<const int16_t> channel2, int64_t nNear) {
    // The whole stretch searched is rendered once and searched in memory.
    const int64_t nFrom = std::max<int64_t>(0, nNear - 2 * CAcousticScene::kSampleRate);
    const int64_t nTo = nNear + CAcousticScene::kSampleRate;
    const auto nLength = static_cast<size_t>(nTo - nFrom) + channel1.size();
    std::vector<int16_t> all1(nLength), all2(nLength);
    room.Render(nFrom, all1.data(), all2.data(), nLength);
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

std::vector<int16_t> Samples(std::span<const uint8_t> bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}
