// A stream that plays at real-time pace on the platform clock, for
// backends that have no hardware to pace them: each written buffer is
// scheduled on a timeline of frames, right after the previous one, or a few
// milliseconds after "now" when the stream has run dry, and counts as
// played when the platform clock reaches its end.
//
// Implements: scheduling and the played position, with waits that honour
// the clock's speed. Lacks: any sound; a derived backend hears each buffer
// through OnScheduled.
#pragma once

#include "platform/waveout/WaveOutBackend.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CPacedWaveOutStream : public CWaveOutStream {
public:
    // How far after "now" a buffer starts when the stream has run dry.
    static constexpr int64_t kStartLeadMs = 5;

    explicit CPacedWaveOutStream(const WAVEFORMATEX& format);
    CPacedWaveOutStream(const CPacedWaveOutStream&) = delete;
    CPacedWaveOutStream& operator=(const CPacedWaveOutStream&) = delete;

    MMRESULT Write(const WAVEHDR& header) override;
    MMRESULT PlayedFrames(int64_t& nPlayed) override;
    void WaitForPlayed(int64_t nFrame) override;
    void Interrupt() override;
    // Exact: the frame's place on the timeline, for frames of the stream's
    // first run and of its current one (between, runs that ran dry are
    // forgotten).
    bool FrameTimeNs(int64_t nFrame, int64_t& nNs) override;

protected:
    const WAVEFORMATEX& Format() const { return m_format; }

    // The header's whole frames will sound from timeline frame nStartFrame
    // on. Called inside Write.
    virtual void OnScheduled(const WAVEHDR& header, int64_t nStartFrame) {
        (void)header;
        (void)nStartFrame;
    }

private:
    int64_t NowFrame() const;

    const WAVEFORMATEX m_format;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    int64_t m_nWritten = 0; // frames given to Write
    // Timeline frame of written frame 0, as if the stream had never run
    // dry: moved on at each restart after a dry spell.
    int64_t m_nOffset = 0;
    // Frames written before the last restart: all played by then.
    int64_t m_nFloor = 0;
    bool m_bInterrupted = false;
    // The first run: timeline frame of written frame 0, and its length
    // until the stream first ran dry (-1 while it has not).
    int64_t m_nFirstOffset = 0;
    int64_t m_nFirstEnd = -1;
};
