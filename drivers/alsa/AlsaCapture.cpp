#include "drivers/alsa/AlsaCapture.h"

#include "device/protocol/Protocol.h"
#include "drivers/analyser/AnalyserHardware.h"
#include "platform/clock/Clock.h"
#include "platform/text/Quote.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Frames are split as they lie in memory, which is the devices'
// little-endian order only on a little-endian host.
static_assert(std::endian::native == std::endian::little);

// Preferred first: a 16-bit device needs no conversion at all.
constexpr snd_pcm_format_t kFormats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S24_3LE,
                                         SND_PCM_FORMAT_S32_LE};

// A period of a twentieth of a second: a block is two of them, and an idle
// program wakes twenty times a second at most.
constexpr snd_pcm_uframes_t kPeriodFrames = Ktx::kSampleRate / 20;
// A second: room for the backlog a slow reader may have, the block being
// read and one being filled, with half a second to spare, so that a reader
// that keeps to the backlog rule never overruns.
constexpr snd_pcm_uframes_t kBufferFrames = Ktx::kSampleRate;

struct HwParamsDeleter {
    void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
struct SwParamsDeleter {
    void operator()(snd_pcm_sw_params_t* p) const { snd_pcm_sw_params_free(p); }
};

std::string RateOffer(snd_pcm_t* pPcm, snd_pcm_hw_params_t* pAll) {
    unsigned nMin = 0;
    unsigned nMax = 0;
    int nDir = 0;
    if (snd_pcm_hw_params_get_rate_min(pAll, &nMin, &nDir) < 0 ||
        snd_pcm_hw_params_get_rate_max(pAll, &nMax, &nDir) < 0) {
        return "no rate it would name";
    }
    if (nMin == nMax) {
        return std::to_string(nMin) + " Hz only";
    }
    // A device with a few fixed rates says so one by one.
    std::string list;
    int nListed = 0;
    for (unsigned nRate :
         {8000u, 11025u, 16000u, 22050u, 32000u, 48000u, 88200u, 96000u, 176400u, 192000u}) {
        if (nRate >= nMin && nRate <= nMax &&
            snd_pcm_hw_params_test_rate(pPcm, pAll, nRate, 0) == 0) {
            list += (nListed++ > 0 ? ", " : "") + std::to_string(nRate);
        }
    }
    return nListed > 0 ? list + " Hz"
                       : std::to_string(nMin) + " to " + std::to_string(nMax) + " Hz";
}

} // namespace

bool IsAcceptedCaptureFormat(snd_pcm_format_t eFormat) {
    return std::find(std::begin(kFormats), std::end(kFormats), eFormat) != std::end(kFormats);
}

std::unique_ptr<CAlsaCapture> CAlsaCapture::Configure(AlsaPcmPtr pPcm, const std::string& name,
                                                      std::string& error) {
    snd_pcm_t* p = pPcm.get();
    snd_pcm_hw_params_t* pRaw = nullptr;
    if (snd_pcm_hw_params_malloc(&pRaw) < 0) {
        error = "out of memory";
        return nullptr;
    }
    std::unique_ptr<snd_pcm_hw_params_t, HwParamsDeleter> pParams(pRaw);
    const std::string what = "ALSA capture device " + Quote(name);
    if (snd_pcm_hw_params_any(p, pRaw) < 0) {
        error = what + " gives no parameters";
        return nullptr;
    }
    if (snd_pcm_hw_params_set_rate_resample(p, pRaw, 0) < 0 ||
        snd_pcm_hw_params_set_access(p, pRaw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
        error = what + " cannot deliver interleaved frames as they are";
        return nullptr;
    }
    if (snd_pcm_hw_params_test_rate(p, pRaw, Ktx::kSampleRate, 0) < 0) {
        error = what + " cannot capture at 44100 Hz (it offers " + RateOffer(p, pRaw) +
                "); name its plughw: device to have ALSA resample";
        return nullptr;
    }
    unsigned nMaxChannels = 0;
    if (snd_pcm_hw_params_get_channels_max(pRaw, &nMaxChannels) < 0 || nMaxChannels < 2) {
        error = what + " has " + std::to_string(nMaxChannels) +
                " input channel(s); two are needed (the measured and the reference microphone)";
        return nullptr;
    }
    const auto itFormat = std::find_if(std::begin(kFormats), std::end(kFormats), [&](auto e) {
        return snd_pcm_hw_params_test_format(p, pRaw, e) == 0;
    });
    if (itFormat == std::end(kFormats)) {
        error = what + " offers none of the sample formats S16_LE, S24_3LE and S32_LE";
        return nullptr;
    }
    unsigned nChannels = 2;
    snd_pcm_uframes_t nPeriod = kPeriodFrames;
    snd_pcm_uframes_t nBuffer = kBufferFrames;
    int nDir = 0;
    if (snd_pcm_hw_params_set_format(p, pRaw, *itFormat) < 0 ||
        snd_pcm_hw_params_set_channels_min(p, pRaw, &nChannels) < 0 ||
        snd_pcm_hw_params_set_channels_first(p, pRaw, &nChannels) < 0 ||
        snd_pcm_hw_params_set_rate(p, pRaw, Ktx::kSampleRate, 0) < 0 ||
        snd_pcm_hw_params_set_period_size_near(p, pRaw, &nPeriod, &nDir) < 0 ||
        snd_pcm_hw_params_set_buffer_size_near(p, pRaw, &nBuffer) < 0 ||
        snd_pcm_hw_params(p, pRaw) < 0) {
        error = what + " refused its parameters (44100 Hz, " + snd_pcm_format_name(*itFormat) +
                ", " + std::to_string(nChannels) + " channels)";
        return nullptr;
    }
    snd_pcm_sw_params_t* pSwRaw = nullptr;
    if (snd_pcm_sw_params_malloc(&pSwRaw) < 0) {
        error = "out of memory";
        return nullptr;
    }
    std::unique_ptr<snd_pcm_sw_params_t, SwParamsDeleter> pSw(pSwRaw);
    // Woken once a period is in; started by the first wait, not by a read.
    if (snd_pcm_sw_params_current(p, pSwRaw) < 0 ||
        snd_pcm_sw_params_set_avail_min(p, pSwRaw, nPeriod) < 0 ||
        snd_pcm_sw_params_set_start_threshold(p, pSwRaw, nBuffer + 1) < 0 ||
        snd_pcm_sw_params(p, pSwRaw) < 0) {
        error = what + " refused its wake-up settings";
        return nullptr;
    }
    auto pCapture =
        std::unique_ptr<CAlsaCapture>(new CAlsaCapture(std::move(pPcm), *itFormat, nChannels));
    const int nFds = snd_pcm_poll_descriptors_count(p);
    if (nFds <= 0) {
        error = what + " has nothing to wait on";
        return nullptr;
    }
    pCapture->m_fds.resize(static_cast<size_t>(nFds) + 1);
    if (snd_pcm_poll_descriptors(p, pCapture->m_fds.data(), static_cast<unsigned>(nFds)) != nFds) {
        error = what + " has nothing to wait on";
        return nullptr;
    }
    return pCapture;
}

CAlsaCapture::CAlsaCapture(AlsaPcmPtr pPcm, snd_pcm_format_t eFormat, unsigned nChannels)
    : m_pPcm(std::move(pPcm)), m_eFormat(eFormat), m_nChannels(nChannels),
      m_nSampleBytes(static_cast<size_t>(snd_pcm_format_physical_width(eFormat) / 8)),
      m_frames(static_cast<size_t>(CAnalyserHardware::kMaxBlockSamples) * nChannels *
               m_nSampleBytes) {}

CAlsaCapture::~CAlsaCapture() = default;

void CAlsaCapture::Close() {
    std::lock_guard guard(m_mutex);
    m_pPcm.reset();
}

bool CAlsaCapture::HasLeft() {
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return false;
    }
    if (!m_pPcm || m_bLeft) {
        return true;
    }
    snd_pcm_t* p = m_pPcm.get();
    const snd_pcm_sframes_t nAvail = snd_pcm_avail(p);
    return nAvail == -ENODEV || nAvail == -EBADFD || snd_pcm_state(p) == SND_PCM_STATE_DISCONNECTED;
}

AlsaCaptureCounters CAlsaCapture::Counters() const {
    std::lock_guard guard(m_mutex);
    return m_counters;
}

DWORD CAlsaCapture::Fail(DWORD dwError) {
    if (!m_bLeft) {
        m_bLeft = true;
        m_nStreamBlock = 0;
        if (m_listener) {
            m_listener(Event::Left);
        }
    }
    return dwError;
}

bool CAlsaCapture::Restart() {
    // The stream begins again at the block being filled now.
    snd_pcm_t* p = m_pPcm.get();
    if (snd_pcm_state(p) == SND_PCM_STATE_RUNNING) {
        const snd_pcm_sframes_t nAvail = snd_pcm_avail(p);
        if (nAvail < 0) {
            return Recover(static_cast<int>(nAvail));
        }
        return snd_pcm_forward(p, static_cast<snd_pcm_uframes_t>(nAvail)) >= 0;
    }
    const int nErr = snd_pcm_prepare(p);
    return nErr >= 0 ? snd_pcm_start(p) >= 0 : Recover(nErr);
}

bool CAlsaCapture::Recover(int nErr) {
    snd_pcm_t* p = m_pPcm.get();
    switch (nErr) {
    case -EPIPE:
        ++m_counters.nOverruns;
        break;
    case -ESTRPIPE: {
        ++m_counters.nSuspends;
        int nResume = 0;
        // A device wakes within moments; one that does not is set up anew.
        for (int i = 0; i < 100 && (nResume = snd_pcm_resume(p)) == -EAGAIN; ++i) {
            PlatformClock::SleepForNs(PlatformClock::MsToNs(10));
        }
        (void)nResume; // a refusal is met by preparing again, below
        if (m_listener) {
            m_listener(Event::HardwareLost);
        }
        break;
    }
    case -EIO:
        ++m_counters.nIoErrors;
        if (m_bLastWasIoError) {
            return false; // the same failure again: the device is not coming back
        }
        m_bLastWasIoError = true;
        break;
    default:
        return false; // -ENODEV, -EBADFD and anything unknown: it left
    }
    if (snd_pcm_prepare(p) < 0 || snd_pcm_start(p) < 0) {
        return false;
    }
    return true;
}

CAlsaCapture::Poll CAlsaCapture::PollUntil(int64_t nDeadlineNs, int nCancelFd) {
    const size_t nPcmFds = m_fds.size() - 1;
    m_fds.back() = {nCancelFd, POLLIN, 0};
    for (size_t i = 0; i < nPcmFds; ++i) {
        m_fds[i].revents = 0;
    }
    const auto nRemaining =
        PlatformClock::ToRealTime(nDeadlineNs) - std::chrono::steady_clock::now();
    const auto nMs = std::chrono::ceil<std::chrono::milliseconds>(nRemaining).count();
    const int nTimeout = static_cast<int>(std::clamp<int64_t>(nMs, 0, 1000));
    const int nReady = poll(m_fds.data(), static_cast<nfds_t>(m_fds.size()), nTimeout);
    if (nReady < 0) {
        return Poll::Ready; // interrupted: look again
    }
    if ((m_fds.back().revents & POLLIN) != 0) {
        return Poll::Cancelled;
    }
    if (nReady == 0) {
        return PlatformClock::NowNs() >= nDeadlineNs ? Poll::TimedOut : Poll::Ready;
    }
    unsigned short nRevents = 0;
    // Lets the PCM clear what woke it; the state is read afresh anyway.
    (void)snd_pcm_poll_descriptors_revents(m_pPcm.get(), m_fds.data(),
                                           static_cast<unsigned>(nPcmFds), &nRevents);
    return (nRevents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? Poll::Error : Poll::Ready;
}

int CAlsaCapture::ReadFrames(int32_t nSamples) {
    snd_pcm_t* p = m_pPcm.get();
    const size_t nFrameBytes = m_nChannels * m_nSampleBytes;
    while (m_nReady < nSamples) {
        const snd_pcm_sframes_t nRead =
            snd_pcm_readi(p, m_frames.data() + static_cast<size_t>(m_nReady) * nFrameBytes,
                          static_cast<snd_pcm_uframes_t>(nSamples - m_nReady));
        if (nRead == -EAGAIN) {
            return 0; // the rest is not in yet
        }
        if (nRead < 0) {
            return static_cast<int>(nRead);
        }
        m_nReady += static_cast<int32_t>(nRead);
    }
    return 0;
}

DWORD CAlsaCapture::WaitForBlock(int32_t nSamples, int nCancelFd) {
    std::lock_guard guard(m_mutex);
    if (!m_pPcm || m_bLeft) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    if (nSamples <= 0 || nSamples > CAnalyserHardware::kMaxBlockSamples) {
        return ERROR_INVALID_PARAMETER;
    }
    snd_pcm_t* p = m_pPcm.get();
    if (m_nStreamBlock != nSamples) {
        if (!Restart()) {
            return Fail(ERROR_DEVICE_NOT_CONNECTED);
        }
        m_nStreamBlock = nSamples;
    }
    m_nReady = 0;
    const int64_t nBlockNs = PlatformClock::FramesToNs(nSamples, Ktx::kSampleRate);
    int64_t nDeadlineNs = PlatformClock::NowNs() + nBlockNs + PlatformClock::MsToNs(kStallMs);
    bool bForceRead = false; // the device signalled an error: a read will say which
    for (;;) {
        snd_pcm_sframes_t nAvail = snd_pcm_avail(p);
        if (nAvail >= 0 && m_nReady == 0) {
            // At most kBacklogBlocks complete blocks behind: the oldest
            // whole blocks beyond that are skipped.
            const snd_pcm_sframes_t nBlocks = nAvail / nSamples;
            if (nBlocks > Ktx::kBacklogBlocks) {
                const auto nSkip =
                    static_cast<snd_pcm_uframes_t>((nBlocks - Ktx::kBacklogBlocks) * nSamples);
                const snd_pcm_sframes_t nSkipped = snd_pcm_forward(p, nSkip);
                nAvail = nSkipped < 0 ? nSkipped : nAvail - nSkipped;
            }
        }
        int nErr = nAvail < 0 ? static_cast<int>(nAvail) : 0;
        if (nErr == 0 && (bForceRead || nAvail + m_nReady >= nSamples)) {
            bForceRead = false;
            nErr = ReadFrames(nSamples);
            if (nErr == 0 && m_nReady == nSamples) {
                m_bLastWasIoError = false;
                return ERROR_SUCCESS;
            }
        }
        if (nErr < 0) {
            if (!Recover(nErr)) {
                return Fail(ERROR_DEVICE_NOT_CONNECTED);
            }
            // Whatever was read of this block is lost with the stream.
            m_nReady = 0;
            nDeadlineNs = PlatformClock::NowNs() + nBlockNs + PlatformClock::MsToNs(kStallMs);
            continue;
        }
        switch (PollUntil(nDeadlineNs, nCancelFd)) {
        case Poll::Cancelled:
            return ERROR_OPERATION_ABORTED;
        case Poll::TimedOut:
            return Fail(ERROR_TIMEOUT); // stalled: as good as gone
        case Poll::Error:
            bForceRead = true;
            break;
        case Poll::Ready:
            break;
        }
        if (snd_pcm_state(p) == SND_PCM_STATE_DISCONNECTED) {
            return Fail(ERROR_DEVICE_NOT_CONNECTED);
        }
    }
}

namespace {

// Inputs 1 and 2 of n frames into the two channel buffers. The top 16 bits
// of a little-endian sample of 2, 3 or 4 bytes are its last two bytes,
// which are the 16-bit sample's two bytes in order: pTop points at those of
// the first frame's input 1, input 2's are nSecond bytes further on, and
// the next frame's nStride bytes.
inline void SplitFrames(const unsigned char* __restrict pTop, size_t nStride, size_t nSecond,
                        BYTE* __restrict pChannel1, BYTE* __restrict pChannel2, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(pChannel1 + 2 * i, pTop + i * nStride, 2);
        std::memcpy(pChannel2 + 2 * i, pTop + i * nStride + nSecond, 2);
    }
}

} // namespace

void CAlsaCapture::DeliverBlock(BYTE* pChannel1, BYTE* pChannel2, int32_t nSamples) const {
    const auto n = static_cast<size_t>(std::min(nSamples, m_nReady));
    const unsigned char* pTop = m_frames.data() + m_nSampleBytes - 2;
    // Two inputs, the common case: with the frame's layout a constant the
    // compiler vectorises the 16-bit and 32-bit loops (the stride alone
    // would keep them a sample at a time).
    if (m_nChannels == 2) {
        switch (m_nSampleBytes) {
        case 2:
            SplitFrames(pTop, 4, 2, pChannel1, pChannel2, n);
            return;
        case 3:
            SplitFrames(pTop, 6, 3, pChannel1, pChannel2, n);
            return;
        case 4:
            SplitFrames(pTop, 8, 4, pChannel1, pChannel2, n);
            return;
        default:
            break;
        }
    }
    SplitFrames(pTop, m_nChannels * m_nSampleBytes, m_nSampleBytes, pChannel1, pChannel2, n);
}
