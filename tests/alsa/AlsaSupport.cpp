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
    constexpr size_t kProbe = 32;
    std::vector<int16_t> probe1(kProbe), probe2(kProbe);
    std::vector<int16_t> all1(channel1.size()), all2(channel2.size());
    const int64_t nFrom = std::max<int64_t>(0, nNear - 2 * CAcousticScene::kSampleRate);
    for (int64_t n = nFrom; n <= nNear + CAcousticScene::kSampleRate; ++n) {
        room.Render(n, probe1.data(), probe2.data(), kProbe);
        if (!std::equal(probe1.begin(), probe1.end(), channel1.begin())) {
            continue;
        }
        room.Render(n, all1.data(), all2.data(), all1.size());
        if (std::ranges::equal(all1, channel1) && std::ranges::equal(all2, channel2)) {
            return n;
        }
    }
    return -1;
}

std::vector<int16_t> Samples(std::span<const uint8_t> bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}
