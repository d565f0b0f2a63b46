#include "drivers/alsa/AlsaCapture.h"

#include "device/protocol/Protocol.h"
#include "drivers/analyser/AnalyserHardware.h"
#include "platform/clock/Clock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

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

Ktx::BlockStamp CAlsaCapture::LastStamp() const {
    std::lock_guard guard(m_mutex);
    return m_stamp;
}

void CAlsaCapture::BeginRun() {
    ++m_nRun;
    m_nRunFrame = 0;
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
    BeginRun();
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
    // The frames lost before the stream ran again are not counted anywhere:
    // whatever comes now does not follow what came before.
    BeginRun();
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
                m_nRunFrame += nSkipped < 0 ? 0 : static_cast<uint64_t>(nSkipped);
            }
            // The newest of the nAvail frames waiting was captured about now.
            m_nBlockStartNs =
                PlatformClock::NowNs() -
                PlatformClock::FramesToNs(std::max<snd_pcm_sframes_t>(nAvail, 0), Ktx::kSampleRate);
        }
        int nErr = nAvail < 0 ? static_cast<int>(nAvail) : 0;
        if (nErr == 0 && (bForceRead || nAvail + m_nReady >= nSamples)) {
            bForceRead = false;
            nErr = ReadFrames(nSamples);
            if (nErr == 0 && m_nReady == nSamples) {
                m_bLastWasIoError = false;
                m_stamp = {m_nRun, m_nRunFrame, m_nBlockStartNs};
                m_nRunFrame += static_cast<uint64_t>(nSamples);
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
