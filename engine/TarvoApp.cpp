#include "engine/TarvoApp.h"

#include "platform/afx/AfxRes.h"
#include "platform/afx/CDocTemplate.h"
#include "platform/afx/CWinThread.h"
#include "platform/kernel/Kernel.h"
#include "shell/MainFrame.h"
#include "shell/TarvoDoc.h"
#include "ui/TarvoView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr UINT kMainFrameResource = 128;

constexpr int kExitPolls = 25;
constexpr DWORD kExitPollMs = 100;
constexpr int kBytesPerFrame = 4; // two 16-bit samples, left and right
// After acknowledging, the capture thread only unwinds its procedure.
constexpr DWORD kAcknowledgedJoinMs = 1000;

// No lag, for a cause the analysis of the histories cannot see.
void Refuse(ImpulseResult& result, MeasureReason reason) {
    result.found = false;
    result.lagSeconds = 0.0;
    result.lagSamples = 0;
    result.reason = reason;
    result.warning = MeasureWarning::None;
}

} // namespace

CTarvoApp::CTarvoApp() : CWinApp(nullptr), m_bStopCapture(0), m_bMeasuring(false), m_clickPos(0) {
    m_waveOut.m_pfnFill = &CTarvoApp::FillOutputBuffer;
    m_waveOut.m_pFillContext = this;
    m_signal.GenerateClick(true, m_click, kClickSamples);
    m_hSetUpSent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CTarvoApp::~CTarvoApp() {
    // The capture thread reads the device and the histories until it has
    // acknowledged a stop; it must be gone before they are. The program's
    // own shutdown never gets here with the thread still inside a read: it
    // ends the process instead (see app/main.cpp).
    if (m_pCaptureThread != nullptr) {
        m_bStopCapture = 1;
        WaitForSingleObject(m_pCaptureThread->m_hThread, INFINITE);
        delete m_pCaptureThread;
    }
    if (m_hSetUpSent != nullptr) {
        CloseHandle(m_hSetUpSent);
    }
}

constinit const AFX_MSGMAP_ENTRY CTarvoApp::messageEntries[] = {
    Command<ID_FILE_NEW, &CWinApp::OnFileNew>(),
    Command<ID_FILE_OPEN, &CWinApp::OnFileOpen>(),
};
constinit const AFX_MSGMAP CTarvoApp::messageMap{&CWinApp::messageMap, messageEntries};

BOOL CTarvoApp::InitInstance() {
    // The handheld shell's initialisation call has no counterpart here.
    SetRegistryKey(u"Movrane Technologies"); // nothing is stored under it
    auto* pTemplate =
        new (std::nothrow) CSingleDocTemplate(kMainFrameResource, RUNTIME_CLASS(CTarvoDoc),
                                              RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CTarvoView));
    if (pTemplate == nullptr) {
        return FALSE;
    }
    AddDocTemplate(pTemplate);
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo)) {
        return FALSE;
    }
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    // Nothing is reported if it cannot start: every measurement then ends
    // with the error status.
    (void)StartCaptureThread();
    return TRUE;
}

int CTarvoApp::ExitInstance() {
    m_waveOut.stop();
    m_bStopCapture = 1;
    // Sleep first: the thread acknowledges only at the bottom of its loop.
    for (int i = 0; i < kExitPolls; ++i) {
        Sleep(kExitPollMs);
        if (m_bStopCapture == 0) {
            break;
        }
    }
    return CWinApp::ExitInstance();
}

bool CTarvoApp::StartCaptureThread() {
    if (m_pCaptureThread != nullptr) {
        return false;
    }
    m_dwCaptureStartTicks = GetTickCount();
    m_pCaptureThread =
        AfxBeginThreadOwned(&CTarvoApp::CaptureThreadProc, this, THREAD_PRIORITY_NORMAL);
    return m_pCaptureThread != nullptr;
}

bool CTarvoApp::CaptureThreadEnded(DWORD dwWaitMs) const {
    return m_pCaptureThread == nullptr ||
           WaitForSingleObject(m_pCaptureThread->m_hThread, dwWaitMs) == WAIT_OBJECT_0;
}

bool CTarvoApp::WaitForCaptureSetUp(DWORD dwWaitMs) const {
    return m_hSetUpSent != nullptr && WaitForSingleObject(m_hSetUpSent, dwWaitMs) == WAIT_OBJECT_0;
}

int CTarvoApp::FinishProcess(int nExitCode) const {
    const bool bAcknowledged = m_bStopCapture == 0;
    if (!CaptureThreadEnded(bAcknowledged ? kAcknowledgedJoinMs : 0)) {
        std::fflush(nullptr);
        std::_Exit(nExitCode);
    }
    return nExitCode;
}

void CTarvoApp::FillOutputBuffer(OutputBuffer* pBuffer, void* pContext) {
    auto* pApp = static_cast<CTarvoApp*>(pContext);
    if (pBuffer == nullptr || pBuffer->m_pData == nullptr) {
        return;
    }
    // Every buffer the output hands out is 2000 frames; a shorter one is
    // filled only as far as it goes rather than overrun.
    const int nFrames = std::max(0, pBuffer->m_nSize) / kBytesPerFrame;
    auto* pFrames = reinterpret_cast<int16_t*>(pBuffer->m_pData);
    if (!pApp->m_bMeasuring) {
        std::memset(pFrames, 0, static_cast<size_t>(nFrames) * kBytesPerFrame);
        return;
    }
    int32_t nPos = pApp->m_clickPos.load(std::memory_order_relaxed);
    for (int i = 0; i < nFrames; ++i) {
        int16_t value = 0;
        if (nPos < kClickSamples) {
            value = pApp->m_click[nPos++];
        }
        pFrames[2 * i] = value;
        pFrames[2 * i + 1] = value;
    }
    pApp->m_clickPos.store(nPos, std::memory_order_relaxed);
}

ImpulseResult CTarvoApp::MeasureLag(void (*pfnShowMeasuring)(void*), void* pContext) {
    // The last click's buffers may still be playing out (a tap right after
    // a measurement). start would wait for them inside the window, which
    // would then outlast the history and be refused; waiting here keeps the
    // window its own length. A run that never drains is start's to report.
    (void)m_waveOut.WaitUntilIdle(CWaveOutThread::kDrainWaitMs);
    m_clickPos = 0;
    if (pfnShowMeasuring != nullptr) {
        pfnShowMeasuring(pContext); // the UI thread is about to block: no tick could show it
    }
    BeginCaptureWindow();
    // start reports its own failure; the window still runs its length.
    const bool bStarted = m_waveOut.start(nullptr);
    Sleep(kCaptureWindowMs);
    EndCaptureWindow();
    m_waveOut.stop();
    // The first buffer, filled inside start, carries the whole click.
    const bool bClickPlayed =
        bStarted && m_waveOut.StartedAudible() && m_clickPos.load() >= kClickSamples;
    return AnalyseCaptureWindow(bClickPlayed);
}

bool CTarvoApp::AnalyserPresent() const {
    return m_inputDevice.IsOpen() && WaitForCaptureSetUp(0);
}

bool CTarvoApp::AnalyserMissing() const {
    // The window shows before the capture thread has found and set up an
    // analyser that is plugged in (about a tenth of a second); saying it is
    // missing meanwhile would flash a false alarm at every start.
    constexpr DWORD kFindingMs = 1000;
    return !AnalyserPresent() &&
           (m_pCaptureThread == nullptr || GetTickCount() - m_dwCaptureStartTicks >= kFindingMs);
}

void CTarvoApp::BeginCaptureWindow() {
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

void CTarvoApp::EndCaptureWindow() {
    m_bMeasuring = false;
}

ImpulseResult CTarvoApp::AnalyseCaptureWindow(bool bClickPlayed) {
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
    m_lagSeconds = result.found ? result.lagSeconds : 0.0;
    m_lastResult = result;
    m_bHaveResult = true;
    return result;
}
