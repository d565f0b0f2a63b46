#include "drivers/null/NullWaveOut.h"

#include "platform/waveout/PacedWaveOutStream.h"

MMRESULT CNullWaveOutBackend::CheckFormat(const WAVEFORMATEX&) const {
    return MMSYSERR_NOERROR; // whatever the platform accepts
}

MMRESULT CNullWaveOutBackend::Open(const WAVEFORMATEX& format, CWaveOutSink& sink,
                                   std::unique_ptr<CWaveOutStream>& pStream) {
    auto pPaced = std::make_unique<CPacedWaveOutStream>(format, sink);
    const MMRESULT result = pPaced->Start();
    if (result == MMSYSERR_NOERROR) {
        pStream = std::move(pPaced);
    }
    return result;
}

void RegisterNullWaveOut() {
    RegisterWaveOutBackend(kNullWaveOutName, std::make_shared<CNullWaveOutBackend>());
}
