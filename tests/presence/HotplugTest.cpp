#include "drivers/presence/Hotplug.h"

#include <gtest/gtest.h>
#include <poll.h>

namespace {

TEST(Hotplug, TheFakeSaysLookAgainOncePerSignal) {
    CFakeHotplug fake;
    ASSERT_GE(fake.Fd(), 0);
    EXPECT_EQ(fake.RetryMs(), -1) << "only the test's signal makes it look";
    EXPECT_FALSE(fake.Drain());
    fake.Signal();
    fake.Signal();
    pollfd fd = {fake.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 0), 1);
    EXPECT_TRUE(fake.Drain()) << "two signals, one look";
    EXPECT_FALSE(fake.Drain());
}

TEST(Hotplug, WithoutUdevTheDriverLooksOnceASecond) {
    const auto pPolling = MakePollingMonitor();
    EXPECT_EQ(pPolling->Fd(), -1);
    EXPECT_EQ(pPolling->RetryMs(), 1000);
    std::string why;
    const auto pUdev = MakeUdevMonitor(why);
    const auto pChosen = MakeHotplugMonitor();
    EXPECT_EQ(pChosen->RetryMs(), pUdev ? -1 : 1000);
}

// udev's own monitor, where udev runs: it is set up, has a descriptor to
// wait on, and has nothing to say when nothing happened. Machines without
// udev (containers, the CI) skip it.
TEST(Hotplug, TheUdevMonitorWhereUdevRuns) {
    std::string why;
    const auto pUdev = MakeUdevMonitor(why);
    if (!pUdev) {
        GTEST_SKIP() << "no udev monitor here: " << why;
    }
    EXPECT_GE(pUdev->Fd(), 0);
    EXPECT_EQ(pUdev->RetryMs(), -1);
    EXPECT_FALSE(pUdev->Drain());
}

} // namespace
