// The engine's inner state, by the names the engine gives it, for tests
// that set up or check what the program itself never exposes: the
// histories under their lock, the flags, the click and its position, the
// output's fill registration, the stored result and the input device.
#pragma once

#include "engine/MeasureEngine.h"

struct EngineProbe {
    explicit EngineProbe(CMeasureEngine& engine)
        : m_inputDevice(engine.m_inputDevice), m_capture(engine.m_capture),
          m_history1(engine.m_capture.m_history1), m_history2(engine.m_capture.m_history2),
          m_bStopCapture(engine.m_capture.m_bStopCapture), m_lock(engine.m_capture.m_lock),
          m_bMeasuring(engine.m_capture.m_bMeasuring), m_player(engine.m_player),
          m_waveOut(engine.m_player.m_waveOut), m_lastResult(engine.m_lastResult),
          m_bHaveResult(engine.m_bHaveResult), m_clickPos(engine.m_player.m_clickPos),
          m_click(engine.m_player.m_click) {}

    CKtxInputDevice& m_inputDevice;
    CCaptureWindow& m_capture;
    int16_t (&m_history1)[kHistorySamples];
    int16_t (&m_history2)[kHistorySamples];
    std::atomic<int32_t>& m_bStopCapture;
    CCriticalSection& m_lock;
    std::atomic<bool>& m_bMeasuring;
    CClickPlayer& m_player;
    CWaveOutThread& m_waveOut;
    ImpulseResult& m_lastResult;
    bool& m_bHaveResult;
    std::atomic<int32_t>& m_clickPos;
    const int16_t (&m_click)[kClickSamples];
};
