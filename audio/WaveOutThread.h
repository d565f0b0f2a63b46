// The wave-out streaming thread: keeps the audio output fed with buffers
// that a fill callback fills. start opens the output and primes it with
// three buffers; each buffer the device hands back (MM_WOM_DONE, on this
// thread) is refilled in place and queued again; stop only lowers a flag,
// so the queued buffers play out, each is released as it returns, and the
// device closes when the last one is back. Waveform errors are shown in a
// message box "WAVEOUT:<code in hex>:<device text> <context>".
//
// Choices of this implementation:
// - A start while an earlier run is still draining waits (up to
//   kDrainWaitMs) for that run's buffers to come back and its device to
//   close, then opens the device; it never opens a second device over the
//   first. If the earlier run cannot finish (a header that failed to
//   unprepare, a close that failed), start closes that device itself, frees
//   what it left behind and goes on; if even that fails it returns false.
// - The destructor stops, lets the last run drain the same way, ends the
//   streaming thread (WM_QUIT) and joins it, then releases whatever is left,
//   all before any member is destroyed.
// - A returned header is refilled and queued again in place: nothing is
//   allocated on the refill path.
// - Bytes whose header cannot be prepared or written are freed with it; a
//   buffer whose bytes could not be allocated is neither filled nor queued;
//   a fill that leaves the size at 0 ends streaming, when priming too.
#pragma once

#include "audio/OutputBuffer.h"
#include "audio/WaveFormat.h"
#include "platform/afx/CString.h"
#include "platform/afx/CWinThread.h"
#include "platform/waveout/WaveOut.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class CWaveOutThread : public CWinThread {
public:
    static constexpr int kBuffersInFlight = 3;
    // How long start and the destructor wait, in platform time, for an
    // earlier run's buffers to come back: three buffers play in 136 ms.
    static constexpr DWORD kDrainWaitMs = 1000;

    // Starts the streaming thread and returns once it is ready for start.
    CWaveOutThread();
    ~CWaveOutThread() override;

    BOOL InitInstance() override;

    virtual void stop();
    // Opens the output with pwfx (stored for later starts) or, when null,
    // the stored format, and primes it. False when streaming already, when
    // the fill callback or its context is not set, when there is no
    // streaming thread, or when the output could not be started.
    virtual bool start(const WAVEFORMATEX* pwfx);

    // Queues the record's bytes, which it takes over (they come from
    // OutputBuffer's allocating constructor): they are freed if they cannot
    // be queued. Returns the number of queued headers before this one, or
    // the current number when nothing was queued.
    int AddOutputBufferToQueue(OutputBuffer* pBuffer);

    void OnWOM_DONE(WPARAM wParam, LPARAM lParam);

    // Shows the error box at once. Inside, errors found with the fill lock
    // held are queued and shown once it is released: a box waits for a
    // person, and nothing may wait on the lock meanwhile.
    void ReportError(MMRESULT nError, LPCWSTR pszContext);

    // An error found under the fill lock not yet shown (for tests, which
    // see the lock released a moment before the box).
    bool ErrorsPending() const;

    // Whether the device the last successful start opened makes sound; a
    // silent one plays the click where no microphone can hear it.
    bool StartedAudible() const { return m_bAudible; }
    // The platform time at which frame nFrame of this run (the first
    // buffer's first frame is 0) leaves the device, as far as the device
    // knows; false when no run is open or the device cannot tell.
    bool FrameTimeNs(int64_t nFrame, int64_t& nNs) const;

    // No device open and no buffer out (for the owner and tests).
    bool IsIdle() const;
    bool WaitUntilIdle(DWORD dwTimeoutMs) const;

    // Who fills each buffer, with what context; set before start.
    void SetFill(OutputFillProc pfnFill, void* pContext) {
        m_pfnFill = pfnFill;
        m_pFillContext = pContext;
    }
    OutputFillProc FillProc() const { return m_pfnFill; }
    void* FillContext() const { return m_pFillContext; }
    // The format of the last start (16-bit stereo at 44100 before any).
    const WAVEFORMATEX& Format() const { return m_format.m_wfx; }
    uint32_t FramesPerBuffer() const { return m_format.m_nFramesPerBuffer; }
    // Takes effect at the next start.
    void SetFramesPerBuffer(uint32_t nFrames) { m_format.m_nFramesPerBuffer = nFrames; }
    // Whether a run is streaming (stop lowers it at once).
    bool IsPlaying() const { return m_bPlaying; }
    // Headers out at the device now.
    int32_t QueuedCount() const { return m_nQueued; }
    // The streaming thread's id; 0 until it runs.
    DWORD ThreadId() const { return m_nThreadId; }

protected:
    const AFX_THREADMSGMAP* GetMessageMap() const override;
    static const AFX_THREADMSGMAP_ENTRY messageEntries[];
    static const AFX_THREADMSGMAP messageMap;

private:
    enum class Refill { Queued, Ended, Lost };

    // Shows the errors queued in its scope when it ends; declared before
    // the fill lock's guard, so it ends after the lock is released.
    class CErrorsAfterUnlock {
    public:
        explicit CErrorsAfterUnlock(CWaveOutThread& owner) : m_owner(owner) {}
        ~CErrorsAfterUnlock() { m_owner.ShowQueuedErrors(); }
        CErrorsAfterUnlock(const CErrorsAfterUnlock&) = delete;
        CErrorsAfterUnlock& operator=(const CErrorsAfterUnlock&) = delete;

    private:
        CWaveOutThread& m_owner;
    };

    void QueueError(MMRESULT nError, LPCWSTR pszContext);
    void ShowQueuedErrors();

    int Prime();
    void HandleDone(WAVEHDR* pHeader);
    Refill RefillInPlace(WAVEHDR* pHeader);
    int QueueHeader(WAVEHDR* pHeader);
    void CloseIfDrained();
    void CloseDevice();
    bool WaitUntilSettled(DWORD dwTimeoutMs);
    bool SettledLocked() const;
    bool FinishEarlierRun();
    void StrandHeader(WAVEHDR* pHeader);
    int StrandedCount() const;
    void NotifyStateChanged();

    CWaveFormat m_format;
    OutputFillProc m_pfnFill = nullptr;
    void* m_pFillContext = nullptr;
    std::atomic<bool> m_bPlaying{false};
    std::atomic<bool> m_bAudible{false};
    HWAVEOUT m_hWaveOut = nullptr;
    std::atomic<DWORD> m_nThreadId{0}; // written by InitInstance, read by start
    std::atomic<int32_t> m_nQueued{0};

    // Serialises the fills, and with them everything that queues or
    // releases headers: held by start while priming, by OnWOM_DONE
    // throughout.
    CRITICAL_SECTION m_fillLock;
    // Guards m_hWaveOut's closing and m_stranded for those who wait for an
    // earlier run to settle.
    mutable std::mutex m_stateMutex;
    mutable std::condition_variable m_stateChanged;
    // Headers back from the device that failed to unprepare: still counted
    // in m_nQueued, kept so that they can be freed once the device closes.
    std::vector<WAVEHDR*> m_stranded;
    mutable std::mutex m_errorMutex;
    std::vector<CString> m_queuedErrors;
    size_t m_nShowing = 0;
};
