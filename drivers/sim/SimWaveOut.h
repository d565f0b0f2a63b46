// The simulated audio output: a waveform-output backend that plays into the
// acoustic scene that the simulated analyser listens to, so the click the
// program plays is the click its microphones hear. Each written buffer is
// emitted onto the scene's 44100 Hz timeline, right after the previous one
// or a few milliseconds after "now" when the output has run dry, and counts
// as played when the platform clock reaches its end.
//
// Implements: 16-bit PCM at 44100 frames per second, mono or stereo (the
// scene hears the average of the channels), at real-time pace.
// Lacks: any other rate (the scene has one timeline), volume, and latency
// beyond the start-up lead.
#pragma once

#include "drivers/scene/AcousticScene.h"
#include "platform/waveout/WaveOutBackend.h"

#include <memory>

class CSimWaveOutBackend final : public CWaveOutBackend {
public:
    explicit CSimWaveOutBackend(std::shared_ptr<CAcousticScene> pScene);

    MMRESULT CheckFormat(const WAVEFORMATEX& format) const override;
    MMRESULT Open(const WAVEFORMATEX& format, std::unique_ptr<CWaveOutStream>& pStream) override;

private:
    const std::shared_ptr<CAcousticScene> m_pScene;
};
