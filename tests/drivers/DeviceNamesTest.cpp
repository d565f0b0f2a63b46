/*
 * Tests how DescribeDevices names the chosen input and output, and how CardOfPcmName finds the
 * card in an ALSA PCM name. A default DriverConfig yields the simulator on both sides, and an ALSA
 * name with no matching card stands as itself.
 */
#include "drivers/install/DeviceChoice.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceNames, TheSimulatorAndTheAbsentAreNamedAsSuch) {
    DriverConfig config;
    DeviceNames names = DescribeDevices(config);
    EXPECT_EQ(names.input, "simulated analyser");
    EXPECT_EQ(names.output, "simulated output");
    EXPECT_TRUE(names.inputSimulated);

    config.input = InputKind::None;
    config.output = OutputKind::Null;
    names = DescribeDevices(config);
    EXPECT_EQ(names.input, "none");
    EXPECT_EQ(names.output, "null output");
    EXPECT_FALSE(names.inputSimulated);
}

TEST(DeviceNames, AnAlsaNameWithoutACardIsItsPcmName) {
    DriverConfig config;
    config.input = InputKind::Alsa;
    config.inputPcm = "testcard";
    config.output = OutputKind::Alsa;
    // No card has this id: the name stands alone.
    config.outputPcm = "hw:CARD=NoSuchCard7,DEV=0";
    const DeviceNames names = DescribeDevices(config);
    EXPECT_EQ(names.input, "testcard");
    EXPECT_EQ(names.output, "hw:CARD=NoSuchCard7,DEV=0");
    EXPECT_FALSE(names.inputSimulated);
    // The name is put in single quotes, and a quote inside it is written as \x27.
    EXPECT_EQ(DescribeAlsaPcm("a'b"), "'a\\x27b'");
}

TEST(DeviceNames, TheCardAPcmNameReaches) {
    // The card comes from CARD= in either order, or from a keyless first field after the colon. A
    // name with no colon, or with only DEV= or another key, reaches no card.
    const std::pair<const char*, const char*> cases[] = {
        {"hw:CARD=USB,DEV=0", "USB"},
        {"plughw:DEV=1,CARD=Pro", "Pro"},
        {"sysdefault:CARD=PCH", "PCH"},
        {"hw:1,0", "1"},
        {"hw:USB", "USB"},
        {"front:CARD=X,DEV=0", "X"},
        {"default", ""},
        {"pipewire", ""},
        {"hw:DEV=0", ""},
        {"hw:NOCARD=1", ""},
    };
    for (const auto& [pcm, card] : cases) {
        EXPECT_EQ(CardOfPcmName(pcm), card) << pcm;
    }
}

} // namespace
