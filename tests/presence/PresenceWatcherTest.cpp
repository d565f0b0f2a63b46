#include "drivers/presence/PresenceWatcher.h"

#include "device/protocol/Protocol.h"
#include "drivers/analyser/AnalyserDriver.h"
#include "platform/devio/DevIo.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {

// A backend's device as the tests play it: there or not, held by another
// program or not, and gone at the test's word.
struct FakeWorld {
    std::mutex mutex;
    bool bThere = false;
    bool bBusy = false;
    bool bLeftQuietly = false; // gone with nobody reading: found at the next look
    std::string refusal;       // a device there that cannot serve
    int nTries = 0;
    int nOpen = 0; // devices opened and not yet closed
    PresenceSignals signals;
};

class CFakeSource final : public CSampleSource {
public:
    DWORD WaitForBlock(int32_t) override { return ERROR_SUCCESS; }
    void DeliverBlock(BYTE*, BYTE*, int32_t) override {}
    void Cancel() override {}
    std::u16string_view Description() const override { return u"fake"; }
};

class CFakeDevice final : public CPresentDevice {
public:
    explicit CFakeDevice(std::shared_ptr<FakeWorld> pWorld) : m_pWorld(std::move(pWorld)) {}
    std::unique_ptr<CSampleSource> MakeSource() override { return std::make_unique<CFakeSource>(); }
    bool HasLeft() override {
        std::lock_guard guard(m_pWorld->mutex);
        return m_pWorld->bLeftQuietly;
    }
    void Close() override {
        std::lock_guard guard(m_pWorld->mutex);
        --m_pWorld->nOpen;
    }

private:
    const std::shared_ptr<FakeWorld> m_pWorld;
};

class CFakeBackend final : public CPresenceBackend {
public:
    explicit CFakeBackend(std::shared_ptr<FakeWorld> pWorld) : m_pWorld(std::move(pWorld)) {}
    Attempt TryOpen(PresenceSignals signals) override {
        std::lock_guard guard(m_pWorld->mutex);
        ++m_pWorld->nTries;
        Attempt attempt;
        if (m_pWorld->bBusy) {
            attempt.bBusy = true;
            attempt.problem = "fake device is in use by another program";
        } else if (!m_pWorld->refusal.empty()) {
            attempt.problem = m_pWorld->refusal;
        } else if (m_pWorld->bThere && !m_pWorld->bLeftQuietly) {
            ++m_pWorld->nOpen;
            m_pWorld->signals = std::move(signals);
            attempt.pDevice = std::make_shared<CFakeDevice>(m_pWorld);
        }
        return attempt;
    }

private:
    const std::shared_ptr<FakeWorld> m_pWorld;
};

// How an open of the analyser's name ends: 0 when it opened.
DWORD TryOpenAnalyser() {
    const HANDLE h =
        CreateFileW(Ktx::kDeviceName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    CloseHandle(h);
    return 0;
}

class PresenceWatcher : public ::testing::Test {
protected:
    void SetUp() override {
        auto pHotplug = std::make_unique<CFakeHotplug>();
        m_pHotplug = pHotplug.get();
        m_pWatcher = std::make_unique<CPresenceWatcher>(std::make_unique<CFakeBackend>(m_pWorld),
                                                        std::move(pHotplug));
    }
    void TearDown() override { m_pWatcher->Stop(); }

    void Set(bool FakeWorld::*pField, bool bValue) {
        std::lock_guard guard(m_pWorld->mutex);
        m_pWorld.get()->*pField = bValue;
    }
    int Get(int FakeWorld::*pField) {
        std::lock_guard guard(m_pWorld->mutex);
        return m_pWorld.get()->*pField;
    }
    void Start() {
        std::string error;
        ASSERT_TRUE(m_pWatcher->Start("the fake analyser", error)) << error;
        ASSERT_TRUE(Eventually([&] { return Get(&FakeWorld::nTries) > 0; }));
    }

    const std::shared_ptr<FakeWorld> m_pWorld = std::make_shared<FakeWorld>();
    CFakeHotplug* m_pHotplug = nullptr;
    std::unique_ptr<CPresenceWatcher> m_pWatcher;
};

// The whole life of a device: absent at start, in on its arrival with one
// reader at a time, out when it says it is gone (closed, and no longer
// under the name), in again on its return.
TEST_F(PresenceWatcher, ADeviceComesInGoesOutAndReturns) {
    Start();
    EXPECT_FALSE(m_pWatcher->IsPresent());
    EXPECT_NE(TryOpenAnalyser(), 0u);
    EXPECT_EQ(m_pWatcher->LastProblem(), "") << "absent is no problem";

    Set(&FakeWorld::bThere, true);
    m_pHotplug->Signal();
    ASSERT_TRUE(Eventually([&] { return m_pWatcher->IsPresent(); }));
    const HANDLE hFirst =
        CreateFileW(Ktx::kDeviceName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hFirst, INVALID_HANDLE_VALUE);
    EXPECT_EQ(TryOpenAnalyser(), static_cast<DWORD>(ERROR_BUSY)) << "one reader at a time";
    CloseHandle(hFirst);
    EXPECT_EQ(TryOpenAnalyser(), 0u) << "free again once the first is closed";

    // Gone, as a reader would find it: the thread takes it out unasked.
    PresenceSignals signals;
    {
        std::lock_guard guard(m_pWorld->mutex);
        m_pWorld->bThere = false;
        signals = m_pWorld->signals;
    }
    signals.gone();
    ASSERT_TRUE(Eventually([&] { return !m_pWatcher->IsPresent(); }));
    EXPECT_EQ(Get(&FakeWorld::nOpen), 0) << "the device was closed";
    EXPECT_NE(TryOpenAnalyser(), 0u);

    Set(&FakeWorld::bThere, true);
    m_pHotplug->Signal();
    EXPECT_TRUE(Eventually([&] { return m_pWatcher->IsPresent(); }));
    EXPECT_EQ(Get(&FakeWorld::nOpen), 1);
}

// A device gone with nobody reading says nothing; the next look finds it
// gone, and Stop takes out what is in.
TEST_F(PresenceWatcher, ALookFindsAQuietRemovalAndStopTakesTheDeviceOut) {
    Set(&FakeWorld::bThere, true);
    Start();
    ASSERT_TRUE(Eventually([&] { return m_pWatcher->IsPresent(); }));
    Set(&FakeWorld::bLeftQuietly, true);
    m_pHotplug->Signal();
    ASSERT_TRUE(Eventually([&] { return !m_pWatcher->IsPresent(); }));
    EXPECT_EQ(Get(&FakeWorld::nOpen), 0);

    Set(&FakeWorld::bLeftQuietly, false);
    m_pHotplug->Signal();
    ASSERT_TRUE(Eventually([&] { return m_pWatcher->IsPresent(); }));
    m_pWatcher->Stop();
    EXPECT_FALSE(m_pWatcher->IsPresent());
    EXPECT_EQ(Get(&FakeWorld::nOpen), 0);
    EXPECT_NE(TryOpenAnalyser(), 0u);
}

// A device held by another program is tried again without any event (the
// fake monitor never retries by itself) and its problem is said once on
// stderr however many looks find it so.
TEST_F(PresenceWatcher, ABusyDeviceIsSaidOnceAndRetriedUntilFree) {
    Set(&FakeWorld::bThere, true);
    Set(&FakeWorld::bBusy, true);
    testing::internal::CaptureStderr();
    Start();
    for (int i = 0; i < 3; ++i) {
        const int nTries = Get(&FakeWorld::nTries);
        m_pHotplug->Signal();
        ASSERT_TRUE(Eventually([&] { return Get(&FakeWorld::nTries) > nTries; }));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "tarvo: fake device is in use by another program\n");
    EXPECT_EQ(m_pWatcher->LastProblem(), "fake device is in use by another program");

    Set(&FakeWorld::bBusy, false);
    EXPECT_TRUE(Eventually([&] { return m_pWatcher->IsPresent(); }));
    EXPECT_EQ(m_pWatcher->LastProblem(), "");
}

// A name another analyser holds is left to it: the device is closed again
// and the reason kept.
TEST_F(PresenceWatcher, ANameAnotherAnalyserHoldsIsLeftToIt) {
    auto pOther = std::make_shared<CAnalyserDriver>(
        [](DWORD*) -> std::unique_ptr<CSampleSource> { return std::make_unique<CFakeSource>(); });
    ASSERT_TRUE(InstallAnalyser(pOther));
    Set(&FakeWorld::bThere, true);
    Start();
    EXPECT_TRUE(
        Eventually([&] { return m_pWatcher->LastProblem() == "another analyser holds KTX1:"; }));
    EXPECT_FALSE(m_pWatcher->IsPresent());
    EXPECT_EQ(Get(&FakeWorld::nOpen), 0);
    EXPECT_TRUE(RemoveAnalyser(pOther)) << "the other one is still in";
}

} // namespace
