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
    while (!m_inputDevice.IsOpen()) {
        Sleep(kPollMs);
    }
    m_inputDevice.SetInputMode(4, true);
    m_inputDevice.SetGains(20, 20);
    m_inputDevice.SetCaptureFormat(false, 1, 1, kBlockSamples);
    std::lock_guard guard(m_lock);
    std::memset(m_history1, 0, sizeof m_history1);
    std::memset(m_history2, 0, sizeof m_history2);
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
            // A read that delivered nothing (the device went away under
            // it) must not append the previous block a second time: stale
            // samples would be taken for the click's arrival.
            AppendBlocks();
        }
    } while (m_bStopCapture == 0);
}

void CTarvoApp::AppendBlocks() {
    std::lock_guard guard(m_lock);
    RectifySlideAppend(m_history1, m_captureBlock1);
    RectifySlideAppend(m_history2, m_captureBlock2);
}
