/*
 * A waveform output that accepts every format and opens a paced stream that plays nothing.
 */
#include "drivers/null/NullWaveOut.h"

#include "platform/waveout/PacedWaveOutStream.h"

MMRESULT CNullWaveOutBackend::CheckFormat(const WAVEFORMATEX&) const {
    return MMSYSERR_NOERROR; // whatever the platform accepts
}

MMRESULT CNullWaveOutBackend::Open(const WAVEFORMATEX& format,
                                   std::unique_ptr<CWaveOutStream>& pStream) {
    // The paced stream hands buffers back in time; no device is opened, and the result is success
    // in every case.
    pStream = std::make_unique<CPacedWaveOutStream>(format);
    return MMSYSERR_NOERROR;
}
