/*
 * Backs the simulated waveform output. Open hands out a paced stream over the shared scene, and
 * each buffer the stream schedules is emitted into the scene from the frame the pacing base class
 * chose. CheckFormat admits only the scene's sample rate.
 */
#include "drivers/sim/SimWaveOut.h"

#include "platform/waveout/PacedWaveOutStream.h"

#include <algorithm>
#include <cstring>

namespace {

class CSimWaveOutStream final : public CPacedWaveOutStream {
public:
    CSimWaveOutStream(const WAVEFORMATEX& format, std::shared_ptr<CAcousticScene> pScene)
        : CPacedWaveOutStream(format), m_pScene(std::move(pScene)) {}

protected:
    void OnScheduled(const WAVEHDR& header, int64_t nStartFrame) override;

private:
    const std::shared_ptr<CAcousticScene> m_pScene;
};

void CSimWaveOutStream::OnScheduled(const WAVEHDR& header, int64_t nStartFrame) {
    // The bytes are copied into samples in small pieces: no allocation on
    // the refill path, and no reading of a byte buffer through a pointer to
    // another type.
    constexpr size_t kChunkSamples = 1024;
    int16_t samples[kChunkSamples];
    const size_t nChannels = Format().nChannels;
    // The division drops any trailing partial frame.
    const size_t nFrames = header.dwBufferLength / Format().nBlockAlign;
    // Whole frames per chunk, so they fit the stack array: 1024 samples hold 512 stereo or 1024
    // mono frames.
    const size_t nChunkFrames = kChunkSamples / nChannels;
    for (size_t nDone = 0; nDone < nFrames;) {
        const size_t n = std::min(nChunkFrames, nFrames - nDone);
        std::memcpy(samples, header.lpData + nDone * Format().nBlockAlign,
                    n * Format().nBlockAlign);
        // Each chunk starts nDone frames after the buffer's start, so the scene receives the
        // buffer as one contiguous run.
        m_pScene->Emit(nStartFrame + static_cast<int64_t>(nDone), samples, n,
                       static_cast<int>(nChannels));
        nDone += n;
    }
}

} // namespace

CSimWaveOutBackend::CSimWaveOutBackend(std::shared_ptr<CAcousticScene> pScene)
    : m_pScene(std::move(pScene)) {}

MMRESULT CSimWaveOutBackend::CheckFormat(const WAVEFORMATEX& format) const {
    return format.nSamplesPerSec == CAcousticScene::kSampleRate ? MMSYSERR_NOERROR
                                                                : WAVERR_BADFORMAT;
}

MMRESULT CSimWaveOutBackend::Open(const WAVEFORMATEX& format,
                                  std::unique_ptr<CWaveOutStream>& pStream) {
    pStream = std::make_unique<CSimWaveOutStream>(format, m_pScene);
    return MMSYSERR_NOERROR;
}
