#include "drivers/install/DriverBootstrap.h"

#include "drivers/alsa/AlsaDevices.h"
#include "drivers/headless/HeadlessHost.h"
#include "drivers/install/Backends.h"
#include "drivers/null/NullWaveOut.h"
#include "platform/devio/DevIo.h"
#include "platform/kernel/Kernel.h"
#include "platform/waveout/WaveOutBackend.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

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
        EXPECT_NE(std::dynamic_pointer_cast<CNullWaveOutBackend>(WaveOutMapperBackend()), nullptr);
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

// A name that goes through a sound server which cannot answer is one line
// before anything starts, for the input and the output alike, instead of
// an analyser that reads as unplugged and an output that fails at the tap.
TEST(DriverBootstrap, ASoundServerThatCannotAnswerIsOneLine) {
    char path[] = "/tmp/tarvo-server-test-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // No ALSA plugin for this server is installed here: it cannot open.
    const std::string text = "pcm.desk { type pulse }\npcm.null { type null }\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    struct Case {
        InputKind input;
        OutputKind output;
        const char* what;
    };
    for (const Case& c : {Case{InputKind::Alsa, OutputKind::Null, "the input alsa:desk"},
                          Case{InputKind::None, OutputKind::Alsa, "the output alsa:desk"}}) {
        DriverConfig config;
        config.alsaConfigPath = path;
        config.input = c.input;
        config.inputPcm = "desk";
        config.output = c.output;
        config.outputPcm = "desk";
        std::string error;
        CDriverBootstrap drivers;
        EXPECT_FALSE(drivers.InstallAudio(config, error));
        EXPECT_EQ(error.rfind(std::string(c.what) + " goes through PulseAudio", 0), 0u) << error;
        EXPECT_NE(error.find("hw: name"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_FALSE(AnalyserPresent());
    }
    unlink(path);
}

} // namespace

namespace {

// What print writes, and its exit code in nExit.
template <class Print> std::string Printed(Print print, int& nExit) {
    std::FILE* pFile = std::tmpfile();
    if (pFile == nullptr) {
        return "(no temporary file)";
    }
    nExit = print(pFile);
    std::rewind(pFile);
    std::string text;
    for (int c = std::fgetc(pFile); c != EOF; c = std::fgetc(pFile)) {
        text += static_cast<char>(c);
    }
    std::fclose(pFile);
    return text;
}

// The input and the output both list ALSA's devices; the listing shows
// them once, and its exit code is the first listing's that failed.
TEST(DriverBootstrap, EachListingIsPrintedOnce) {
    int nListed = -1;
    int nAlsa = -1;
    const DriverConfig config;
    const std::string listed = Printed(
        [&config](std::FILE* p) {
            return ListBackendDevices(p, {config, nullptr, nullptr});
        },
        nListed);
    const std::string alsa =
        Printed([](std::FILE* p) { return PrintAlsaDevices(p, nullptr); }, nAlsa);
    const size_t nAt = listed.find(alsa);
    ASSERT_NE(nAt, std::string::npos) << listed;
    EXPECT_EQ(listed.find(alsa, nAt + 1), std::string::npos) << listed;
    if (nAlsa != 0) {
        EXPECT_EQ(nListed, nAlsa);
    }
}

} // namespace
