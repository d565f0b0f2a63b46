#include "platform/waveout/PacedWaveOutStream.h"

#include "platform/clock/Clock.h"

#include <system_error>

CPacedWaveOutStream::CPacedWaveOutStream(const WAVEFORMATEX& format, CWaveOutSink& sink)
    : m_format(format), m_sink(sink) {}

CPacedWaveOutStream::~CPacedWaveOutStream() {
    {
        std::lock_guard guard(m_mutex);
        m_bEnding = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

MMRESULT CPacedWaveOutStream::Start() {
    try {
        m_thread = std::thread(&CPacedWaveOutStream::Pace, this);
    } catch (const std::system_error&) {
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT CPacedWaveOutStream::Write(WAVEHDR& header) {
    const int64_t nRate = m_format.nSamplesPerSec;
    const int64_t nFrames = header.dwBufferLength / m_format.nBlockAlign;
    {
        std::lock_guard guard(m_mutex);
        // Frames on the platform clock's timeline: at 44100 the acoustic scene's.
        const int64_t nNow = PlatformClock::NsToFrames(PlatformClock::NowNs(), nRate);
        int64_t nStart = m_nNextFrame;
        if (nStart < nNow) {
            // Ran dry: the device starts again once it has the buffer.
            nStart =
                nNow + PlatformClock::MsToNs(kStartLeadMs) * nRate / PlatformClock::kNsPerSecond;
        }
        m_nNextFrame = nStart + nFrames;
        // Heard before it is queued, so the pacing thread cannot report it
        // (and the owner free it) while OnScheduled still reads it.
        OnScheduled(header, nStart);
        Push({&header, PlatformClock::FramesToNs(m_nNextFrame, nRate)});
    }
    m_wake.notify_all();
    return MMSYSERR_NOERROR;
}

void CPacedWaveOutStream::Push(const Pending& pending) {
    if (m_nCount == m_ring.size()) {
        std::vector<Pending> bigger(m_ring.empty() ? 8 : m_ring.size() * 2);
        for (size_t i = 0; i < m_nCount; ++i) {
            bigger[i] = m_ring[(m_nHead + i) % m_ring.size()];
        }
        m_ring.swap(bigger);
        m_nHead = 0;
    }
    m_ring[(m_nHead + m_nCount) % m_ring.size()] = pending;
    ++m_nCount;
}

CPacedWaveOutStream::Pending CPacedWaveOutStream::Pop() {
    Pending pending = m_ring[m_nHead];
    m_ring[m_nHead] = {}; // holds no stale pointer to a buffer it no longer has
    m_nHead = (m_nHead + 1) % m_ring.size();
    --m_nCount;
    return pending;
}

void CPacedWaveOutStream::Pace() {
    std::unique_lock lock(m_mutex);
    while (!m_bEnding) {
        if (m_nCount == 0) {
            m_wake.wait(lock, [&] { return m_bEnding || m_nCount > 0; });
            continue;
        }
        const int64_t nDue = m_ring[m_nHead].nEndNs;
        if (PlatformClock::NowNs() < nDue) {
            PlatformClock::WaitUntil(m_wake, lock, nDue, [&] { return m_bEnding; });
            continue;
        }
        WAVEHDR* pHeader = Pop().pHeader;
        // Reported without the lock: the owner may write the next buffer
        // from inside the report.
        lock.unlock();
        m_sink.OnHeaderPlayed(pHeader);
        lock.lock();
    }
}
