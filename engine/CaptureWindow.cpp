#include "engine/CaptureWindow.h"

#include "platform/afx/CWinThread.h"
#include "platform/kernel/Kernel.h"

#include <cstring>
#include <mutex>

namespace {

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
}

CCaptureWindow::~CCaptureWindow() {
    // The program's own shutdown never gets here with the thread still
    // inside a read: it ends the process instead (see app/main.cpp).
    if (m_pCaptureThread != nullptr) {
        m_bStopCapture = 1;
        WaitForSingleObject(m_pCaptureThread->m_hThread, INFINITE);
        delete m_pCaptureThread;
    }
    if (m_hSetUpSent != nullptr) {
        CloseHandle(m_hSetUpSent);
    }
}

bool CCaptureWindow::StartCaptureThread() {
    if (m_pCaptureThread != nullptr) {
        return false;
    }
    m_dwCaptureStartTicks = GetTickCount();
    m_pCaptureThread =
        AfxBeginThreadOwned(&CCaptureWindow::CaptureThreadProc, this, THREAD_PRIORITY_NORMAL);
    return m_pCaptureThread != nullptr;
}

bool CCaptureWindow::CaptureThreadEnded(DWORD dwWaitMs) const {
    return m_pCaptureThread == nullptr ||
           WaitForSingleObject(m_pCaptureThread->m_hThread, dwWaitMs) == WAIT_OBJECT_0;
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
           (m_pCaptureThread == nullptr || GetTickCount() - m_dwCaptureStartTicks >= kFindingMs);
}

void CCaptureWindow::Begin() {
    {
        std::lock_guard guard(m_lock);
        std::memset(m_history1, 0, sizeof m_history1);
        std::memset(m_history2, 0, sizeof m_history2);
        m_nWindowBlocks = 0;
        m_bWindowBroken = false;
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

ImpulseResult CCaptureWindow::Analyse(bool bClickPlayed) {
    ImpulseResult result;
    bool bUnbroken = false;
    {
        // The capture thread may be finishing the block it was appending
        // when the window closed; the lock waits for it to be complete.
        std::lock_guard guard(m_lock);
        bUnbroken = m_nWindowBlocks > 0 && !m_bWindowBroken;
        // What each channel showed is kept even when the window is refused.
        result = AnalyseImpulse(m_history1, m_history2, m_nWindowBlocks * kBlockSamples);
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
