// An ALSA capture device as the analyser's sample source: the configured
// PCM, the wait for each block, and the split of its frames into the two
// channel buffers.
//
// Implements: exact parameters at the analyser's rate with no resampling
// (a device that cannot do it is refused with what it offers); S16_LE,
// S24_3LE and S32_LE samples (the top 16 bits are kept) from two or more
// channels (inputs 1 and 2 are used: input 1 is channel 1, the measured
// microphone; input 2 is channel 2, the reference); block waits that poll
// the PCM's descriptors and the caller's cancel descriptor against an
// absolute deadline; the backlog rule (at most Ktx::kBacklogBlocks complete
// blocks behind, whole surplus blocks skipped); overruns, suspends and a
// single I/O error recovered and counted, each starting a new run of block
// stamps so that a reader sees the hole; -ENODEV, -EBADFD, a second I/O
// error in a row or a stall taken as the device leaving, told once to the
// listener. After a suspend the interface's own state is gone, and the
// listener is told so.
// Lacks: analogue gain (no portable control exists), any format other than
// the three above, non-interleaved access.
#pragma once

#include "device/protocol/Protocol.h"
#include "drivers/alsa/AlsaPcm.h"
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <vector>

struct AlsaCaptureCounters {
    int nOverruns = 0;
    int nSuspends = 0;
    int nIoErrors = 0;
};

class CAlsaCapture {
public:
    enum class Event {
        Left,         // the device failed or went: it will deliver nothing more
        HardwareLost, // a suspend was recovered: the interface's state is gone
    };
    using Listener = std::function<void(Event)>;

    // How long past a block's due time a wait goes on before the device
    // counts as stalled.
    static constexpr int64_t kStallMs = 1000;

    // Sets pPcm up for the analyser. Null with one line in error when the
    // device cannot serve (its rate, formats or channels).
    static std::unique_ptr<CAlsaCapture> Configure(AlsaPcmPtr pPcm, const std::string& name,
                                                   std::string& error);
    ~CAlsaCapture();
    CAlsaCapture(const CAlsaCapture&) = delete;
    CAlsaCapture& operator=(const CAlsaCapture&) = delete;

    // Called from the reading thread; set before the first wait.
    void SetListener(Listener listener) { m_listener = std::move(listener); }

    // As CSampleSource::WaitForBlock; a readable nCancelFd ends it with
    // ERROR_OPERATION_ABORTED.
    DWORD WaitForBlock(int32_t nSamples, int nCancelFd);
    void DeliverBlock(BYTE* pChannel1, BYTE* pChannel2, int32_t nSamples) const;
    // Closes the PCM (waiting for a read in progress, which the caller has
    // cancelled); every later wait fails with ERROR_DEVICE_NOT_CONNECTED.
    void Close();

    // Whether the device is known to be gone: it failed, or ALSA says it
    // is disconnected. A read in progress answers for itself, so this does
    // not wait for it (and says false meanwhile).
    bool HasLeft();

    AlsaCaptureCounters Counters() const;
    // Where the block of the last successful wait lies: a new run begins at
    // every start of the stream and every recovery, whose lost frames
    // cannot be counted; skipped backlog is counted in the frames.
    Ktx::BlockStamp LastStamp() const;
    snd_pcm_format_t Format() const { return m_eFormat; }
    unsigned Channels() const { return m_nChannels; }

private:
    CAlsaCapture(AlsaPcmPtr pPcm, snd_pcm_format_t eFormat, unsigned nChannels);

    // With m_mutex held.
    DWORD Fail(DWORD dwError);
    bool Restart();
    void BeginRun();
    // Recovers from nErr if it is recoverable; false when the device left.
    bool Recover(int nErr);
    // Reads nSamples frames into m_frames; a negative ALSA error, or 0.
    int ReadFrames(int32_t nSamples);
    enum class Poll { Ready, Cancelled, TimedOut, Error };
    Poll PollUntil(int64_t nDeadlineNs, int nCancelFd);

    AlsaPcmPtr m_pPcm; // null once closed
    const snd_pcm_format_t m_eFormat;
    const unsigned m_nChannels;
    const size_t m_nSampleBytes;
    Listener m_listener;

    mutable std::mutex m_mutex;          // held by a wait, by Close and by Counters
    std::vector<unsigned char> m_frames; // one block of interleaved frames, the largest
    std::vector<pollfd> m_fds;           // the PCM's descriptors, then the cancel one
    int32_t m_nStreamBlock = 0;          // the block length the stream runs in; 0: stopped
    int32_t m_nReady = 0;                // frames of the block waited for, in m_frames
    bool m_bLastWasIoError = false;
    uint32_t m_nRun = 0;         // 0 until the stream first starts
    uint64_t m_nRunFrame = 0;    // the run's frame that the next read starts at
    int64_t m_nBlockStartNs = 0; // when the first frame of the block being read was captured
    Ktx::BlockStamp m_stamp;     // of the last block delivered
    bool m_bLeft = false;
    AlsaCaptureCounters m_counters;
};
