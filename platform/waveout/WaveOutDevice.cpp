#include "platform/waveout/WaveOutDevice.h"

#include "platform/kernel/Kernel.h"
#include "platform/thread/StartThread.h"

CWaveOutDevice::~CWaveOutDevice() {
    StopReporting();
}

MMRESULT CWaveOutDevice::Open(const WAVEFORMATEX& format) {
    m_nBlockAlign = format.nBlockAlign;
    const MMRESULT result = m_pBackend->Open(format, m_pStream);
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    if (!StartThread(m_reporter, [this] { Report(); })) {
        // Closed before anything was written; its own error cannot be told.
        (void)m_pStream->Close();
        m_pStream.reset();
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

void CWaveOutDevice::StopReporting() {
    CWaveOutStream* pStream = nullptr;
    {
        std::lock_guard guard(m_mutex);
        m_bEnding = true;
        pStream = m_pStream.get();
    }
    m_wake.notify_all();
    if (pStream != nullptr) {
        pStream->Interrupt();
    }
    if (m_reporter.joinable()) {
        m_reporter.join();
    }
}

bool CWaveOutDevice::FrameTimeNs(int64_t nFrame, int64_t& nNs) {
    std::lock_guard guard(m_mutex);
    return m_pStream && m_pStream->FrameTimeNs(nFrame, nNs);
}

MMRESULT CWaveOutDevice::Prepare(WAVEHDR& header) {
    std::lock_guard guard(m_mutex);
    if (!m_pStream) {
        return MMSYSERR_INVALHANDLE;
    }
    if ((header.dwFlags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    if ((header.dwFlags & WHDR_PREPARED) != 0) {
        return MMSYSERR_NOERROR; // preparing twice is harmless
    }
    const MMRESULT result = m_pStream->Prepare(header);
    if (result == MMSYSERR_NOERROR) {
        header.dwFlags |= WHDR_PREPARED;
    }
    return result;
}

MMRESULT CWaveOutDevice::Unprepare(WAVEHDR& header) {
    std::lock_guard guard(m_mutex);
    if (!m_pStream) {
        return MMSYSERR_INVALHANDLE;
    }
    if ((header.dwFlags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    if ((header.dwFlags & WHDR_PREPARED) == 0) {
        return MMSYSERR_NOERROR;
    }
    const MMRESULT result = m_pStream->Unprepare(header);
    if (result == MMSYSERR_NOERROR) {
        header.dwFlags &= ~WHDR_PREPARED;
    }
    return result;
}

MMRESULT CWaveOutDevice::Write(WAVEHDR& header) {
    {
        std::lock_guard guard(m_mutex);
        if (!m_pStream) {
            return MMSYSERR_INVALHANDLE;
        }
        if ((header.dwFlags & WHDR_PREPARED) == 0) {
            return WAVERR_UNPREPARED;
        }
        if ((header.dwFlags & WHDR_INQUEUE) != 0) {
            return WAVERR_STILLPLAYING;
        }
        if (m_nFailure != MMSYSERR_NOERROR) {
            return m_nFailure; // the device failed or left: nothing more plays
        }
        const MMRESULT result = m_pStream->Write(header);
        if (result != MMSYSERR_NOERROR) {
            return result;
        }
        header.dwFlags = (header.dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        m_nWrittenFrames += header.dwBufferLength / m_nBlockAlign;
        Push({&header, m_nWrittenFrames});
    }
    m_wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT CWaveOutDevice::Close() {
    {
        std::lock_guard guard(m_mutex);
        if (!m_pStream) {
            return MMSYSERR_INVALHANDLE;
        }
        if (m_nCount > 0) {
            return WAVERR_STILLPLAYING;
        }
        const MMRESULT result = m_pStream->Close();
        if (result != MMSYSERR_NOERROR) {
            return result; // still open, as a device that refuses to close is
        }
    }
    // The reporter is stopped without the lock (it takes it), then the
    // stream goes: nothing asks it anything after the join.
    StopReporting();
    std::unique_ptr<CWaveOutStream> pClosed;
    {
        std::lock_guard guard(m_mutex);
        pClosed = std::move(m_pStream);
    }
    return MMSYSERR_NOERROR;
}

void CWaveOutDevice::Push(const Queued& queued) {
    if (m_nCount == m_ring.size()) {
        std::vector<Queued> bigger(m_ring.empty() ? 8 : m_ring.size() * 2);
        for (size_t i = 0; i < m_nCount; ++i) {
            bigger[i] = m_ring[(m_nHead + i) % m_ring.size()];
        }
        m_ring.swap(bigger);
        m_nHead = 0;
    }
    m_ring[(m_nHead + m_nCount) % m_ring.size()] = queued;
    ++m_nCount;
}

WAVEHDR* CWaveOutDevice::PopDoneLocked() {
    WAVEHDR* pHeader = m_ring[m_nHead].pHeader;
    m_ring[m_nHead] = {}; // holds no stale pointer to a header it no longer has
    m_nHead = (m_nHead + 1) % m_ring.size();
    --m_nCount;
    pHeader->dwFlags = (pHeader->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    return pHeader;
}

void CWaveOutDevice::Report() {
    std::unique_lock lock(m_mutex);
    while (!m_bEnding) {
        if (m_nCount == 0) {
            m_wake.wait(lock, [&] { return m_bEnding || m_nCount > 0; });
            continue;
        }
        const int64_t nTarget = m_ring[m_nHead].nEndFrame;
        CWaveOutStream* pStream = m_pStream.get(); // stays until this thread is joined
        lock.unlock();
        // The stream is asked without the lock, so a Write can go on while
        // it answers or waits.
        int64_t nPlayed = 0;
        const MMRESULT result = pStream->PlayedFrames(nPlayed);
        if (result == MMSYSERR_NOERROR && nPlayed < nTarget) {
            pStream->WaitForPlayed(nTarget);
            lock.lock();
            continue;
        }
        lock.lock();
        if (result != MMSYSERR_NOERROR && m_nFailure == MMSYSERR_NOERROR) {
            m_nFailure = result;
        }
        // Every header the position has passed goes back, oldest first; a
        // failed device hands them all back, as nothing more will play.
        while (m_nCount > 0 &&
               (m_nFailure != MMSYSERR_NOERROR || m_ring[m_nHead].nEndFrame <= nPlayed)) {
            WAVEHDR* pHeader = PopDoneLocked();
            // Posted without the lock: the owner may write the next buffer
            // at once. Once posted, the header is the owner's again.
            lock.unlock();
            Post(MM_WOM_DONE, reinterpret_cast<LPARAM>(pHeader));
            lock.lock();
        }
    }
}

void CWaveOutDevice::Post(UINT nMsg, LPARAM lParam) const {
    if (m_dwCallbackThread == 0) {
        return;
    }
    // A message to a thread that has ended is lost, as on the platform; the
    // device has no one else to tell.
    (void)PostThreadMessageW(m_dwCallbackThread, nMsg, reinterpret_cast<WPARAM>(m_hwo), lParam);
}
