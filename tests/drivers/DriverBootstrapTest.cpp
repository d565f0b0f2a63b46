#include "drivers/install/DriverBootstrap.h"

#include "drivers/headless/HeadlessHost.h"
#include "platform/devio/DevIo.h"
#include "platform/kernel/Kernel.h"
#include "platform/waveout/WaveOutBackend.h"

#include <gtest/gtest.h>

namespace {

bool AnalyserPresent() {
    const HANDLE h = CreateFileW(u"KTX1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(h);
    return true;
}

// Without a display the host is the in-memory one, whether asked for by
// name or left to the environment; the host is the bootstrap's to release.
TEST(DriverBootstrap, TheHostFollowsTheDisplay) {
    struct Case {
        DisplayKind display;
        const char* pszDisplay;
    };
    for (const Case& c : {Case{DisplayKind::Headless, ":0"}, Case{DisplayKind::Auto, nullptr},
                          Case{DisplayKind::Auto, ""}}) {
        CDriverBootstrap drivers;
        DriverConfig config;
        config.display = c.display;
        std::string error;
        ASSERT_TRUE(drivers.ConnectHost(config, c.pszDisplay, nullptr, error)) << error;
        EXPECT_EQ(drivers.Display(), DisplayKind::Headless);
        ASSERT_NE(drivers.HeadlessHost(), nullptr);
        EXPECT_EQ(drivers.Host(), drivers.HeadlessHost());
        drivers.ReleaseHost();
        EXPECT_EQ(drivers.Host(), nullptr);
        EXPECT_EQ(drivers.HeadlessHost(), nullptr);
    }
}

// What the bootstrap installed is what it takes out, and only that; the
// output it chose stands behind the wave mapper.
TEST(DriverBootstrap, HoldsWhatItInstalled) {
    DriverConfig config;
    config.output = OutputKind::Null;
    std::string error;
    {
        CDriverBootstrap drivers;
        ASSERT_TRUE(drivers.InstallAudio(config, error)) << error;
        EXPECT_TRUE(AnalyserPresent());
        EXPECT_EQ(SelectedWaveOutBackend(), "null");
        CDriverBootstrap other;
        EXPECT_FALSE(other.InstallAudio(config, error)) << "KTX1: is taken";
        EXPECT_FALSE(error.empty());
        other.RemoveAudio();
        EXPECT_TRUE(AnalyserPresent()) << "the other one took out what it did not put in";
        drivers.RemoveAudio();
        EXPECT_FALSE(AnalyserPresent());
        ASSERT_TRUE(drivers.InstallAudio(config, error)) << error;
        EXPECT_TRUE(AnalyserPresent());
    }
    EXPECT_FALSE(AnalyserPresent()) << "its end takes the analyser out";

    config.input = InputKind::None;
    CDriverBootstrap drivers;
    ASSERT_TRUE(drivers.InstallAudio(config, error)) << error;
    EXPECT_FALSE(AnalyserPresent());
}

} // namespace
