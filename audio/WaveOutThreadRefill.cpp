#include "audio/WaveOutThread.h"
#include "audio/WaveOutThreadInternal.h"

#include <algorithm>

using WaveOutThreadInternal::FreeHeader;
using WaveOutThreadInternal::kInAddOutputBufferToQueue;
using WaveOutThreadInternal::kInOnWomDone;
using WaveOutThreadInternal::kInStop;
using WaveOutThreadInternal::NewHeader;

int CWaveOutThread::AddOutputBufferToQueue(OutputBuffer* pBuffer) {
    const CErrorsAfterUnlock errors(*this);
    CCriticalSectionGuard guard(m_fillLock);
    if (pBuffer == nullptr || pBuffer->m_pData == nullptr) {
        return m_nQueued;
    }
    BYTE* const pData = pBuffer->m_pData;
    const int32_t nSize = pBuffer->m_nSize;
    pBuffer->m_bOwnsData = false; // the header takes the bytes, or they are freed here
    if (nSize <= 0) {
        OutputBuffer::FreeData(pData);
        return m_nQueued;
    }
    WAVEHDR* pHeader = NewHeader(pData, nSize, nSize);
    if (pHeader == nullptr) {
        OutputBuffer::FreeData(pData);
        return 0;
    }
    const int nBefore = QueueHeader(pHeader);
    return nBefore >= 0 ? nBefore : m_nQueued.load();
}

int CWaveOutThread::QueueHeader(WAVEHDR* pHeader) {
    pHeader->dwFlags = 0;
    MMRESULT nResult = waveOutPrepareHeader(m_hWaveOut, pHeader, sizeof(WAVEHDR));
    if (nResult != MMSYSERR_NOERROR) {
        QueueError(nResult, kInAddOutputBufferToQueue);
        FreeHeader(pHeader); // nobody else will ever see these bytes
        return -1;
    }
    nResult = waveOutWrite(m_hWaveOut, pHeader, sizeof(WAVEHDR));
    if (nResult != MMSYSERR_NOERROR) {
        QueueError(nResult, kInAddOutputBufferToQueue);
        // The header is not in the device's queue, so it is ours to free
        // whether or not the device lets go of its preparation.
        (void)waveOutUnprepareHeader(m_hWaveOut, pHeader, sizeof(WAVEHDR));
        FreeHeader(pHeader);
        return -1;
    }
    return m_nQueued.fetch_add(1);
}

void CWaveOutThread::OnWOM_DONE(WPARAM, LPARAM lParam) {
    const CErrorsAfterUnlock errors(*this);
    {
        CCriticalSectionGuard guard(m_fillLock);
        HandleDone(reinterpret_cast<WAVEHDR*>(lParam));
    }
    NotifyStateChanged();
}

void CWaveOutThread::HandleDone(WAVEHDR* pHeader) {
    const MMRESULT nResult = waveOutUnprepareHeader(m_hWaveOut, pHeader, sizeof(WAVEHDR));
    if (nResult != MMSYSERR_NOERROR) {
        QueueError(nResult, kInOnWomDone);
        StrandHeader(pHeader);
        return;
    }
    --m_nQueued;
    if (m_bPlaying) {
        switch (RefillInPlace(pHeader)) {
        case Refill::Queued:
            return;
        case Refill::Ended:
            stop();
            FreeHeader(pHeader);
            break;
        case Refill::Lost:
            // Freed already. With nothing left in the device no buffer will
            // come back to carry streaming on: end it.
            if (m_nQueued == StrandedCount()) {
                stop();
            }
            break;
        }
    } else {
        FreeHeader(pHeader);
    }
    CloseIfDrained();
}

CWaveOutThread::Refill CWaveOutThread::RefillInPlace(WAVEHDR* pHeader) {
    const auto nCapacity = static_cast<int32_t>(pHeader->dwUser);
    OutputBuffer buffer(reinterpret_cast<BYTE*>(pHeader->lpData), nCapacity);
    m_pfnFill(&buffer, m_pFillContext);
    if (buffer.m_nSize <= 0) {
        return Refill::Ended;
    }
    pHeader->dwBufferLength = static_cast<DWORD>(std::min(buffer.m_nSize, nCapacity));
    return QueueHeader(pHeader) >= 0 ? Refill::Queued : Refill::Lost;
}

void CWaveOutThread::CloseIfDrained() {
    if (m_nQueued == 0 && !m_bPlaying) {
        CloseDevice();
    }
}

void CWaveOutThread::CloseDevice() {
    const MMRESULT nResult = waveOutClose(m_hWaveOut);
    if (nResult != MMSYSERR_NOERROR) {
        // Still open: the next start (or the destructor) tries again.
        QueueError(nResult, kInStop);
        return;
    }
    {
        std::lock_guard lock(m_stateMutex);
        m_hWaveOut = nullptr;
    }
    m_stateChanged.notify_all();
}
