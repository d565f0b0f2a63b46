#include "drivers/config/DriverConfig.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(DriverConfig, DefaultSceneGivesTenMillisecondsToTheSample) {
    SceneParams p;
    EXPECT_EQ(p.MeasDelaySamples() - p.RefDelaySamples(), 441);
}

TEST(DriverConfig, ChoicesAcceptTheirWordsAndRejectTheRest) {
    InputKind in = InputKind::None;
    OutputKind out = OutputKind::Null;
    std::string error;
    EXPECT_TRUE(ParseInputChoice("", in, error));
    EXPECT_EQ(in, InputKind::Sim);
    EXPECT_TRUE(ParseInputChoice("none", in, error));
    EXPECT_EQ(in, InputKind::None);
    EXPECT_TRUE(ParseOutputChoice(" sim ", out, error));
    EXPECT_EQ(out, OutputKind::Sim);
    EXPECT_TRUE(ParseOutputChoice("null", out, error));
    EXPECT_EQ(out, OutputKind::Null);

    EXPECT_FALSE(ParseInputChoice("Sim", in, error));
    EXPECT_NE(error.find("TARVO_INPUT"), std::string::npos);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_FALSE(ParseOutputChoice("speaker", out, error));
    EXPECT_NE(error.find("TARVO_OUTPUT"), std::string::npos);
}

TEST(DriverConfig, SceneItemsParseWithOrWithoutUnits) {
    SceneParams p;
    std::string error;
    ASSERT_TRUE(ParseSceneParams("ref=2ms, meas=102.5, level=-12dB,noise=off", p, error)) << error;
    EXPECT_DOUBLE_EQ(p.dRefDelayMs, 2.0);
    EXPECT_DOUBLE_EQ(p.dMeasDelayMs, 102.5);
    EXPECT_DOUBLE_EQ(p.dLevelDb, -12.0);
    EXPECT_FALSE(p.bNoise);
    ASSERT_TRUE(ParseSceneParams("noise=-60dB", p, error));
    EXPECT_TRUE(p.bNoise);
    EXPECT_DOUBLE_EQ(p.dNoiseDb, -60.0);
    EXPECT_DOUBLE_EQ(p.dRefDelayMs, 2.0); // items not named keep their value
}

TEST(DriverConfig, MalformedSceneIsRefusedWhole) {
    const char* bad[] = {"ref",         "ref=",      "ref=abc",    "ref=5s",  "ref=-1",
                         "meas=1001ms", "level=3dB", "noise=loud", "speed=2", "ref=1ms;meas=2ms",
                         "ref=nan",     "level=-inf"};
    for (const char* value : bad) {
        SceneParams p;
        std::string error;
        EXPECT_FALSE(ParseSceneParams(value, p, error)) << value;
        EXPECT_NE(error.find("TARVO_SIM"), std::string::npos) << value;
        EXPECT_DOUBLE_EQ(p.dRefDelayMs, SceneParams{}.dRefDelayMs) << value;
    }
}

} // namespace
