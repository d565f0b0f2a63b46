// The application object's inner state, by the names the engine gives it,
// for tests that set up or check what the program itself never exposes:
// the histories under their lock, the flags, the click and its position,
// the output's fill registration, the stored lag and the input device.
#pragma once

#include "engine/TarvoApp.h"

struct EngineProbe {
    explicit EngineProbe(CTarvoApp& app)
        : m_inputDevice(app.m_inputDevice), m_capture(app.m_capture),
          m_history1(app.m_capture.m_history1), m_history2(app.m_capture.m_history2),
          m_bStopCapture(app.m_capture.m_bStopCapture), m_lock(app.m_capture.m_lock),
          m_bMeasuring(app.m_capture.m_bMeasuring), m_player(app.m_player),
          m_waveOut(app.m_player.m_waveOut), m_lagSeconds(app.m_lagSeconds),
          m_clickPos(app.m_player.m_clickPos), m_click(app.m_player.m_click) {}

    CKtxInputDevice& m_inputDevice;
    CCaptureWindow& m_capture;
    int16_t (&m_history1)[kHistorySamples];
    int16_t (&m_history2)[kHistorySamples];
    std::atomic<int32_t>& m_bStopCapture;
    CCriticalSection& m_lock;
    std::atomic<bool>& m_bMeasuring;
    CClickPlayer& m_player;
    CWaveOutThread& m_waveOut;
    double& m_lagSeconds;
    std::atomic<int32_t>& m_clickPos;
    const int16_t (&m_click)[kClickSamples];
};
