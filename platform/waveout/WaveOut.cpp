/*
 * Implements the waveform calls on top of the handle table and CWaveOutDevice. waveOutOpen checks
 * its arguments, asks the backend behind WAVE_MAPPER, opens a device and registers it under a new
 * handle. The header calls and waveOutClose look the handle up and hand the work to that device,
 * holding it through a shared_ptr for the whole call. waveOutClose removes the handle only after
 * the device has agreed to close.
 */
#include "platform/waveout/WaveOut.h"

#include "platform/waveout/WaveOutBackend.h"
#include "platform/waveout/WaveOutDevice.h"
#include "platform/waveout/WaveOutHandles.h"

#include <memory>

using WaveOutHandles::AddDevice;
using WaveOutHandles::FindDevice;
using WaveOutHandles::RemoveDevice;

namespace {

// Checks run in a fixed order, so a bad call gets the first error that applies: device number,
// callback type, unknown flag bits, a null format, then the format itself. WAVE_ALLOWSYNC is
// accepted and otherwise unused here.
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
    // A null lpData passes only with a zero length, so an empty header can still be prepared and
    // written.
    if (pwh->lpData == nullptr && pwh->dwBufferLength > 0) {
        return MMSYSERR_INVALPARAM;
    }
    return MMSYSERR_NOERROR;
}

} // namespace

// Example: 16-bit stereo at 44100 needs nBlockAlign 4 and nAvgBytesPerSec 176400.
bool IsPlayablePcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16 &&
           (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec >= 8000 &&
           f.nSamplesPerSec <= 48000 && f.nBlockAlign == f.nChannels * 2 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

bool WaveOutMakesSound(HWAVEOUT hwo) {
    const std::shared_ptr<CWaveOutDevice> pDevice = FindDevice(hwo);
    return pDevice != nullptr && pDevice->MakesSound();
}

bool WaveOutFrameTimeNs(HWAVEOUT hwo, int64_t nFrame, int64_t& nNs) {
    const std::shared_ptr<CWaveOutDevice> pDevice = FindDevice(hwo);
    return pDevice != nullptr && pDevice->FrameTimeNs(nFrame, nNs);
}

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                     DWORD_PTR dwCallback, DWORD_PTR, DWORD fdwOpen) {
    const bool bQuery = (fdwOpen & WAVE_FORMAT_QUERY) != 0;
    // A query may pass a null phwo, since it returns no handle.
    if (phwo != nullptr) {
        *phwo = nullptr;
    } else if (!bQuery) {
        return MMSYSERR_INVALPARAM;
    }
    MMRESULT result = CheckOpenArguments(uDeviceID, pwfx, fdwOpen);
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    auto pBackend = WaveOutMapperBackend();
    if (!pBackend) {
        return MMSYSERR_NODRIVER;
    }
    result = pBackend->CheckFormat(*pwfx);
    // A query stops here, after both the core's and the backend's format checks, and opens
    // nothing.
    if (result != MMSYSERR_NOERROR || bQuery) {
        return result;
    }
    const bool bThread = (fdwOpen & CALLBACK_TYPEMASK) == CALLBACK_THREAD;
    // dwCallback is taken as a thread id only for CALLBACK_THREAD; otherwise 0 makes Post send
    // nothing.
    auto pDevice =
        std::make_shared<CWaveOutDevice>(pBackend, bThread ? static_cast<DWORD>(dwCallback) : 0);
    result = pDevice->Open(*pwfx);
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    // The handle is registered and given to the device before MM_WOM_OPEN is posted, so that
    // message carries it. phwo is non-null here because a query has already returned.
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
    // The handle leaves the table before MM_WOM_CLOSE is posted, so later calls with it get
    // MMSYSERR_INVALHANDLE. The local shared_ptr keeps the device alive for the post.
    RemoveDevice(hwo);
    pDevice->Post(MM_WOM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}
