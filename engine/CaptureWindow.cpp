#include "engine/CaptureWindow.h"

#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The reference's click is clear but input 1 heard none in the window, and
// right after it input 1 hears a click that stands well above what it heard
// in the window: the click came too late for the window, not never.
bool IsBeyondWindow(const ImpulseResult& result, int16_t nLookAheadPeak) {
    constexpr int kOverWindow = 4; // 12 dB above input 1's loudest in the window
    constexpr int kLeastPeak = 64; // about -54 dBFS: a click, not a hiss
    const bool bMissing1 =
        result.reason == MeasureReason::NoClick1 || result.reason == MeasureReason::Noisy1;
    return bMissing1 && result.channel2.clear && nLookAheadPeak >= kLeastPeak &&
           int{nLookAheadPeak} >= kOverWindow * std::max<int>(result.channel1.peak, 1);
}

// No lag, for a cause the analysis of the histories cannot see.
void Refuse(ImpulseResult& result, MeasureReason reason) {
    result.found = false;
    result.lagSeconds = 0.0;
    result.lagSamples = 0;
    result.reason = reason;
    result.warning = MeasureWarning::None;
}

} // namespace

CCaptureWindow::CCaptureWindow(CKtxInputDevice& inputDevice) : m_inputDevice(inputDevice) {
    m_hSetUpSent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hWindowDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hBlockRead = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

CCaptureWindow::~CCaptureWindow() {
    // The program's own shutdown never gets here with the thread still
    // inside a read: it ends the process instead (see app/main.cpp).
    if (m_hCaptureThread != nullptr) {
        m_bStopCapture = 1;
        (void)WaitForSingleObject(m_hCaptureThread, INFINITE);
        (void)CloseHandle(m_hCaptureThread); // our own handle, no longer waited on
    }
    for (HANDLE hEvent : {m_hSetUpSent, m_hWindowDone, m_hBlockRead}) {
        if (hEvent != nullptr) {
            CloseHandle(hEvent);
        }
    }
}

bool CCaptureWindow::StartCaptureThread() {
    if (m_hCaptureThread != nullptr) {
        return false;
    }
    m_dwCaptureStartTicks = GetTickCount();
    // At the normal priority, which a new thread has: nothing to set.
    m_hCaptureThread =
        CreateThread(nullptr, 0, &CCaptureWindow::CaptureThreadProc, this, 0, nullptr);
    return m_hCaptureThread != nullptr;
}

bool CCaptureWindow::CaptureThreadEnded(DWORD dwWaitMs) const {
    return m_hCaptureThread == nullptr ||
           WaitForSingleObject(m_hCaptureThread, dwWaitMs) == WAIT_OBJECT_0;
}

bool CCaptureWindow::WaitForCaptureSetUp(DWORD dwWaitMs) const {
    return m_hSetUpSent != nullptr && WaitForSingleObject(m_hSetUpSent, dwWaitMs) == WAIT_OBJECT_0;
}

bool CCaptureWindow::AnalyserPresent() const {
    return m_inputDevice.IsOpen() && WaitForCaptureSetUp(0);
}

bool CCaptureWindow::AnalyserMissing() const {
    // The window shows before the capture thread has found and set up an
    // analyser that is plugged in (about a tenth of a second); saying it is
    // missing meanwhile would flash a false alarm at every start.
    constexpr DWORD kFindingMs = 1000;
    return !AnalyserPresent() &&
           (m_hCaptureThread == nullptr || GetTickCount() - m_dwCaptureStartTicks >= kFindingMs);
}

void CCaptureWindow::Begin() {
    {
        std::lock_guard guard(m_lock);
        std::memset(m_history1, 0, sizeof m_history1);
        std::memset(m_history2, 0, sizeof m_history2);
        std::memset(m_ring1, 0, sizeof m_ring1);
        std::memset(m_ring2, 0, sizeof m_ring2);
        m_nWindowBlocks = 0;
        m_bWindowBroken = false;
        m_bAnchored = false;
        m_bClickPlaced = false;
        m_bFilled = false;
        m_nRingEnd = 0;
        if (m_hWindowDone != nullptr) {
            ResetEvent(m_hWindowDone);
        }
        ++m_nWindow;
    }
    m_bPresentAtOpen = AnalyserPresent();
    m_bMeasuring = true;
}

void CCaptureWindow::CopyHistories(std::array<int16_t, kHistorySamples>& history1,
                                   std::array<int16_t, kHistorySamples>& history2) {
    std::lock_guard guard(m_lock);
    std::memcpy(history1.data(), m_history1, sizeof m_history1);
    std::memcpy(history2.data(), m_history2, sizeof m_history2);
}

void CCaptureWindow::PlaceClick(int64_t nLeaveNs) {
    std::lock_guard guard(m_lock);
    m_bAnchored = true;
    m_nClickNs = nLeaveNs;
    CheckFilledLocked();
}

bool CCaptureWindow::WaitUntilFilled(DWORD dwWaitMs) const {
    if (m_hWindowDone == nullptr) {
        return false;
    }
    (void)WaitForSingleObject(m_hWindowDone, dwWaitMs); // set as it is filled or broken
    std::lock_guard guard(m_lock);
    return m_bFilled && !m_bWindowBroken;
}

int CCaptureWindow::CopyViewLocked() {
    const int64_t nViewStart = m_nClickFrame - kPreClickSamples;
    const int64_t nRingStart = static_cast<int64_t>(m_nRingEnd) - kRingSamples;
    // Only frames the window itself captured: before its first block there
    // is nothing of it (its histories start empty).
    const int64_t nFirst = std::max(nRingStart, static_cast<int64_t>(m_nWindowFirst));
    for (int i = 0; i < kHistorySamples; ++i) {
        const int64_t nFrame = nViewStart + i;
        const bool bHeld = nFrame >= nFirst && nFrame < static_cast<int64_t>(m_nRingEnd);
        const auto nIndex = static_cast<size_t>(bHeld ? nFrame - nRingStart : 0);
        m_history1[i] = bHeld ? m_ring1[nIndex] : int16_t{0};
        m_history2[i] = bHeld ? m_ring2[nIndex] : int16_t{0};
    }
    const int64_t nViewEnd = nViewStart + kHistorySamples;
    return static_cast<int>(
        std::clamp<int64_t>(nViewEnd - std::max(nViewStart, nFirst), 0, kHistorySamples));
}

int16_t CCaptureWindow::LookAheadPeakLocked() const {
    const int64_t nRingStart = static_cast<int64_t>(m_nRingEnd) - kRingSamples;
    const int64_t nFrom = m_nClickFrame - kPreClickSamples + kHistorySamples;
    const int64_t nTo = std::min(nFrom + kLookAheadSamples, static_cast<int64_t>(m_nRingEnd));
    int16_t nPeak = 0;
    for (int64_t nFrame = std::max(nFrom, nRingStart); nFrame < nTo; ++nFrame) {
        nPeak = std::max(nPeak, m_ring1[static_cast<size_t>(nFrame - nRingStart)]);
    }
    return nPeak;
}

ImpulseResult CCaptureWindow::Analyse(bool bClickPlayed) {
    ImpulseResult result;
    bool bUnbroken = false;
    {
        // The capture thread may be finishing the block it was appending
        // when the window closed; the lock waits for it to be complete.
        std::lock_guard guard(m_lock);
        bUnbroken = m_nWindowBlocks > 0 && !m_bWindowBroken;
        int nWindowSamples = m_nWindowBlocks * kBlockSamples;
        if (m_bAnchored) {
            // Not filled: the capture stopped short of the span (a late or
            // stalled read), and what it holds does not reach as far as the
            // window is promised to.
            bUnbroken = bUnbroken && m_bFilled;
            nWindowSamples = m_bClickPlaced ? CopyViewLocked() : 0;
        }
        // What each channel showed is kept even when the window is refused.
        result = AnalyseImpulse(m_history1, m_history2, nWindowSamples);
        if (m_bAnchored && m_bFilled && IsBeyondWindow(result, LookAheadPeakLocked())) {
            result.reason = MeasureReason::BeyondWindow;
        }
    }
    // The first cause that holds is the one to mend first: without the
    // analyser nothing else can be judged, and without a click a gap does
    // not matter.
    if (!m_bPresentAtOpen || !AnalyserPresent()) {
        Refuse(result, MeasureReason::NoAnalyser);
    } else if (!bClickPlayed) {
        Refuse(result, MeasureReason::NoOutput);
    } else if (!bUnbroken) {
        Refuse(result, MeasureReason::CaptureGap);
    }
    return result;
}
