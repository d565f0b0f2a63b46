/*
 * Serves the capture loop's block reads from a fixed ring of scripted channel pairs, all under one
 * mutex and condition variable shared by the driver, its file objects and the test thread. A read
 * marks itself waiting, which wakes WaitForReads, then blocks until it is cancelled, the mode is
 * Fail, or a pair is queued in Deliver mode. A delivering read copies the pair out and records the
 * stamp that the next stamp request returns. The test thread pushes pairs, switches modes and
 * shifts the frame numbering, and Cancel on a file wakes its hanging read.
 */
#include "ScriptedDriver.h"

#include "device/protocol/Protocol.h"
#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"

#include <chrono>
#include <cstring>

namespace {

// Set by Read on whichever thread reads, so that the counting allocator can tell capture-thread
// allocations from the test's own.
thread_local bool t_bCaptureThread = false;

class CScriptedFile final : public CStreamFile {
public:
    explicit CScriptedFile(CScriptedDriver& driver) : m_driver(driver) {}

    BOOL IoControl(DWORD dwCode, BYTE* pIn, DWORD nIn, BYTE* pOut, DWORD nOut,
                   DWORD* pReturned) override {
        if (dwCode == Ktx::kCodeReadBlock) {
            // The cancel flag is passed by reference, so Read's wait sees a later Cancel on this
            // file.
            return m_driver.Read(pIn, nIn, pOut, nOut, m_bCancelled);
        }
        if (dwCode == Ktx::kCodeBlockStamp) {
            return m_driver.Stamp(pOut, nOut);
        }
        // A two-byte read of the watchdog register gets its marker back; every other code succeeds
        // and reports nOut bytes returned without writing pOut.
        if (Ktx::RegisterIndexFromReadCode(dwCode) == Ktx::kRegisterWatchdog && nOut == 2) {
            std::memcpy(pOut, &Ktx::kWatchdogMarker, 2);
        }
        if (pReturned != nullptr) {
            *pReturned = nOut;
        }
        return TRUE;
    }

    void Cancel() override {
        // The flag is set under the driver's mutex because Read checks it in its wait predicate
        // under that lock.
        std::lock_guard guard(m_driver.m_mutex);
        m_bCancelled = true;
        m_driver.m_cv.notify_all();
    }

private:
    CScriptedDriver& m_driver;
    bool m_bCancelled = false; // guarded by the driver's mutex
};

} // namespace

std::unique_ptr<CStreamFile> CScriptedDriver::OpenFile(DWORD, DWORD) {
    return std::make_unique<CScriptedFile>(*this);
}

void CScriptedDriver::Push(const Block& channel1, const Block& channel2) {
    std::lock_guard guard(m_mutex);
    // The slot just past the last queued pair, wrapping: with head 30 and count 3, the pair goes
    // to slot 1.
    const int nSlot = (m_nHead + m_nCount) % kCapacity;
    m_queue1[nSlot] = channel1;
    m_queue2[nSlot] = channel2;
    ++m_nCount;
    m_cv.notify_all();
}

void CScriptedDriver::SetMode(Mode mode) {
    std::lock_guard guard(m_mutex);
    m_mode = mode;
    m_cv.notify_all();
}

bool CScriptedDriver::WaitForReads(int nReads) {
    std::unique_lock lock(m_mutex);
    // Also requires m_bWaiting, so the following read has blocked; false after 20 seconds without
    // that.
    return m_cv.wait_for(lock, std::chrono::seconds(20),
                         [&] { return m_nReturned >= nReads && m_bWaiting; });
}

int CScriptedDriver::ReadsReturned() {
    std::lock_guard guard(m_mutex);
    return m_nReturned;
}

bool CScriptedDriver::OnCaptureThread() {
    return t_bCaptureThread;
}

BOOL CScriptedDriver::Read(BYTE* pFirst, DWORD nFirst, BYTE* pSecond, DWORD nSecond,
                           const bool& bCancelled) {
    t_bCaptureThread = true;
    std::unique_lock lock(m_mutex);
    // Announced before blocking, so WaitForReads can wake as soon as this read is parked.
    m_bWaiting = true;
    m_cv.notify_all();
    m_cv.wait(lock, [&] {
        // In Hang mode only a cancellation ends the wait.
        return bCancelled || m_mode == Mode::Fail || (m_mode == Mode::Deliver && m_nCount > 0);
    });
    m_bWaiting = false;
    // Every return counts, failed ones included.
    ++m_nReturned;
    m_cv.notify_all();
    // A failed read consumes no queued pair.
    if (bCancelled || m_mode != Mode::Deliver || nFirst != sizeof(Block) ||
        nSecond != sizeof(Block)) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    std::memcpy(pFirst, m_queue1[m_nHead].data(), sizeof(Block));
    std::memcpy(pSecond, m_queue2[m_nHead].data(), sizeof(Block));
    m_nHead = (m_nHead + 1) % kCapacity;
    --m_nCount;
    // An unstamped block carries run 0; the time is the frame index converted at kSampleRate.
    const Ktx::BlockStamp stamp = {
        m_bStamped ? m_nRun : 0, m_nNextFrame,
        PlatformClock::FramesToNs(static_cast<int64_t>(m_nNextFrame), kSampleRate)};
    m_lastStamp = Ktx::EncodeBlockStamp(stamp);
    // The next block's stamp follows on directly, unless SkipFrames or NewRun moves it.
    m_nNextFrame += kBlockSamples;
    return TRUE;
}

BOOL CScriptedDriver::Stamp(BYTE* pOut, DWORD nOut) {
    std::lock_guard guard(m_mutex);
    // The caller must ask for exactly the stamp's size.
    if (pOut == nullptr || nOut != m_lastStamp.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(pOut, m_lastStamp.data(), m_lastStamp.size());
    return TRUE;
}

void CScriptedDriver::SkipFrames(uint64_t nFrames) {
    std::lock_guard guard(m_mutex);
    m_nNextFrame += nFrames;
}

void CScriptedDriver::NewRun(uint64_t nFirstFrame) {
    std::lock_guard guard(m_mutex);
    // A new run number with its own frame numbering, so the capture loop sees a break in the
    // stream.
    ++m_nRun;
    m_nNextFrame = nFirstFrame;
}

void CScriptedDriver::SetStamped(bool bStamped) {
    std::lock_guard guard(m_mutex);
    m_bStamped = bStamped;
}

uint64_t CScriptedDriver::NextFrame() {
    std::lock_guard guard(m_mutex);
    return m_nNextFrame;
}
