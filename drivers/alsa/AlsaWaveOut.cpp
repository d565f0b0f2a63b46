#include "drivers/alsa/AlsaWaveOut.h"

#include "platform/clock/Clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr snd_pcm_format_t kFormats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE,
                                         SND_PCM_FORMAT_S24_3LE};
// Room for the three buffers in flight and one more; woken every ~11 ms.
constexpr snd_pcm_uframes_t kBufferFrames = 8192;
constexpr snd_pcm_uframes_t kPeriodFrames = 512;
// How long a wait for the position sleeps at most before asking again.
constexpr int64_t kMaxWaitMs = 50;
// A conversion chunk: frames converted on the stack, nothing allocated.
constexpr size_t kChunkBytes = 4096;

MMRESULT FromOpenError(AlsaOpenError e) {
    switch (e) {
    case AlsaOpenError::None:
        return MMSYSERR_NOERROR;
    case AlsaOpenError::UnknownName:
        return MMSYSERR_BADDEVICEID;
    case AlsaOpenError::Absent:
        return MMSYSERR_NODRIVER;
    case AlsaOpenError::Busy:
        return MMSYSERR_ALLOCATED;
    default:
        return MMSYSERR_ERROR;
    }
}

// A device that left, or one whose handle no longer works.
MMRESULT FromPlayError(int nErr) {
    return nErr == -ENODEV || nErr == -EBADFD || nErr == -ENXIO ? MMSYSERR_NODRIVER
                                                                : MMSYSERR_ERROR;
}

class CAlsaWaveOutStream final : public CWaveOutStream {
public:
    CAlsaWaveOutStream(AlsaPcmPtr pPcm, const WAVEFORMATEX& format, snd_pcm_format_t eFormat,
                       unsigned nChannels)
        : m_pPcm(std::move(pPcm)), m_format(format), m_nChannels(nChannels),
          m_nSampleBytes(static_cast<size_t>(snd_pcm_format_physical_width(eFormat) / 8)),
          m_nWakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~CAlsaWaveOutStream() override {
        if (m_nWakeFd >= 0) {
            (void)close(m_nWakeFd); // nothing to do about it at the end
        }
    }
    CAlsaWaveOutStream(const CAlsaWaveOutStream&) = delete;
    CAlsaWaveOutStream& operator=(const CAlsaWaveOutStream&) = delete;

    bool Usable() const { return m_nWakeFd >= 0; }

    MMRESULT Write(const WAVEHDR& header) override;
    MMRESULT PlayedFrames(int64_t& nPlayed) override;
    void WaitForPlayed(int64_t nFrame) override;
    bool FrameTimeNs(int64_t nFrame, int64_t& nNs) override;
    void Interrupt() override {
        const uint64_t nOne = 1;
        (void)!write(m_nWakeFd, &nOne, sizeof nOne); // refused only on overflow
    }
    MMRESULT Close() override {
        std::lock_guard guard(m_mutex);
        (void)snd_pcm_drop(m_pPcm.get()); // whatever is left is not wanted
        return MMSYSERR_NOERROR;
    }

private:
    // With m_mutex held: writes all of pFrames (device frames), waiting for
    // room when the device is full.
    int WriteAll(const unsigned char* pFrames, snd_pcm_uframes_t nFrames);
    size_t Convert(const BYTE* pSource, size_t nFrames, unsigned char* pOut) const;

    const AlsaPcmPtr m_pPcm;
    const WAVEFORMATEX m_format;
    const unsigned m_nChannels;
    const size_t m_nSampleBytes;
    const int m_nWakeFd;

    std::mutex m_mutex;
    int64_t m_nWritten = 0;
    int64_t m_nPlayed = 0;
    MMRESULT m_nFailure = MMSYSERR_NOERROR;
    // The first frame whose time the delay tells: the stream ran dry and
    // started again before it.
    int64_t m_nTimedFrom = 0;
    bool m_bRestarted = false;
};

size_t CAlsaWaveOutStream::Convert(const BYTE* pSource, size_t nFrames, unsigned char* pOut) const {
    const size_t nInChannels = m_format.nChannels;
    size_t nOut = 0;
    for (size_t i = 0; i < nFrames; ++i) {
        for (unsigned c = 0; c < m_nChannels; ++c) {
            // A mono buffer goes to both sides; channels beyond two are silent.
            const BYTE* pSample =
                c < 2 ? pSource + 2 * (i * nInChannels + std::min<size_t>(c, nInChannels - 1))
                      : nullptr;
            for (size_t b = 0; b + 2 < m_nSampleBytes; ++b) {
                pOut[nOut++] = 0; // below the 16-bit sample
            }
            pOut[nOut++] = pSample != nullptr ? pSample[0] : 0;
            pOut[nOut++] = pSample != nullptr ? pSample[1] : 0;
        }
    }
    return nOut;
}

int CAlsaWaveOutStream::WriteAll(const unsigned char* pFrames, snd_pcm_uframes_t nFrames) {
    snd_pcm_t* p = m_pPcm.get();
    const size_t nFrameBytes = m_nChannels * m_nSampleBytes;
    while (nFrames > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(p, pFrames, nFrames);
        if (n == -EPIPE) {
            // Ran dry since the last write: everything before has played;
            // start again from this buffer.
            m_nPlayed = m_nWritten;
            m_bRestarted = true;
            const int nErr = snd_pcm_prepare(p);
            if (nErr < 0) {
                return nErr;
            }
            continue;
        }
        if (n == -EAGAIN) {
            // Full: a write of three buffers into room for four should not
            // get here; wait for the device to take some.
            (void)snd_pcm_wait(p, static_cast<int>(kMaxWaitMs));
            continue;
        }
        if (n < 0) {
            return static_cast<int>(n);
        }
        pFrames += static_cast<size_t>(n) * nFrameBytes;
        nFrames -= static_cast<snd_pcm_uframes_t>(n);
    }
    return 0;
}

MMRESULT CAlsaWaveOutStream::Write(const WAVEHDR& header) {
    std::lock_guard guard(m_mutex);
    if (m_nFailure != MMSYSERR_NOERROR) {
        return m_nFailure;
    }
    if (snd_pcm_state(m_pPcm.get()) == SND_PCM_STATE_XRUN) {
        m_nPlayed = m_nWritten; // ran dry: all of it played
        m_bRestarted = true;
        const int nErr = snd_pcm_prepare(m_pPcm.get());
        if (nErr < 0) {
            return m_nFailure = FromPlayError(nErr);
        }
    }
    const size_t nFrames = header.dwBufferLength / m_format.nBlockAlign;
    const size_t nOutFrameBytes = m_nChannels * m_nSampleBytes;
    unsigned char chunk[kChunkBytes];
    const size_t nChunkFrames = sizeof chunk / nOutFrameBytes;
    const auto* pSource = reinterpret_cast<const BYTE*>(header.lpData);
    for (size_t nDone = 0; nDone < nFrames;) {
        const size_t n = std::min(nChunkFrames, nFrames - nDone);
        Convert(pSource + nDone * m_format.nBlockAlign, n, chunk);
        const int nErr = WriteAll(chunk, n);
        if (nErr < 0) {
            return m_nFailure = FromPlayError(nErr);
        }
        nDone += n;
    }
    m_nWritten += static_cast<int64_t>(nFrames);
    if (m_bRestarted) {
        // When the frames before the restart sounded is no longer known.
        m_nTimedFrom = m_nWritten;
        m_bRestarted = false;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT CAlsaWaveOutStream::PlayedFrames(int64_t& nPlayed) {
    std::lock_guard guard(m_mutex);
    if (m_nFailure != MMSYSERR_NOERROR) {
        return m_nFailure;
    }
    snd_pcm_t* p = m_pPcm.get();
    snd_pcm_sframes_t nDelay = 0;
    const int nErr = snd_pcm_delay(p, &nDelay);
    const snd_pcm_state_t eState = snd_pcm_state(p);
    if (eState == SND_PCM_STATE_XRUN || nErr == -EPIPE) {
        m_nPlayed = m_nWritten; // ran dry: recovered at the next write
    } else if (eState == SND_PCM_STATE_DISCONNECTED || nErr < 0) {
        return m_nFailure = FromPlayError(nErr < 0 ? nErr : -ENODEV);
    } else {
        m_nPlayed = std::clamp<int64_t>(m_nWritten - nDelay, m_nPlayed, m_nWritten);
    }
    nPlayed = m_nPlayed;
    return MMSYSERR_NOERROR;
}

bool CAlsaWaveOutStream::FrameTimeNs(int64_t nFrame, int64_t& nNs) {
    std::lock_guard guard(m_mutex);
    snd_pcm_t* p = m_pPcm.get();
    snd_pcm_sframes_t nDelay = 0;
    // Only a running stream's delay says when its frames sound: before the
    // start nothing moves, after an underrun the count starts again.
    if (m_nFailure != MMSYSERR_NOERROR || nFrame < m_nTimedFrom || nFrame >= m_nWritten ||
        snd_pcm_state(p) != SND_PCM_STATE_RUNNING || snd_pcm_delay(p, &nDelay) < 0) {
        return false;
    }
    const int64_t nNowNs = PlatformClock::NowNs();
    // The next frame written (m_nWritten) leaves nDelay frames from now.
    const int64_t nAhead = static_cast<int64_t>(nDelay) - (m_nWritten - nFrame);
    const int64_t nRate = m_format.nSamplesPerSec;
    nNs = nAhead >= 0 ? nNowNs + PlatformClock::FramesToNs(nAhead, nRate)
                      : nNowNs - PlatformClock::FramesToNs(-nAhead, nRate);
    return true;
}

void CAlsaWaveOutStream::WaitForPlayed(int64_t nFrame) {
    int64_t nMissing = 0;
    {
        std::lock_guard guard(m_mutex);
        nMissing = nFrame - m_nPlayed;
    }
    // The device plays at its rate: sleep until the frame is due, but not
    // so long that a device that ran dry or left goes unnoticed.
    const int64_t nDueNs =
        PlatformClock::NowNs() +
        std::min(PlatformClock::FramesToNs(std::max<int64_t>(nMissing, 1), m_format.nSamplesPerSec),
                 PlatformClock::MsToNs(kMaxWaitMs));
    const auto nRemaining = PlatformClock::ToRealTime(nDueNs) - std::chrono::steady_clock::now();
    const auto nMs = std::chrono::ceil<std::chrono::milliseconds>(nRemaining).count();
    pollfd fd = {m_nWakeFd, POLLIN, 0};
    (void)poll(&fd, 1, static_cast<int>(std::clamp<int64_t>(nMs, 0, kMaxWaitMs)));
}

} // namespace

CAlsaWaveOutBackend::CAlsaWaveOutBackend(std::string pcmName, AlsaConfigPtr pConfig)
    : m_name(std::move(pcmName)), m_pConfig(std::move(pConfig)) {}

MMRESULT CAlsaWaveOutBackend::CheckFormat(const WAVEFORMATEX& format) const {
    return format.wBitsPerSample == 16 ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

MMRESULT CAlsaWaveOutBackend::Open(const WAVEFORMATEX& format,
                                   std::unique_ptr<CWaveOutStream>& pStream) {
    AlsaOpenResult opened = OpenAlsaPcm(m_name, SND_PCM_STREAM_PLAYBACK, m_pConfig);
    if (!opened.pPcm) {
        return FromOpenError(opened.eError);
    }
    snd_pcm_t* p = opened.pPcm.get();
    snd_pcm_hw_params_t* pParams = nullptr;
    if (snd_pcm_hw_params_malloc(&pParams) < 0) {
        return MMSYSERR_NOMEM;
    }
    const auto freeParams = [&] { snd_pcm_hw_params_free(pParams); };
    if (snd_pcm_hw_params_any(p, pParams) < 0 ||
        snd_pcm_hw_params_set_rate_resample(p, pParams, 0) < 0 ||
        snd_pcm_hw_params_set_access(p, pParams, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_rate(p, pParams, format.nSamplesPerSec, 0) < 0) {
        freeParams();
        return WAVERR_BADFORMAT;
    }
    const auto it = std::find_if(std::begin(kFormats), std::end(kFormats), [&](auto e) {
        return snd_pcm_hw_params_test_format(p, pParams, e) == 0;
    });
    unsigned nChannels = 2;
    snd_pcm_uframes_t nBuffer = kBufferFrames;
    snd_pcm_uframes_t nPeriod = kPeriodFrames;
    int nDir = 0;
    if (it == std::end(kFormats) || snd_pcm_hw_params_set_format(p, pParams, *it) < 0 ||
        snd_pcm_hw_params_set_channels_min(p, pParams, &nChannels) < 0 ||
        snd_pcm_hw_params_set_channels_first(p, pParams, &nChannels) < 0 ||
        snd_pcm_hw_params_set_buffer_size_near(p, pParams, &nBuffer) < 0 ||
        snd_pcm_hw_params_set_period_size_near(p, pParams, &nPeriod, &nDir) < 0 ||
        snd_pcm_hw_params(p, pParams) < 0) {
        freeParams();
        return WAVERR_BADFORMAT;
    }
    freeParams();
    snd_pcm_sw_params_t* pSw = nullptr;
    if (snd_pcm_sw_params_malloc(&pSw) < 0) {
        return MMSYSERR_NOMEM;
    }
    // Starts with the first buffer in, as a device handed three buffers
    // one after the other does.
    const int nSwErr = snd_pcm_sw_params_current(p, pSw) < 0 ||
                               snd_pcm_sw_params_set_start_threshold(p, pSw, 1) < 0 ||
                               snd_pcm_sw_params_set_avail_min(p, pSw, nPeriod) < 0 ||
                               snd_pcm_sw_params(p, pSw) < 0
                           ? -1
                           : 0;
    snd_pcm_sw_params_free(pSw);
    if (nSwErr < 0) {
        return MMSYSERR_ERROR;
    }
    auto pAlsa =
        std::make_unique<CAlsaWaveOutStream>(std::move(opened.pPcm), format, *it, nChannels);
    if (!pAlsa->Usable()) {
        return MMSYSERR_NOMEM;
    }
    pStream = std::move(pAlsa);
    return MMSYSERR_NOERROR;
}
