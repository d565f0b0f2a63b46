/*
 * Maps written frames onto the platform clock's frame timeline: written frame n sounds at timeline
 * frame m_nOffset + n, and Write moves m_nOffset whenever the stream has run dry. PlayedFrames,
 * WaitForPlayed and FrameTimeNs read the clock and convert through that offset under m_mutex, so
 * the played position follows the clock alone.
 */
#include "platform/waveout/PacedWaveOutStream.h"

#include "platform/clock/Clock.h"

#include <algorithm>

CPacedWaveOutStream::CPacedWaveOutStream(const WAVEFORMATEX& format) : m_format(format) {}

int64_t CPacedWaveOutStream::NowFrame() const {
    // Frames on the platform clock's timeline: at 44100 the acoustic scene's.
    return PlatformClock::NsToFrames(PlatformClock::NowNs(), m_format.nSamplesPerSec);
}

MMRESULT CPacedWaveOutStream::Write(const WAVEHDR& header) {
    const int64_t nRate = m_format.nSamplesPerSec;
    const int64_t nFrames = header.dwBufferLength / m_format.nBlockAlign;
    std::lock_guard guard(m_mutex);
    const int64_t nNow = NowFrame();
    // The end of all written frames lies before now, so every buffer has already finished.
    if (m_nWritten == 0 || m_nOffset + m_nWritten < nNow) {
        // Ran dry (or never ran): the device starts again once it has the
        // buffer, a little after now.
        const int64_t nStart =
            nNow + PlatformClock::MsToNs(kStartLeadMs) * nRate / PlatformClock::kNsPerSecond;
        if (m_nWritten == 0) {
            m_nFirstOffset = nStart;
        } else if (m_nFirstEnd < 0) {
            m_nFirstEnd = m_nWritten;
        }
        m_nFloor = m_nWritten;
        // Example: with 1000 frames written and nStart 50000, m_nOffset becomes 49000, so frame
        // 1000 sounds at timeline frame 50000.
        m_nOffset = nStart - m_nWritten;
    }
    OnScheduled(header, m_nOffset + m_nWritten);
    m_nWritten += nFrames;
    return MMSYSERR_NOERROR;
}

MMRESULT CPacedWaveOutStream::PlayedFrames(int64_t& nPlayed) {
    std::lock_guard guard(m_mutex);
    // The clamp does two things. It keeps the position from falling below m_nFloor during the
    // start lead, while now is still before the restart. It also keeps it from passing what was
    // written.
    nPlayed = std::clamp(NowFrame() - m_nOffset, m_nFloor, m_nWritten);
    return MMSYSERR_NOERROR;
}

void CPacedWaveOutStream::WaitForPlayed(int64_t nFrame) {
    std::unique_lock lock(m_mutex);
    const int64_t nDueNs = PlatformClock::FramesToNs(m_nOffset + nFrame, m_format.nSamplesPerSec);
    PlatformClock::WaitUntil(m_wake, lock, nDueNs, [&] { return m_bInterrupted; });
}

bool CPacedWaveOutStream::FrameTimeNs(int64_t nFrame, int64_t& nNs) {
    std::lock_guard guard(m_mutex);
    const int64_t nRate = m_format.nSamplesPerSec;
    if (nFrame >= m_nFloor && nFrame < m_nWritten) {
        nNs = PlatformClock::FramesToNs(m_nOffset + nFrame, nRate);
        return true;
    }
    if (nFrame >= 0 && nFrame < m_nFirstEnd) {
        nNs = PlatformClock::FramesToNs(m_nFirstOffset + nFrame, nRate);
        return true;
    }
    return false;
}

void CPacedWaveOutStream::Interrupt() {
    {
        std::lock_guard guard(m_mutex);
        m_bInterrupted = true;
    }
    // The flag is set under the lock before the notify, so a wait cannot check the flag and then
    // sleep past it.
    m_wake.notify_all();
}
