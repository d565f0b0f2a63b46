#include "CaptureFixture.h"
#include "platform/clock/Clock.h"

#include <thread>

namespace {

int64_t PlatformMsOf(const std::function<void()>& f) {
    const int64_t start = PlatformClock::NowNs();
    f();
    return (PlatformClock::NowNs() - start) / 1000000;
}

using ExitInstanceTest = CaptureFixture;

TEST_F(ExitInstanceTest, WaitsAtLeastOneSleepThenEndsOnTheAcknowledgement) {
    m_pDriver->SetMode(CScriptedDriver::Mode::Fail); // reads return at once
    const int64_t ms = PlatformMsOf([&] { m_pApp->ExitInstance(); });
    EXPECT_GE(ms, 100);
    EXPECT_EQ(Engine().m_bStopCapture, 0);  // acknowledged within the limit
    EXPECT_EQ(m_pApp->FinishProcess(3), 3); // and so takes the normal path
    EXPECT_TRUE(m_pApp->CaptureThreadEnded());
}

TEST(ExitInstanceWithoutCapture, GivesUpAfterTwentyFivePollsOfOneTenthOfASecond) {
    // At real speed, so that the slack covers scheduling delays of a loaded
    // machine yet stays well under the five polls more that it must catch.
    constexpr int64_t kSlackMs = 400;
    CTarvoApp app;
    const int64_t ms = PlatformMsOf([&] { EXPECT_EQ(app.ExitInstance(), 0); });
    EXPECT_GE(ms, 2500);
    EXPECT_LE(ms, 2500 + kSlackMs);
    EXPECT_EQ(EngineProbe(app).m_bStopCapture, 1);
    EXPECT_TRUE(app.CaptureThreadEnded()); // none was started
}

TEST(CaptureSetUp, AStopRequestEndsTheWaitForAnAnalyserThatNeverArrives) {
    CTarvoApp app; // no "KTX1:" is registered
    ASSERT_TRUE(app.StartCaptureThread());
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(EngineProbe(app).m_bStopCapture, 0); // acknowledged
    EXPECT_FALSE(app.WaitForCaptureSetUp(0));
    EXPECT_TRUE(app.CaptureThreadEnded(INFINITE));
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
    if (EngineProbe(*pApp).m_bStopCapture != 1) {
        std::_Exit(11); // the thread cannot have acknowledged
    }
    pApp->FinishProcess(nExitCode); // must end the process here
}

// The thread has acknowledged, but not yet returned, when the process
// finishes: it must be waited for and the normal shutdown taken, not the
// immediate end kept for a thread stuck in a read.
void FinishWhileAnAcknowledgedThreadIsStillReturning() {
    auto pDriver = std::make_shared<CScriptedDriver>();
    pDriver->SetMode(CScriptedDriver::Mode::Hang);
    ActivateStreamDevice(u"KTX1:", pDriver, DEVCLASS_STREAM_DRIVER);
    auto* pApp = new CTarvoApp;
    pApp->StartCaptureThread();
    if (!pDriver->WaitForReads(0)) {
        std::_Exit(10);
    }
    EngineProbe(*pApp).m_bStopCapture = 0; // as if it had acknowledged
    // The release comes while FinishProcess waits; its wait (1 s) leaves the
    // thread ample time to return after it.
    std::thread releaser([&] {
        Sleep(300);
        EngineProbe(*pApp).m_bStopCapture = 1;
        pDriver->SetMode(CScriptedDriver::Mode::Fail);
    });
    const int nExitCode = pApp->FinishProcess(3);
    releaser.join();
    std::_Exit(nExitCode == 3 && pApp->CaptureThreadEnded() ? 7 : 12);
}

TEST(ExitInstanceDeathTest, AnAcknowledgedThreadIsWaitedForAndTheNormalPathTaken) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FinishWhileAnAcknowledgedThreadIsStillReturning(), ::testing::ExitedWithCode(7),
                "");
}

TEST(ExitInstanceDeathTest, AReadThatNeverReturnsStillEndsTheProgramCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileAReadNeverReturns(), ::testing::ExitedWithCode(0), "");
}

} // namespace
