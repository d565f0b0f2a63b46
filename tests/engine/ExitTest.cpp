#include "CaptureFixture.h"
#include "platform/clock/Clock.h"

namespace {

int64_t PlatformMsOf(const std::function<void()>& f) {
    const int64_t start = PlatformClock::NowNs();
    f();
    return (PlatformClock::NowNs() - start) / 1000000;
}

// Runs the clock faster for one scope, so that waits of seconds take less.
struct FastClock {
    explicit FastClock(double dSpeed) { PlatformClock::SetSpeed(dSpeed); }
    ~FastClock() { PlatformClock::SetSpeed(1.0); }
};

using ExitInstanceTest = CaptureFixture;

TEST_F(ExitInstanceTest, WaitsAtLeastOneSleepThenEndsOnTheAcknowledgement) {
    m_pDriver->SetMode(CScriptedDriver::Mode::Fail); // reads return at once
    const int64_t ms = PlatformMsOf([&] { m_pApp->ExitInstance(); });
    EXPECT_GE(ms, 100);
    EXPECT_EQ(m_pApp->m_bStopCapture, 0); // acknowledged within the limit
    // After its acknowledgement the thread only returns.
    for (int i = 0; i < 500 && !m_pApp->CaptureThreadEnded(); ++i) {
        Sleep(10);
    }
    EXPECT_TRUE(m_pApp->CaptureThreadEnded());
    EXPECT_EQ(m_pApp->FinishProcess(3), 3);
}

TEST(ExitInstanceWithoutCapture, GivesUpAfterTwoAndAHalfSeconds) {
    CTarvoApp app;
    FastClock fast(10.0);
    const int64_t ms = PlatformMsOf([&] { EXPECT_EQ(app.ExitInstance(), 0); });
    EXPECT_GE(ms, 2500);
    EXPECT_EQ(app.m_bStopCapture, 1);
    EXPECT_TRUE(app.CaptureThreadEnded()); // none was started
}

void ExitWhileAReadNeverReturns() {
    auto pDriver = std::make_shared<CScriptedDriver>();
    pDriver->SetMode(CScriptedDriver::Mode::Hang);
    ActivateStreamDevice(u"KTX1:", pDriver, DEVCLASS_STREAM_DRIVER);
    auto* pApp = new CTarvoApp; // never destroyed: the process ends under it
    pApp->StartCaptureThread();
    if (!pDriver->WaitForReads(0)) {
        std::_Exit(10);
    }
    PlatformClock::SetSpeed(10.0);
    const int nExitCode = pApp->ExitInstance();
    if (pApp->m_bStopCapture != 1) {
        std::_Exit(11); // the thread cannot have acknowledged
    }
    pApp->FinishProcess(nExitCode); // must end the process here
}

TEST(ExitInstanceDeathTest, AReadThatNeverReturnsStillEndsTheProgramCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileAReadNeverReturns(), ::testing::ExitedWithCode(0), "");
}

} // namespace
