// The silent audio output: a waveform-output backend that plays nothing but
// hands every buffer back at the pace a real device would, when the
// platform clock reaches the buffer's end.
//
// Implements: any consistent 16-bit PCM format, at real-time pace.
// Lacks: sound.
#pragma once

#include "platform/waveout/WaveOutBackend.h"

class CNullWaveOutBackend final : public CWaveOutBackend {
public:
    MMRESULT CheckFormat(const WAVEFORMATEX& format) const override;
    MMRESULT Open(const WAVEFORMATEX& format, std::unique_ptr<CWaveOutStream>& pStream) override;
    bool MakesSound() const override { return false; }
};
