#include "engine/CaptureStep.h"
#include "engine/TarvoApp.h"

#include <cstring>
#include <mutex>

namespace {
constexpr DWORD kPollMs = 100;
}

UINT CTarvoApp::CaptureThreadProc(LPVOID pParam) {
    static_cast<CTarvoApp*>(pParam)->RunCapture();
    return 0;
}

void CTarvoApp::RunCapture() {
    SetUpCapture();
    if (m_bStopCapture == 0) {
        CaptureLoop();
    }
    m_bStopCapture = 0; // acknowledges the stop to ExitInstance
}

void CTarvoApp::SetUpCapture() {
    m_inputDevice.Open(); // the watcher opens the driver when it arrives
    // A stop request must not wait for an analyser that never comes.
    while (m_bStopCapture == 0 && !m_inputDevice.IsOpen()) {
        Sleep(kPollMs);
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

void CTarvoApp::CaptureLoop() {
    do {
        while (m_bStopCapture == 0 && !m_inputDevice.IsOpen()) {
            Sleep(kPollMs);
        }
        const bool bDelivered = m_inputDevice.ReadBlocks(m_captureBlock1, m_captureBlock2,
                                                         static_cast<int>(sizeof m_captureBlock1));
        if (!m_bMeasuring) {
            Sleep(kPollMs);
        } else if (bDelivered) {
            AppendBlocks();
        } else {
            // A read that delivered nothing (the device went away under
            // it) must not append the previous block a second time: stale
            // samples would be taken for the click's arrival. Reads that
            // fail at once would otherwise spin this thread; the driver
            // keeps a backlog, so pausing loses no block.
            Sleep(kPollMs);
        }
    } while (m_bStopCapture == 0);
}

void CTarvoApp::AppendBlocks() {
    std::lock_guard guard(m_lock);
    RectifySlideAppend(m_history1, m_captureBlock1);
    RectifySlideAppend(m_history2, m_captureBlock2);
}
