/*
 * Shared test helpers: TestCardConfig parses the test card's generated configuration and fails the
 * test on a parse error, and Samples reads byte pairs as 16-bit values.
 */
#include "AlsaSupport.h"

#include "TestCard.h"

#include <gtest/gtest.h>

AlsaConfigPtr TestCardConfig(const std::vector<std::string>& names, const std::string& extra) {
    std::string error;
    AlsaConfigPtr pConfig = ParseAlsaConfig(CTestCard::Config(names, extra), error);
    EXPECT_TRUE(pConfig) << error;
    return pConfig;
}

std::vector<int16_t> Samples(std::span<const uint8_t> bytes) {
    // An odd trailing byte is dropped.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Low byte first: bytes 0x34 then 0x12 give 0x1234.
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}
