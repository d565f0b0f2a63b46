#include "audio/WaveOutThread.h"
#include "audio/WaveOutThreadInternal.h"
#include "platform/clock/Clock.h"
#include "platform/waveout/WaveOutBackend.h"

using WaveOutThreadInternal::FreeHeader;
using WaveOutThreadInternal::kInStop;

bool CWaveOutThread::IsIdle() const {
    std::lock_guard lock(m_stateMutex);
    return m_hWaveOut == nullptr && m_nQueued == 0;
}

bool CWaveOutThread::FrameTimeNs(int64_t nFrame, int64_t& nNs) const {
    std::lock_guard lock(m_stateMutex);
    return m_hWaveOut != nullptr && WaveOutFrameTimeNs(m_hWaveOut, nFrame, nNs);
}

bool CWaveOutThread::WaitUntilIdle(DWORD dwTimeoutMs) const {
    std::unique_lock lock(m_stateMutex);
    const int64_t nDeadline = PlatformClock::NowNs() + PlatformClock::MsToNs(dwTimeoutMs);
    return PlatformClock::WaitUntil(m_stateChanged, lock, nDeadline,
                                    [&] { return m_hWaveOut == nullptr && m_nQueued == 0; });
}

bool CWaveOutThread::WaitUntilSettled(DWORD dwTimeoutMs) {
    std::unique_lock lock(m_stateMutex);
    const int64_t nDeadline = PlatformClock::NowNs() + PlatformClock::MsToNs(dwTimeoutMs);
    return PlatformClock::WaitUntil(m_stateChanged, lock, nDeadline,
                                    [&] { return SettledLocked(); });
}

bool CWaveOutThread::SettledLocked() const {
    // Nothing more will come back from the device: it is closed, or every
    // header out is one that failed to unprepare.
    return m_hWaveOut == nullptr ||
           (!m_bPlaying && m_nQueued == static_cast<int32_t>(m_stranded.size()));
}

bool CWaveOutThread::FinishEarlierRun() {
    // With the fill lock held, so the streaming thread is not half-way
    // through a returned header.
    std::vector<WAVEHDR*> stranded;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_hWaveOut == nullptr) {
            return true;
        }
        if (!SettledLocked()) {
            return false;
        }
    }
    const MMRESULT nResult = waveOutClose(m_hWaveOut);
    if (nResult != MMSYSERR_NOERROR) {
        QueueError(nResult, kInStop);
        return false;
    }
    {
        std::lock_guard lock(m_stateMutex);
        m_hWaveOut = nullptr;
        stranded.swap(m_stranded);
    }
    for (WAVEHDR* pHeader : stranded) {
        FreeHeader(pHeader); // back from a closed device: nobody else has it
    }
    m_nQueued -= static_cast<int32_t>(stranded.size());
    m_stateChanged.notify_all();
    return true;
}

void CWaveOutThread::StrandHeader(WAVEHDR* pHeader) {
    std::lock_guard lock(m_stateMutex);
    m_stranded.push_back(pHeader);
}

int CWaveOutThread::StrandedCount() const {
    std::lock_guard lock(m_stateMutex);
    return static_cast<int>(m_stranded.size());
}

void CWaveOutThread::NotifyStateChanged() {
    // Taken and released so that a waiter between its check and its sleep
    // cannot miss the change.
    { std::lock_guard lock(m_stateMutex); }
    m_stateChanged.notify_all();
}
