#include "platform/waveout/WaveOut.h"

#include "platform/kernel/Kernel.h"
#include "platform/thread/StartThread.h"
#include "platform/waveout/WaveOutBackend.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// One open device: the header bookkeeping that every backend shares, the
// queue of written headers, and the thread that reports them played, in
// order, as the stream's position passes each one's end.
class CWaveOutDevice final {
public:
    CWaveOutDevice(std::shared_ptr<CWaveOutBackend> pBackend, DWORD dwCallbackThread)
        : m_pBackend(std::move(pBackend)), m_dwCallbackThread(dwCallbackThread) {}
    ~CWaveOutDevice();
    CWaveOutDevice(const CWaveOutDevice&) = delete;
    CWaveOutDevice& operator=(const CWaveOutDevice&) = delete;

    MMRESULT Open(const WAVEFORMATEX& format);
    void SetHandle(HWAVEOUT hwo) { m_hwo = hwo; }

    MMRESULT Prepare(WAVEHDR& header);
    MMRESULT Unprepare(WAVEHDR& header);
    MMRESULT Write(WAVEHDR& header);
    MMRESULT Close();

    void Post(UINT nMsg, LPARAM lParam) const;
    bool MakesSound() const { return m_pBackend->MakesSound(); }

private:
    struct Queued {
        WAVEHDR* pHeader;
        int64_t nEndFrame; // in frames written to the stream
    };

    void Report();
    // With m_mutex held: takes the oldest queued header out and marks it
    // done; the caller posts it once the lock is released.
    WAVEHDR* PopDoneLocked();
    void Push(const Queued& queued);
    void StopReporting();

    const std::shared_ptr<CWaveOutBackend> m_pBackend; // outlives the stream
    const DWORD m_dwCallbackThread;                    // 0: no callback
    HWAVEOUT m_hwo = nullptr;
    WORD m_nBlockAlign = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unique_ptr<CWaveOutStream> m_pStream; // null once closed
    // A ring that grows only when full, so steady streaming allocates
    // nothing once the usual number of buffers has been in flight.
    std::vector<Queued> m_ring;
    size_t m_nHead = 0;
    size_t m_nCount = 0;
    int64_t m_nWrittenFrames = 0;
    MMRESULT m_nFailure = MMSYSERR_NOERROR; // the stream's error once it failed
    bool m_bEnding = false;
    std::thread m_reporter;
};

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

// Open devices by handle, and the registered backends. Never destroyed, so
// that an object destroyed at program end (the application object holds
// the streaming thread) can still close its device.
struct WaveOutState {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<CWaveOutDevice>> devices;
    uintptr_t nextHandle = 0x7000; // never reused, so a stale handle stays invalid
    std::map<std::string, std::shared_ptr<CWaveOutBackend>, std::less<>> backends;
    std::string selected; // none until the program or a test selects one
};

WaveOutState& State() {
    static WaveOutState* pState = new WaveOutState;
    return *pState;
}

std::shared_ptr<CWaveOutDevice> FindDevice(HWAVEOUT hwo) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    auto it = s.devices.find(reinterpret_cast<uintptr_t>(hwo));
    return it == s.devices.end() ? nullptr : it->second;
}

std::shared_ptr<CWaveOutBackend> MapperBackend() {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    auto it = s.backends.find(s.selected);
    return it == s.backends.end() ? nullptr : it->second;
}

HWAVEOUT AddDevice(std::shared_ptr<CWaveOutDevice> pDevice) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    const uintptr_t value = s.nextHandle;
    s.nextHandle += 4;
    s.devices.emplace(value, std::move(pDevice));
    return reinterpret_cast<HWAVEOUT>(value);
}

void RemoveDevice(HWAVEOUT hwo) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    s.devices.erase(reinterpret_cast<uintptr_t>(hwo));
}

MMRESULT CheckOpenArguments(UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD fdwOpen) {
    if (uDeviceID != WAVE_MAPPER && uDeviceID != 0) {
        return MMSYSERR_BADDEVICEID;
    }
    const DWORD dwCallback = fdwOpen & CALLBACK_TYPEMASK;
    if (dwCallback != CALLBACK_NULL && dwCallback != CALLBACK_THREAD) {
        return MMSYSERR_NOTSUPPORTED;
    }
    if ((fdwOpen & ~(CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC)) != 0) {
        return MMSYSERR_INVALFLAG;
    }
    if (pwfx == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    return IsPlayablePcm(*pwfx) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

// The device behind hwo and the header, both checked.
MMRESULT Resolve(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh, std::shared_ptr<CWaveOutDevice>& pDevice) {
    pDevice = FindDevice(hwo);
    if (!pDevice) {
        return MMSYSERR_INVALHANDLE;
    }
    if (pwh == nullptr || cbwh != sizeof(WAVEHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    if (pwh->lpData == nullptr && pwh->dwBufferLength > 0) {
        return MMSYSERR_INVALPARAM;
    }
    return MMSYSERR_NOERROR;
}

struct ErrorText {
    MMRESULT nCode;
    const char16_t* pszText;
};

constexpr ErrorText kErrorTexts[] = {
    {MMSYSERR_NOERROR, u"No error."},
    {MMSYSERR_ERROR, u"The audio device reported an unspecified error."},
    {MMSYSERR_BADDEVICEID, u"There is no audio device with that identifier."},
    {MMSYSERR_NOTENABLED, u"The audio driver could not be enabled."},
    {MMSYSERR_ALLOCATED, u"The audio device is already in use."},
    {MMSYSERR_INVALHANDLE, u"The audio device handle is not valid."},
    {MMSYSERR_NODRIVER, u"No audio driver is installed."},
    {MMSYSERR_NOMEM, u"There is not enough memory for the audio device."},
    {MMSYSERR_NOTSUPPORTED, u"The audio device does not support this function."},
    {MMSYSERR_BADERRNUM, u"The error number is not known."},
    {MMSYSERR_INVALFLAG, u"A flag passed to the audio device is not valid."},
    {MMSYSERR_INVALPARAM, u"A parameter passed to the audio device is not valid."},
    {WAVERR_BADFORMAT, u"The audio device cannot play this format."},
    {WAVERR_STILLPLAYING, u"The audio device is still playing buffers."},
    {WAVERR_UNPREPARED, u"The buffer header has not been prepared."},
    {WAVERR_SYNC, u"The audio device can only be opened synchronously."},
};

} // namespace

bool IsPlayablePcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16 &&
           (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec >= 8000 &&
           f.nSamplesPerSec <= 48000 && f.nBlockAlign == f.nChannels * 2 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

void RegisterWaveOutBackend(std::string_view name, std::shared_ptr<CWaveOutBackend> pBackend) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    s.backends.insert_or_assign(std::string(name), std::move(pBackend));
}

bool UnregisterWaveOutBackend(std::string_view name) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    auto it = s.backends.find(name);
    if (it == s.backends.end()) {
        return false;
    }
    s.backends.erase(it);
    return true;
}

bool SelectWaveOutBackend(std::string_view name) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    if (s.backends.find(name) == s.backends.end()) {
        return false;
    }
    s.selected = std::string(name);
    return true;
}

std::string SelectedWaveOutBackend() {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    return s.selected;
}

int OpenWaveOutDeviceCount() {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    return static_cast<int>(s.devices.size());
}

bool WaveOutMakesSound(HWAVEOUT hwo) {
    const std::shared_ptr<CWaveOutDevice> pDevice = FindDevice(hwo);
    return pDevice != nullptr && pDevice->MakesSound();
}

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                     DWORD_PTR dwCallback, DWORD_PTR, DWORD fdwOpen) {
    const bool bQuery = (fdwOpen & WAVE_FORMAT_QUERY) != 0;
    if (phwo != nullptr) {
        *phwo = nullptr;
    } else if (!bQuery) {
        return MMSYSERR_INVALPARAM;
    }
    MMRESULT result = CheckOpenArguments(uDeviceID, pwfx, fdwOpen);
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    auto pBackend = MapperBackend();
    if (!pBackend) {
        return MMSYSERR_NODRIVER;
    }
    result = pBackend->CheckFormat(*pwfx);
    if (result != MMSYSERR_NOERROR || bQuery) {
        return result;
    }
    const bool bThread = (fdwOpen & CALLBACK_TYPEMASK) == CALLBACK_THREAD;
    auto pDevice =
        std::make_shared<CWaveOutDevice>(pBackend, bThread ? static_cast<DWORD>(dwCallback) : 0);
    result = pDevice->Open(*pwfx);
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    const HWAVEOUT hwo = AddDevice(pDevice);
    pDevice->SetHandle(hwo);
    pDevice->Post(MM_WOM_OPEN, 0);
    *phwo = hwo;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    std::shared_ptr<CWaveOutDevice> pDevice;
    const MMRESULT result = Resolve(hwo, pwh, cbwh, pDevice);
    return result != MMSYSERR_NOERROR ? result : pDevice->Prepare(*pwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    std::shared_ptr<CWaveOutDevice> pDevice;
    const MMRESULT result = Resolve(hwo, pwh, cbwh, pDevice);
    return result != MMSYSERR_NOERROR ? result : pDevice->Unprepare(*pwh);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    std::shared_ptr<CWaveOutDevice> pDevice;
    const MMRESULT result = Resolve(hwo, pwh, cbwh, pDevice);
    return result != MMSYSERR_NOERROR ? result : pDevice->Write(*pwh);
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    auto pDevice = FindDevice(hwo);
    if (!pDevice) {
        return MMSYSERR_INVALHANDLE;
    }
    const MMRESULT result = pDevice->Close();
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    RemoveDevice(hwo);
    pDevice->Post(MM_WOM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetErrorText(MMRESULT mmrError, LPWSTR pszText, UINT cchText) {
    if (pszText == nullptr || cchText == 0) {
        return MMSYSERR_INVALPARAM;
    }
    pszText[0] = u'\0';
    auto it = std::find_if(std::begin(kErrorTexts), std::end(kErrorTexts),
                           [&](const ErrorText& e) { return e.nCode == mmrError; });
    if (it == std::end(kErrorTexts)) {
        return MMSYSERR_BADERRNUM;
    }
    const std::u16string_view text(it->pszText);
    const size_t nCopy = std::min<size_t>(text.size(), cchText - 1);
    std::copy_n(text.data(), nCopy, pszText);
    pszText[nCopy] = u'\0';
    return MMSYSERR_NOERROR;
}
