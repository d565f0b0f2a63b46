// Whole measurements through ALSA: the drivers chosen as a user chooses
// them (TARVO_INPUT=alsa:..., TARVO_OUTPUT=alsa:..., a private ALSA
// configuration), the test sound card hearing its own playback, and the
// lag measured exact to the sample.
#include "AlsaSupport.h"
#include "TestCard.h"
#include "drivers/config/DriverConfig.h"
#include "drivers/install/Backends.h"
#include "drivers/install/DriverBootstrap.h"
#include "engine/MeasureEngine.h"
#include "measure/ResultText.h"
#include "platform/clock/Clock.h"
#include "tests/support/Eventually.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class MeasureThroughAlsa : public ::testing::Test {
protected:
    void SetUp() override {
        char path[] = "/tmp/tarvo-alsa-conf-XXXXXX";
        const int nFd = mkstemp(path);
        ASSERT_GE(nFd, 0);
        close(nFd);
        m_configPath = path;
        std::ofstream(m_configPath) << CTestCard::Config({"card"});
    }
    void TearDown() override {
        if (m_pEngine) {
            m_pEngine->Shutdown();
            m_pEngine.reset();
        }
        m_drivers.RemoveAudio();
        for (const char* name : {"TARVO_INPUT", "TARVO_OUTPUT", "TARVO_ALSA_CONFIG"}) {
            unsetenv(name);
        }
        std::remove(m_configPath.c_str());
    }

    void Install(const char* pszInput, const char* pszOutput, std::string& error, bool& bOk) {
        setenv("TARVO_INPUT", pszInput, 1);
        setenv("TARVO_OUTPUT", pszOutput, 1);
        setenv("TARVO_ALSA_CONFIG", m_configPath.c_str(), 1);
        DriverConfig config;
        bOk = ReadDriverConfig(NamedBackends(), config, error) &&
              m_drivers.InstallAudio(config, error);
    }

    CDriverBootstrap m_drivers;
    std::string m_configPath;
    std::unique_ptr<CMeasureEngine> m_pEngine;
};

TEST_F(MeasureThroughAlsa, TheCardsOwnDelaysGiveTheLagToTheSample) {
    TestCardSpec spec; // the room: 1 ms to the reference, 11 ms to the measured input
    CTestCard::Create("card", spec);
    std::string error;
    bool bOk = false;
    Install("alsa:card", "alsa:card", error, bOk);
    ASSERT_TRUE(bOk) << error;
    m_pEngine = std::make_unique<CMeasureEngine>();
    ASSERT_TRUE(m_pEngine->StartCaptureThread());
    ASSERT_TRUE(m_pEngine->WaitForCaptureSetUp(10000));
    for (int i = 0; i < 2; ++i) {
        const ImpulseResult r = m_pEngine->MeasureLag();
        EXPECT_TRUE(r.found) << i;
        const int nLag = spec.room.MeasDelaySamples() - spec.room.RefDelaySamples();
        EXPECT_EQ(r.lagSeconds, nLag * kInvSampleRate) << i;
    }
}

// A sound server's stream sends silence before it really runs; a script's
// first measurement, right after the start, lost its click in it ("heard
// no click", or a reference "too noisy" with its click cut). The window now
// opens only on frames the device really captured.
TEST_F(MeasureThroughAlsa, TheFirstMeasurementAfterTheStartIsNotLostInAStartsSilence) {
    TestCardSpec spec;
    spec.nStartSilenceFrames = 2 * kBlockSamples; // two blocks, as seen through a sound server
    CTestCard::Create("card", spec);
    std::string error;
    bool bOk = false;
    Install("alsa:card", "alsa:card", error, bOk);
    ASSERT_TRUE(bOk) << error;
    m_pEngine = std::make_unique<CMeasureEngine>();
    ASSERT_TRUE(m_pEngine->StartCaptureThread());
    ASSERT_TRUE(m_pEngine->WaitForCaptureSetUp(10000));
    const ImpulseResult r = m_pEngine->MeasureLag();
    EXPECT_TRUE(r.found) << ReasonWord(r.reason);
    EXPECT_EQ(r.lagSamples, spec.room.MeasDelaySamples() - spec.room.RefDelaySamples());
}

// One fault of the capture while the window is open: the capture recovers
// (prepares, starts again) and reads on, but the frames lost in between
// cannot be counted. Joined across the hole, the window gave a lag short by
// the missing time (a 500 ms lag read as 400, "Done"); it is refused as
// interrupted, and a later window measures again.
TEST_F(MeasureThroughAlsa, AFaultOfTheCaptureDuringTheWindowIsAGapNeverALag) {
    TestCardSpec spec;
    spec.room.dMeasDelayMs = 501.0; // a lag of 500 ms
    const auto pCard = CTestCard::Create("card", spec);
    std::string error;
    bool bOk = false;
    Install("alsa:card", "alsa:card", error, bOk);
    ASSERT_TRUE(bOk) << error;
    m_pEngine = std::make_unique<CMeasureEngine>();
    ASSERT_TRUE(m_pEngine->StartCaptureThread());
    ASSERT_TRUE(m_pEngine->WaitForCaptureSetUp(10000));
    const int nLag = spec.room.MeasDelaySamples() - spec.room.RefDelaySamples();
    struct Fault {
        const char* what;
        void (*inject)(CTestCard&);
    };
    const Fault faults[] = {
        {"an overrun", [](CTestCard& c) { c.InjectOverrun(); }},
        {"an I/O error", [](CTestCard& c) { c.InjectIoErrors(1); }},
        {"a suspend", [](CTestCard& c) { c.InjectSuspend(); }},
    };
    for (const Fault& fault : faults) {
        // Early in the window, between the two arrivals, and near its end.
        for (const int nAtMs : {50, 300, 700}) {
            SCOPED_TRACE(testing::Message() << fault.what << " at " << nAtMs << " ms");
            auto measuring =
                std::async(std::launch::async, [&] { return m_pEngine->MeasureLag(); });
            ASSERT_TRUE(Eventually([&] { return m_pEngine->IsMeasuring(); }));
            PlatformClock::SleepForNs(PlatformClock::MsToNs(nAtMs));
            fault.inject(*pCard);
            const ImpulseResult r = measuring.get();
            EXPECT_FALSE(r.found) << r.lagSamples;
            EXPECT_EQ(r.reason, MeasureReason::CaptureGap) << ReasonWord(r.reason);
            // The capture comes back: the next windows measure again (one
            // may still be refused while a suspended interface is set up
            // again), and none of them is wrong.
            bool bFound = false;
            for (int i = 0; i < 3 && !bFound; ++i) {
                const ImpulseResult next = m_pEngine->MeasureLag();
                bFound = next.found;
                EXPECT_TRUE(!next.found || next.lagSamples == nLag) << next.lagSamples;
            }
            EXPECT_TRUE(bFound);
        }
    }
}

// A capture that stops for a moment and comes back late, with its frames
// held or lost: a lag is then either exact or refused, never wrong.
TEST_F(MeasureThroughAlsa, AStallDuringTheWindowNeverGivesAWrongLag) {
    TestCardSpec spec;
    spec.room.dMeasDelayMs = 201.0;
    const auto pCard = CTestCard::Create("card", spec);
    std::string error;
    bool bOk = false;
    Install("alsa:card", "alsa:card", error, bOk);
    ASSERT_TRUE(bOk) << error;
    m_pEngine = std::make_unique<CMeasureEngine>();
    ASSERT_TRUE(m_pEngine->StartCaptureThread());
    ASSERT_TRUE(m_pEngine->WaitForCaptureSetUp(10000));
    const int nLag = spec.room.MeasDelaySamples() - spec.room.RefDelaySamples();
    for (const int nStallMs : {150, 450}) {
        SCOPED_TRACE(nStallMs);
        auto measuring = std::async(std::launch::async, [&] { return m_pEngine->MeasureLag(); });
        ASSERT_TRUE(Eventually([&] { return m_pEngine->IsMeasuring(); }));
        PlatformClock::SleepForNs(PlatformClock::MsToNs(100));
        pCard->SetStalled(true);
        PlatformClock::SleepForNs(PlatformClock::MsToNs(nStallMs));
        pCard->SetStalled(false);
        const ImpulseResult r = measuring.get();
        if (r.found) {
            EXPECT_EQ(r.lagSamples, nLag);
        } else {
            EXPECT_EQ(r.reason, MeasureReason::CaptureGap) << ReasonWord(r.reason);
        }
    }
}

TEST_F(MeasureThroughAlsa, ConfigurationMistakesAreOneLineAndNothingIsLeftInPlace) {
    CTestCard::Create("card", TestCardSpec{});
    TestCardSpec studio;
    studio.rates = {48000};
    CTestCard::Create("studio", studio);
    std::ofstream(m_configPath) << CTestCard::Config({"card", "studio"});
    struct Case {
        const char* input;
        const char* output;
        const char* says;
    };
    const Case cases[] = {
        {"alsa:nosuchpcm", "null", "TARVO_INPUT: ALSA knows no PCM named 'nosuchpcm'"},
        {"sim", "alsa:nosuchpcm", "TARVO_OUTPUT: ALSA knows no PCM named 'nosuchpcm'"},
        // A name that looks like a place in the message's text is shown as given.
        {"alsa:no{1}pcm", "null",
         "TARVO_INPUT: ALSA knows no PCM named 'no{1}pcm' (see tarvo --list-devices)"},
        {"alsa:", "null", "TARVO_INPUT='alsa:': alsa: needs a PCM name"},
        {"alsa:card x", "null", "TARVO_INPUT='alsa:card x'"},
        {"alsa:studio", "null",
         "TARVO_INPUT: ALSA capture device 'studio' cannot capture at 44100 Hz (it offers "
         "48000 Hz only)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string error;
        bool bOk = true;
        Install(c.input, c.output, error, bOk);
        EXPECT_FALSE(bOk);
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // Absent is no mistake: the program starts and waits for it.
    std::string error;
    bool bOk = false;
    std::ofstream(m_configPath) << CTestCard::Config({"card", "absent"});
    Install("alsa:absent", "null", error, bOk);
    EXPECT_TRUE(bOk) << error;
}

} // namespace
