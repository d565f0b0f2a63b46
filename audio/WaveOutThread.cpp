#include "audio/WaveOutThread.h"

#include "audio/WaveOutThreadInternal.h"
#include "platform/waveout/WaveOutBackend.h"

#include <algorithm>
#include <cstring>

using WaveOutThreadInternal::kInStart;
using WaveOutThreadInternal::NewHeader;

constinit const AFX_THREADMSGMAP_ENTRY CWaveOutThread::messageEntries[] = {
    ThreadMessage<&CWaveOutThread::OnWOM_DONE>(MM_WOM_DONE),
};
constinit const AFX_THREADMSGMAP CWaveOutThread::messageMap{&CWinThread::messageMap,
                                                            messageEntries};

CWaveOutThread::CWaveOutThread() {
    InitializeCriticalSection(&m_fillLock);
    // Cleared before the thread exists, so that it can never delete this
    // member of its owner.
    m_bAutoDelete = FALSE;
    if (CreateThread(0, 0, nullptr)) {
        // The device's messages go to the id that InitInstance stores; start
        // needs it, so the object is ready only once the thread has run it.
        m_nThreadId.wait(0);
    }
}

CWaveOutThread::~CWaveOutThread() {
    stop();
    // The device writes into headers until it hands them back: let the last
    // run drain before the thread that takes them back goes away.
    (void)WaitUntilSettled(kDrainWaitMs); // a device that never returns them is handled below
    if (m_hThread != nullptr && PostThreadMessage(WM_QUIT, 0, 0)) {
        (void)WaitForSingleObject(m_hThread, INFINITE); // our own live thread
    }
    {
        const CErrorsAfterUnlock errors(*this);
        CCriticalSectionGuard guard(m_fillLock);
        // Buffers that a device still holds cannot be freed safely and are
        // left to it; everything else goes now.
        (void)FinishEarlierRun();
    }
    DeleteCriticalSection(&m_fillLock);
}

BOOL CWaveOutThread::InitInstance() {
    m_nThreadId = GetCurrentThreadId();
    m_nThreadId.notify_all();
    return TRUE;
}

const AFX_THREADMSGMAP* CWaveOutThread::GetMessageMap() const {
    return &messageMap;
}

void CWaveOutThread::stop() {
    m_bPlaying = false;
}

bool CWaveOutThread::start(const WAVEFORMATEX* pwfx) {
    if (m_bPlaying || m_pfnFill == nullptr || m_pFillContext == nullptr || m_nThreadId == 0) {
        return false;
    }
    if (!WaitUntilSettled(kDrainWaitMs)) {
        return false; // the earlier run still has buffers in the device
    }
    const CErrorsAfterUnlock errors(*this); // shown once the fill lock is released
    CCriticalSectionGuard guard(m_fillLock);
    if (!FinishEarlierRun()) {
        return false;
    }
    if (pwfx != nullptr) {
        std::memcpy(&m_format.m_wfx, pwfx, sizeof(WAVEFORMATEX));
    }
    HWAVEOUT hWaveOut = nullptr;
    const MMRESULT nResult =
        waveOutOpen(&hWaveOut, WAVE_MAPPER, &m_format.m_wfx, m_nThreadId, 0, CALLBACK_THREAD);
    if (nResult != MMSYSERR_NOERROR) {
        QueueError(nResult, kInStart);
        return false;
    }
    m_bAudible = WaveOutMakesSound(hWaveOut);
    {
        std::lock_guard lock(m_stateMutex); // IsIdle may be asked from anywhere
        m_hWaveOut = hWaveOut;
    }
    m_bPlaying = true;
    if (Prime() == 0) {
        // No buffer will come back to close the device: close it here.
        m_bPlaying = false;
        CloseDevice();
        return false;
    }
    return true;
}

int CWaveOutThread::Prime() {
    const int64_t nBytes =
        static_cast<int64_t>(m_format.m_wfx.nBlockAlign) * m_format.m_nFramesPerBuffer;
    const int32_t nCapacity = nBytes <= INT32_MAX ? static_cast<int32_t>(nBytes) : 0;
    int nQueued = 0;
    for (int i = 0; i < kBuffersInFlight; ++i) {
        // Not owning: once queued, the header carries the bytes.
        OutputBuffer buffer(nCapacity, false);
        BYTE* const pData = buffer.m_pData;
        if (pData == nullptr) {
            continue; // nothing to fill, nothing to play
        }
        m_pfnFill(&buffer, m_pFillContext);
        if (buffer.m_nSize <= 0) {
            OutputBuffer::FreeData(pData);
            stop();
            break;
        }
        WAVEHDR* pHeader = NewHeader(pData, nCapacity, std::min(buffer.m_nSize, nCapacity));
        if (pHeader == nullptr) {
            OutputBuffer::FreeData(pData);
            continue;
        }
        if (QueueHeader(pHeader) >= 0) {
            ++nQueued;
        }
    }
    return nQueued;
}
