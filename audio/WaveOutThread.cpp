#include "audio/WaveOutThread.h"

#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/CString.h"
#include "platform/clock/Clock.h"
#include "platform/waveout/WaveOutBackend.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr const char16_t* kInStart = u"in start()";
constexpr const char16_t* kInAddOutputBufferToQueue = u"in AddOutputBufferToQueue()";
constexpr const char16_t* kInOnWomDone = u"in OnWOM_DONE()";
constexpr const char16_t* kInStop = u"in stop()";

// The waveform text buffer of the box, in characters.
constexpr UINT kErrorTextChars = 100;

std::u16string LowerHex(uint32_t nValue) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), u"0123456789abcdef"[nValue % 16]);
        nValue /= 16;
    } while (nValue != 0);
    return digits;
}

// A header that carries nLength of the nCapacity bytes at pData; the
// capacity rides in dwUser, so every refill is offered the whole buffer.
WAVEHDR* NewHeader(BYTE* pData, int32_t nCapacity, int32_t nLength) {
    auto* pHeader = new (std::nothrow) WAVEHDR{};
    if (pHeader != nullptr) {
        pHeader->lpData = reinterpret_cast<LPSTR>(pData);
        pHeader->dwBufferLength = static_cast<DWORD>(nLength);
        pHeader->dwUser = static_cast<DWORD_PTR>(nCapacity);
    }
    return pHeader;
}

void FreeHeader(WAVEHDR* pHeader) {
    OutputBuffer::FreeData(reinterpret_cast<BYTE*>(pHeader->lpData));
    delete pHeader;
}

} // namespace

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
        std::memcpy(&m_wfx, pwfx, sizeof(WAVEFORMATEX));
    }
    HWAVEOUT hWaveOut = nullptr;
    const MMRESULT nResult =
        waveOutOpen(&hWaveOut, WAVE_MAPPER, &m_wfx, m_nThreadId, 0, CALLBACK_THREAD);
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
    const int64_t nBytes = static_cast<int64_t>(m_wfx.nBlockAlign) * m_nFramesPerBuffer;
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

void CWaveOutThread::ReportError(MMRESULT nError, LPCWSTR pszContext) {
    QueueError(nError, pszContext);
    ShowQueuedErrors();
}

void CWaveOutThread::ShowQueuedErrors() {
    std::vector<CString> boxes;
    {
        std::lock_guard lock(m_errorMutex);
        boxes.swap(m_queuedErrors);
        m_nShowing += boxes.size();
    }
    for (const CString& strBox : boxes) {
        // One button: the answer says nothing.
        (void)AfxMessageBox(strBox, MB_ICONEXCLAMATION, 0);
        std::lock_guard lock(m_errorMutex);
        --m_nShowing;
    }
}

void CWaveOutThread::QueueError(MMRESULT nError, LPCWSTR pszContext) {
    WCHAR szText[kErrorTextChars] = {};
    // An unknown code has no text; the box still shows the code and context.
    (void)waveOutGetErrorText(nError, szText, kErrorTextChars);
    CString strBox(u"WAVEOUT:");
    strBox += LowerHex(nError);
    strBox += u":";
    strBox += szText;
    strBox += u" ";
    strBox += pszContext != nullptr ? pszContext : u"";
    std::lock_guard lock(m_errorMutex);
    m_queuedErrors.push_back(strBox);
}

bool CWaveOutThread::ErrorsPending() const {
    std::lock_guard lock(m_errorMutex);
    return !m_queuedErrors.empty() || m_nShowing > 0;
}

bool CWaveOutThread::IsIdle() const {
    std::lock_guard lock(m_stateMutex);
    return m_hWaveOut == nullptr && m_nQueued == 0;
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
