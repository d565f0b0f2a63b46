#include "CaptureFixture.h"
#include "platform/clock/Clock.h"

#include <thread>

namespace {

int64_t PlatformMsOf(const std::function<void()>& f) {
    const int64_t start = PlatformClock::NowNs();
    f();
    return (PlatformClock::NowNs() - start) / 1000000;
}

using ShutdownTest = CaptureFixture;

TEST_F(ShutdownTest, WaitsAtLeastOneSleepThenEndsOnTheAcknowledgement) {
    m_pDriver->SetMode(CScriptedDriver::Mode::Fail); // reads return at once
    const int64_t ms = PlatformMsOf([&] { m_pEngine->Shutdown(); });
    EXPECT_GE(ms, 100);
    EXPECT_EQ(Engine().m_bStopCapture, 0);     // acknowledged within the limit
    EXPECT_EQ(m_pEngine->FinishProcess(3), 3); // and so takes the normal path
    EXPECT_TRUE(m_pEngine->CaptureThreadEnded());
}

TEST(ShutdownWithoutCapture, GivesUpAfterTwentyFivePollsOfOneTenthOfASecond) {
    // At real speed, so that the slack covers scheduling delays of a loaded
    // machine yet stays well under the five polls more that it must catch.
    constexpr int64_t kSlackMs = 400;
    CMeasureEngine engine;
    const int64_t ms = PlatformMsOf([&] { engine.Shutdown(); });
    EXPECT_GE(ms, 2500);
    EXPECT_LE(ms, 2500 + kSlackMs);
    EXPECT_EQ(EngineProbe(engine).m_bStopCapture, 1);
    EXPECT_TRUE(engine.CaptureThreadEnded()); // none was started
}

TEST(CaptureSetUp, AStopRequestEndsTheWaitForAnAnalyserThatNeverArrives) {
    CMeasureEngine engine; // no "KTX1:" is registered
    ASSERT_TRUE(engine.StartCaptureThread());
    engine.Shutdown();
    EXPECT_EQ(EngineProbe(engine).m_bStopCapture, 0); // acknowledged
    EXPECT_FALSE(engine.WaitForCaptureSetUp(0));
    EXPECT_TRUE(engine.CaptureThreadEnded(INFINITE));
}

void ExitWhileAReadNeverReturns() {
    auto pDriver = std::make_shared<CScriptedDriver>();
    pDriver->SetMode(CScriptedDriver::Mode::Hang);
    ActivateStreamDevice(u"KTX1:", pDriver, DEVCLASS_STREAM_DRIVER);
    auto* pEngine = new CMeasureEngine; // never destroyed: the process ends under it
    pEngine->StartCaptureThread();
    if (!pDriver->WaitForReads(0)) {
        std::_Exit(10);
    }
    PlatformClock::SetSpeed(10.0);
    pEngine->Shutdown();
    if (EngineProbe(*pEngine).m_bStopCapture != 1) {
        std::_Exit(11); // the thread cannot have acknowledged
    }
    pEngine->FinishProcess(0); // must end the process here
}

// The thread has acknowledged, but not yet returned, when the process
// finishes: it must be waited for and the normal shutdown taken, not the
// immediate end kept for a thread stuck in a read.
void FinishWhileAnAcknowledgedThreadIsStillReturning() {
    auto pDriver = std::make_shared<CScriptedDriver>();
    pDriver->SetMode(CScriptedDriver::Mode::Hang);
    ActivateStreamDevice(u"KTX1:", pDriver, DEVCLASS_STREAM_DRIVER);
    auto* pEngine = new CMeasureEngine;
    pEngine->StartCaptureThread();
    if (!pDriver->WaitForReads(0)) {
        std::_Exit(10);
    }
    EngineProbe(*pEngine).m_bStopCapture = 0; // as if it had acknowledged
    // The release comes while FinishProcess waits; its wait (1 s) leaves the
    // thread ample time to return after it.
    std::thread releaser([&] {
        Sleep(300);
        EngineProbe(*pEngine).m_bStopCapture = 1;
        pDriver->SetMode(CScriptedDriver::Mode::Fail);
    });
    const int nExitCode = pEngine->FinishProcess(3);
    releaser.join();
    std::_Exit(nExitCode == 3 && pEngine->CaptureThreadEnded() ? 7 : 12);
}

TEST(ShutdownDeathTest, AnAcknowledgedThreadIsWaitedForAndTheNormalPathTaken) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FinishWhileAnAcknowledgedThreadIsStillReturning(), ::testing::ExitedWithCode(7),
                "");
}

TEST(ShutdownDeathTest, AReadThatNeverReturnsStillEndsTheProgramCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileAReadNeverReturns(), ::testing::ExitedWithCode(0), "");
}

} // namespace
