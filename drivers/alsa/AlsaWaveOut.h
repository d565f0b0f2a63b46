// The audio output on an ALSA playback device: a waveform-output backend
// that plays 16-bit PCM at its own rate, converted to what the device
// takes, and says how far it has played from the device's delay.
//
// Implements: S16_LE, S32_LE or S24_3LE on the device (the sample in the
// top 16 bits), as many channels as the device needs from two on (those
// beyond the format's are silent), the format's rate exactly (no
// resampling); each buffer played when snd_pcm_delay says the device has
// played past it; running dry between clicks recovered silently (all
// written counts as played, the next write starts the device again);
// failures mapped to the waveform-output codes: absent or gone
// MMSYSERR_NODRIVER, in use MMSYSERR_ALLOCATED, an unknown name
// MMSYSERR_BADDEVICEID, a rate or format it cannot take WAVERR_BADFORMAT,
// anything else MMSYSERR_ERROR.
// Lacks: volume, mono devices.
#pragma once

#include "drivers/alsa/AlsaPcm.h"
#include "platform/waveout/WaveOutBackend.h"

#include <string>

class CAlsaWaveOutBackend final : public CWaveOutBackend {
public:
    // pConfig: a private ALSA configuration, or null for the system's.
    CAlsaWaveOutBackend(std::string pcmName, AlsaConfigPtr pConfig);

    MMRESULT CheckFormat(const WAVEFORMATEX& format) const override;
    MMRESULT Open(const WAVEFORMATEX& format, std::unique_ptr<CWaveOutStream>& pStream) override;

private:
    const std::string m_name;
    const AlsaConfigPtr m_pConfig;
};
