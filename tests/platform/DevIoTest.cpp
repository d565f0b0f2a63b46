/*
 * Runs the device-IO layer against a fake stream driver registered under names such as TST1:.
 * Tests open the name with CreateFileW and drive the fake file through DeviceIoControl. The file
 * either echoes its input or blocks until Cancel, which shows that closing a handle or
 * deactivating the device wakes a call already inside the driver. Arrivals and removals of devices
 * are read back from a message queue, decoding each message by byte offsets. The fixture
 * deactivates both test names after every test, so that no registration outlives its test.
 */
#include "platform/devio/DevIo.h"

#include "platform/devio/StreamDriver.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

constexpr DWORD kEcho = 1;  // copies input to output
constexpr DWORD kBlock = 2; // blocks until cancelled

class CFakeFile final : public CStreamFile {
public:
    BOOL IoControl(DWORD dwCode, BYTE* pIn, DWORD nIn, BYTE* pOut, DWORD nOut,
                   DWORD* pReturned) override {
        // An echo whose input is larger than the output buffer falls through to
        // ERROR_INVALID_PARAMETER, as any other code does.
        if (dwCode == kEcho && nIn <= nOut) {
            std::memcpy(pOut, pIn, nIn);
            if (pReturned) {
                *pReturned = nIn;
            }
            return TRUE;
        }
        if (dwCode == kBlock) {
            std::unique_lock lock(m_mutex);
            // m_bBlocked is set before the wait, so WaitUntilBlocked returns only once the call is
            // inside the driver. Both waits share one condition variable, hence notify_all.
            m_bBlocked = true;
            m_cv.notify_all();
            m_cv.wait(lock, [&] { return m_bCancelled; });
            SetLastError(ERROR_OPERATION_ABORTED);
            return FALSE;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    // Releases a blocked call, which then fails with ERROR_OPERATION_ABORTED.
    void Cancel() override {
        std::lock_guard guard(m_mutex);
        m_bCancelled = true;
        m_cv.notify_all();
    }

    void WaitUntilBlocked() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_bBlocked; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bBlocked = false;
    bool m_bCancelled = false;
};

class CFakeDriver final : public CStreamDriver {
public:
    std::unique_ptr<CStreamFile> OpenFile(DWORD, DWORD) override {
        auto p = std::make_unique<CFakeFile>();
        // Keeps the newest file, so BlockedCallAfter can wait on the file behind the handle just
        // opened.
        m_pLast = p.get();
        ++m_nOpens;
        return p;
    }
    std::atomic<CFakeFile*> m_pLast{nullptr};
    std::atomic<int> m_nOpens{0};
};

HANDLE Open(const char16_t* name) {
    return CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

class DevIo : public ::testing::Test {
protected:
    // Deactivating a name that is not active only returns false, so both names are torn down
    // whichever ones the test activated.
    void TearDown() override {
        DeactivateStreamDevice(u"TST1:");
        DeactivateStreamDevice(u"TST2:");
    }
    std::shared_ptr<CFakeDriver> m_pDriver = std::make_shared<CFakeDriver>();
};

TEST_F(DevIo, OpensByNameWithoutRegardToCase) {
    ASSERT_TRUE(ActivateStreamDevice(u"TST1:", m_pDriver, DEVCLASS_STREAM_DRIVER));
    // Names compare without regard to case: tst1: is already taken by TST1:.
    EXPECT_FALSE(ActivateStreamDevice(u"tst1:", m_pDriver, DEVCLASS_STREAM_DRIVER));
    HANDLE h = Open(u"tst1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BYTE in[3] = {1, 2, 3}, out[4] = {};
    DWORD n = 0;
    EXPECT_TRUE(DeviceIoControl(h, kEcho, in, 3, out, 4, &n, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(out[2], 3);
    EXPECT_TRUE(CloseHandle(h));
    // A closed handle is refused with ERROR_INVALID_HANDLE rather than reaching the driver.
    EXPECT_FALSE(DeviceIoControl(h, kEcho, in, 3, out, 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(DevIo, AbsentDeviceFailsToOpen) {
    EXPECT_EQ(Open(u"TST1:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(ActivateStreamDevice(u"TST1:", m_pDriver, DEVCLASS_STREAM_DRIVER));
    EXPECT_EQ(Open(u"TST2:"), INVALID_HANDLE_VALUE);
}

// Blocks a call in the driver on a new handle to TST1:, runs wake, and
// returns what the blocked call returned.
template <class Wake> BOOL BlockedCallAfter(CFakeDriver& driver, HANDLE h, Wake wake) {
    BOOL bResult = TRUE;
    std::thread reader(
        [&] { bResult = DeviceIoControl(h, kBlock, nullptr, 0, nullptr, 0, nullptr, nullptr); });
    // Waking only after the call has entered the driver makes the wake interrupt a call in
    // progress. Without this wait, a close could win the race and the call would fail for another
    // reason.
    driver.m_pLast.load()->WaitUntilBlocked();
    wake();
    reader.join();
    return bResult;
}

TEST_F(DevIo, ClosingTheHandleWakesABlockedCall) {
    ASSERT_TRUE(ActivateStreamDevice(u"TST1:", m_pDriver, DEVCLASS_STREAM_DRIVER));
    HANDLE h = Open(u"TST1:");
    EXPECT_FALSE(BlockedCallAfter(*m_pDriver, h, [&] { CloseHandle(h); }));
}

TEST_F(DevIo, RemovalWakesABlockedCallAndLaterCallsFail) {
    ASSERT_TRUE(ActivateStreamDevice(u"TST1:", m_pDriver, DEVCLASS_STREAM_DRIVER));
    HANDLE h = Open(u"TST1:");
    EXPECT_FALSE(
        BlockedCallAfter(*m_pDriver, h, [&] { EXPECT_TRUE(DeactivateStreamDevice(u"TST1:")); }));
    BYTE b = 0;
    DWORD n = 0;
    EXPECT_FALSE(DeviceIoControl(h, kEcho, &b, 1, &b, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(DeactivateStreamDevice(u"TST1:"));
}

MSGQUEUEOPTIONS NotificationQueueOptions() {
    // Messages are at most 160 bytes, the size of ReadDetail's buffer, and the queue is opened for
    // reading.
    return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT, 0, 160, TRUE};
}

struct Detail {
    GUID guid;
    bool bAttached;
    int cbName;
    std::u16string name;
};

bool ReadDetail(HANDLE q, Detail& d) {
    BYTE buf[160] = {};
    DWORD n = 0, flags = 0;
    if (!ReadMsgQueue(q, buf, sizeof buf, &n, 0, &flags)) {
        return false;
    }
    BOOL fAttached;
    // The GUID is at offset 0, the attached flag at 20 and the name's byte count at 24. The zeroed
    // buffer keeps the name terminated for assign.
    std::memcpy(&d.guid, buf, 16);
    std::memcpy(&fAttached, buf + 20, 4);
    std::memcpy(&d.cbName, buf + 24, 4);
    d.bAttached = fAttached != FALSE;
    d.name.assign(reinterpret_cast<const char16_t*>(buf + DEVDETAIL_NAME_OFFSET));
    return true;
}

TEST_F(DevIo, NotificationsReportPresentDevicesArrivalsAndRemovals) {
    ASSERT_TRUE(ActivateStreamDevice(u"TST1:", m_pDriver, DEVCLASS_STREAM_DRIVER));
    auto options = NotificationQueueOptions();
    HANDLE q = CreateMsgQueue(nullptr, &options);
    ASSERT_NE(q, nullptr);
    HANDLE n = RequestDeviceNotifications(&DEVCLASS_STREAM_DRIVER, q, TRUE);
    ASSERT_NE(n, nullptr);
    // With TRUE, devices already present are reported at once, so the queue is signalled before
    // any change.
    EXPECT_EQ(WaitForSingleObject(q, 0), WAIT_OBJECT_0);

    ActivateStreamDevice(u"TST2:", m_pDriver, DEVCLASS_STREAM_DRIVER);
    DeactivateStreamDevice(u"TST1:");
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // A device of another class reaches no queue that asked for DEVCLASS_STREAM_DRIVER.
    ActivateStreamDevice(u"OTH1:", m_pDriver, other); // another class: not reported
    DeactivateStreamDevice(u"OTH1:");

    struct Expected {
        const char16_t* name;
        bool bAttached;
    } expected[] = {{u"TST1:", true}, {u"TST2:", true}, {u"TST1:", false}};
    for (const auto& e : expected) {
        Detail d;
        ASSERT_TRUE(ReadDetail(q, d));
        EXPECT_EQ(d.guid, DEVCLASS_STREAM_DRIVER);
        EXPECT_EQ(d.name, e.name);
        // The count is in bytes without a terminator: TST1: gives 5 * 2 = 10.
        EXPECT_EQ(d.cbName, static_cast<int>(d.name.size() * 2));
        EXPECT_EQ(d.bAttached, e.bAttached);
    }
    Detail d;
    EXPECT_FALSE(ReadDetail(q, d));
    // An empty queue read with a zero timeout fails with ERROR_TIMEOUT.
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);

    EXPECT_TRUE(StopDeviceNotifications(n));
    ActivateStreamDevice(u"TST1:", m_pDriver, DEVCLASS_STREAM_DRIVER);
    // After StopDeviceNotifications, a new activation queues nothing.
    EXPECT_EQ(WaitForSingleObject(q, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseMsgQueue(q));
}

TEST_F(DevIo, QueueRefusesBadOptionsAndKeepsAMessageTooLargeForTheBuffer) {
    MSGQUEUEOPTIONS bad = NotificationQueueOptions();
    // A dwSize other than sizeof(MSGQUEUEOPTIONS) makes creation fail.
    bad.dwSize = 16;
    EXPECT_EQ(CreateMsgQueue(nullptr, &bad), nullptr);
    auto options = NotificationQueueOptions();
    HANDLE q = CreateMsgQueue(nullptr, &options);
    // FALSE skips reports of present devices, so only the TST1: arrival is queued.
    HANDLE n = RequestDeviceNotifications(&DEVCLASS_STREAM_DRIVER, q, FALSE);
    ActivateStreamDevice(u"TST1:", m_pDriver, DEVCLASS_STREAM_DRIVER);
    BYTE small[8];
    DWORD nRead = 0, flags = 0;
    // The too-small read fails but leaves the message queued, so the next full-size read gets it.
    EXPECT_FALSE(ReadMsgQueue(q, small, sizeof small, &nRead, 0, &flags));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    Detail d;
    EXPECT_TRUE(ReadDetail(q, d));
    StopDeviceNotifications(n);
    CloseMsgQueue(q);
}

} // namespace
