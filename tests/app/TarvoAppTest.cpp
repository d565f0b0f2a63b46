// The application object around the engine: the framework finds it as its
// one application, and its ExitInstance shuts the engine's capture down.
// The window it builds is exercised whole in tests/program.
#include "app/TarvoApp.h"

#include "tests/support/EngineProbe.h"

#include <gtest/gtest.h>

namespace {

TEST(TarvoApp, IsTheFrameworksApplicationAndItsExitStopsTheEnginesCapture) {
    CTarvoApp app; // no "KTX1:" is registered: the capture thread waits for one
    EXPECT_EQ(AfxGetApp(), &app);
    ASSERT_TRUE(app.Engine().StartCaptureThread());
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(EngineProbe(app.Engine()).m_bStopCapture, 0); // asked, and acknowledged
    EXPECT_TRUE(app.Engine().CaptureThreadEnded(INFINITE));
    EXPECT_EQ(app.Engine().FinishProcess(3), 3);
}

} // namespace
