// The engine's voice: the test click and the wave-out streaming thread
// that plays it. The click is rendered once; each measurement rewinds it,
// and the fill plays it from the first buffer of the capture window on,
// silence before and after.
#pragma once

#include "audio/WaveOutThread.h"
#include "engine/analysis/CaptureFormat.h"
#include "signal/SignalState.h"

#include <atomic>
#include <cstdint>

class CClickPlayer {
public:
    // bMeasuring is the capture window's flag: the fill plays the click
    // only while it is set. It must outlive this object.
    explicit CClickPlayer(const std::atomic<bool>& bMeasuring);
    CClickPlayer(const CClickPlayer&) = delete;
    CClickPlayer& operator=(const CClickPlayer&) = delete;

    // Waits for the last click's buffers to play out, then sets the click
    // back to its first sample. Before the capture window opens.
    void Rewind();
    // Opens the output and primes it; the first buffer carries the whole
    // click. False when the output did not start (it reports that itself).
    bool Start() { return m_waveOut.start(nullptr); }
    void Stop() { m_waveOut.stop(); }
    // After a Start that succeeded: the whole click went to an output where
    // it can be heard.
    bool PlayedWholeClick() const;
    // After a Start that succeeded: the platform time at which the click's
    // first sample leaves the output, once the output can tell.
    bool ClickLeavesAtNs(int64_t& nNs) const { return m_waveOut.FrameTimeNs(0, nNs); }

    // The output's fill callback; pContext is the player.
    static void FillOutputBuffer(OutputBuffer* pBuffer, void* pContext);

private:
    friend struct EngineProbe;

    const std::atomic<bool>& m_bMeasuring;
    CWaveOutThread m_waveOut;
    SignalState m_signal;
    std::atomic<int32_t> m_clickPos{0};
    int16_t m_click[kClickSamples]{};
};
