#include "engine/CaptureStep.h"
#include "engine/CaptureWindow.h"
#include "platform/kernel/Kernel.h"

#include <cstring>
#include <mutex>

namespace {
constexpr DWORD kPollMs = 100;
}

UINT CCaptureWindow::CaptureThreadProc(LPVOID pParam) {
    static_cast<CCaptureWindow*>(pParam)->RunCapture();
    return 0;
}

void CCaptureWindow::RunCapture() {
    SetUpCapture();
    if (m_bStopCapture == 0) {
        CaptureLoop();
    }
    m_bStopCapture = 0; // acknowledges the stop to ExitInstance
}

void CCaptureWindow::SetUpCapture() {
    m_inputDevice.Open(); // the watcher opens the driver when it arrives
    // A stop request must not wait for an analyser that never comes.
    while (m_bStopCapture == 0 && !m_inputDevice.WaitUntilOpen(kPollMs)) {
    }
    if (m_bStopCapture != 0) {
        return;
    }
    m_inputDevice.SetInputMode(4, true);
    m_inputDevice.SetGains(20, 20);
    m_inputDevice.SetCaptureFormat(false, 1, 1, kBlockSamples);
    {
        std::lock_guard guard(m_lock);
        std::memset(m_history1, 0, sizeof m_history1);
        std::memset(m_history2, 0, sizeof m_history2);
    }
    if (m_hSetUpSent != nullptr) {
        SetEvent(m_hSetUpSent);
    }
}

void CCaptureWindow::CaptureLoop() {
    do {
        while (m_bStopCapture == 0 && !m_inputDevice.IsOpen()) {
            if (m_bMeasuring) {
                BreakWindow(m_nWindow); // the blocks of this wait are lost to it
            }
            (void)m_inputDevice.WaitUntilOpen(kPollMs); // wakes as it arrives
        }
        const uint32_t nStreamSerial = m_inputDevice.StreamSerial();
        const bool bDelivered = m_inputDevice.ReadBlocks(m_captureBlock1, m_captureBlock2,
                                                         static_cast<int>(sizeof m_captureBlock1));
        if (m_bMeasuring) {
            // Read after m_bMeasuring: at least the window that set it.
            const uint32_t nWindow = m_nWindow;
            RecordBlocks(nWindow, bDelivered && m_inputDevice.StreamSerial() == nStreamSerial,
                         nStreamSerial);
        }
        // A read that delivered blocks until its block is complete, which
        // paces the loop. A pause after it as well would let the reader fall
        // a little further behind the device with every block while idle,
        // until a measurement began with old blocks queued and its window
        // outgrew the history. Reads that fail at once would spin this
        // thread; the driver keeps a backlog, so pausing loses no block.
        if (!bDelivered) {
            Sleep(kPollMs);
        }
    } while (m_bStopCapture == 0);
}

void CCaptureWindow::RecordBlocks(uint32_t nWindow, bool bDelivered, uint32_t nStreamSerial) {
    std::lock_guard guard(m_lock);
    if (m_nWindow != nWindow) {
        return; // read for a window that has ended since; older than this one
    }
    // A read that delivered nothing leaves a hole; so does a block from
    // another stream than the window's earlier ones. Appending around the
    // hole would join blocks that do not follow each other in time.
    if (!bDelivered || (m_nWindowBlocks > 0 && nStreamSerial != m_nWindowStream)) {
        m_bWindowBroken = true;
    }
    // One block more than the history holds would push out the window's
    // first block, where the click begins (a window kept open too long):
    // a click cut at the front of the history gives a wrong lag.
    if (m_nWindowBlocks == kHistorySamples / kBlockSamples) {
        m_bWindowBroken = true;
    }
    if (m_bWindowBroken) {
        return;
    }
    m_nWindowStream = nStreamSerial;
    ++m_nWindowBlocks;
    RectifySlideAppend(m_history1, m_captureBlock1);
    RectifySlideAppend(m_history2, m_captureBlock2);
}

void CCaptureWindow::BreakWindow(uint32_t nWindow) {
    std::lock_guard guard(m_lock);
    if (m_nWindow == nWindow) {
        m_bWindowBroken = true;
    }
}
