// A stream that plays at real-time pace on the platform clock, for
// backends that have no hardware to pace them: each written buffer is
// scheduled on a timeline of frames, right after the previous one, or a few
// milliseconds after "now" when the stream has run dry, and is reported
// played when the platform clock reaches its end. A thread of the stream
// waits for those moments; the destructor ends and joins it.
//
// Implements: scheduling, pacing and the played reports. Lacks: any sound;
// a derived backend hears each buffer through OnScheduled.
#pragma once

#include "platform/waveout/WaveOutBackend.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CPacedWaveOutStream : public CWaveOutStream {
public:
    // How far after "now" a buffer starts when the stream has run dry.
    static constexpr int64_t kStartLeadMs = 5;

    CPacedWaveOutStream(const WAVEFORMATEX& format, CWaveOutSink& sink);
    ~CPacedWaveOutStream() override;
    // Starts the pacing thread; a backend calls it once, before handing the
    // stream out. MMSYSERR_NOMEM when the system has no thread to spare.
    MMRESULT Start();
    CPacedWaveOutStream(const CPacedWaveOutStream&) = delete;
    CPacedWaveOutStream& operator=(const CPacedWaveOutStream&) = delete;

    MMRESULT Write(WAVEHDR& header) override;

protected:
    const WAVEFORMATEX& Format() const { return m_format; }

    // The header's whole frames will sound from nStartFrame on. Called on
    // the writer's thread, before the header can be reported played.
    virtual void OnScheduled(const WAVEHDR& header, int64_t nStartFrame) {
        (void)header;
        (void)nStartFrame;
    }

private:
    struct Pending {
        WAVEHDR* pHeader;
        int64_t nEndNs;
    };

    void Pace();
    void Push(const Pending& pending);
    Pending Pop();

    const WAVEFORMATEX m_format;
    CWaveOutSink& m_sink;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // A ring that grows only when full, so steady streaming allocates
    // nothing once three buffers have been in flight.
    std::vector<Pending> m_ring;
    size_t m_nHead = 0;
    size_t m_nCount = 0;
    // Where a buffer written now would continue. It starts in the past, so
    // that the first buffer gets the start-up lead even at platform time 0.
    int64_t m_nNextFrame = INT64_MIN;
    bool m_bEnding = false;
    std::thread m_thread; // last: started once everything above exists
};
