// The engine's ears: the capture thread that reads both channels of the
// analyser input, and the capture window of a measurement, during which
// what it reads is kept in the one-second histories.
//
// The window and the thread share the histories and the window's state;
// m_lock guards them. Two flags pass between threads without the lock:
// m_bMeasuring (the window is open; the UI thread writes it, the capture
// thread and the click's fill read it) and m_bStopCapture (the stop
// request and the thread's acknowledgement).
#pragma once

#include "device/KtxInputDevice.h"
#include "engine/analysis/Analysis.h"
#include "engine/analysis/CaptureFormat.h"
#include "platform/kernel/CCriticalSection.h"
#include "platform/kernel/Kernel.h"

#include <array>
#include <atomic>
#include <cstdint>

// Where the window lies once the click's departure is known: from
// kPreClickSamples before the click leaves the output to the end of the
// one-second history, whatever the output's latency. The longest lag is
// then the same on an idle machine, a loaded one and through a sound
// server: the history less kPreClickSamples, the click and the reference's
// own delay.
inline constexpr int kPreClickSamples = 4410; // 100 ms: noise to judge the reference's click by
// Captured past the window, to tell a click that came too late from none.
inline constexpr int kLookAheadSamples = 2 * kBlockSamples; // 200 ms
// The capture keeps this much of a window: the history, the look-ahead and
// the block in which the window's span ends.
inline constexpr int kRingSamples = kHistorySamples + kLookAheadSamples + kBlockSamples;
// The first frames of a stream are not trusted to be the room: a sound
// server sends silence before its stream really runs.
inline constexpr uint64_t kSettleFrames = 3 * kBlockSamples;
// How many blocks' levels the noise floor is the quietest of: longer than
// a hall rings.
inline constexpr int kLevelBlocks = 50;

class CCaptureWindow {
public:
    // inputDevice must outlive this object. The capture thread reads it;
    // AnalyserPresent asks it from any thread whether it is open.
    explicit CCaptureWindow(CKtxInputDevice& inputDevice);
    // Stops the capture thread and waits for it: the thread reads the
    // device and the histories until it has acknowledged a stop.
    ~CCaptureWindow();
    CCaptureWindow(const CCaptureWindow&) = delete;
    CCaptureWindow& operator=(const CCaptureWindow&) = delete;

    // Starts the capture thread; false when it could not be started or
    // was started before.
    bool StartCaptureThread();
    // Asks the capture thread to stop; it acknowledges as its last act.
    void RequestStop() { m_bStopCapture = 1; }
    // No stop is pending: never asked, or asked and acknowledged.
    bool StopAcknowledged() const { return m_bStopCapture == 0; }
    // Whether the capture thread has ended (or was never started) within
    // dwWaitMs, so that everything it uses may be destroyed.
    bool CaptureThreadEnded(DWORD dwWaitMs = 0) const;
    // Waits until the capture thread has sent its input mode, gains and
    // capture format to an open device; false when dwWaitMs passed first.
    bool WaitForCaptureSetUp(DWORD dwWaitMs) const;

    // The input device has "KTX1:" open and the capture thread has sent it
    // its input mode, gains and capture format.
    bool AnalyserPresent() const;
    // Not present although the capture thread has had the time to find and
    // set up an analyser that is plugged in.
    bool AnalyserMissing() const;

    // Begin empties both histories under m_lock, so that nothing from
    // before the window can be taken for its click, and then sets
    // m_bMeasuring. End clears it.
    void Begin();
    void End() { m_bMeasuring = false; }
    // Anchors the open window at the platform time its click leaves the
    // output. From then on the window slides over the capture until it
    // holds kPreClickSamples before that moment and the rest of the history
    // after it, and a look-ahead beyond.
    void PlaceClick(int64_t nLeaveNs);
    // Waits until the anchored window is filled or broken (a gap, the
    // analyser gone); true when it was filled unbroken within dwWaitMs.
    bool WaitUntilFilled(DWORD dwWaitMs) const;
    // Waits, at most dwWaitMs, until the capture's stream has run long
    // enough that its frames are the room's (see kSettleFrames); false when
    // it has not, or there is no analyser.
    bool WaitUntilSettled(DWORD dwWaitMs) const;
    // Waits, at most dwWaitMs, until a block read after the call shows both
    // inputs back at their noise floor (within 6 dB of the quietest block of
    // the last kLevelBlocks); false when the wait ran out or there is no
    // analyser. A room still ringing from the last click would be taken for
    // noise.
    bool WaitForQuiet(DWORD dwWaitMs) const;
    bool IsOpen() const { return m_bMeasuring; }
    // The flag itself, for the click's fill, which plays only while the
    // window is open.
    const std::atomic<bool>& OpenFlag() const { return m_bMeasuring; }

    // Analyses the histories under m_lock. It refuses, whatever the
    // histories hold: with NoAnalyser when the analyser was missing as the
    // window opened or as it closed; with NoOutput when bClickPlayed is
    // false; with CaptureGap when the window did not receive an unbroken
    // run of frames (a read that delivered nothing, the device removed and
    // back, the hardware set up again, a recovery or a restart of the
    // driver's stream, frames skipped, a stream that had only just started)
    // or, anchored, was not filled, since frames on either side of a gap no
    // longer line up in time. Anchored, it analyses the window's view and
    // names a click that input 1 heard only in the look-ahead beyond the
    // window.
    ImpulseResult Analyse(bool bClickPlayed);
    // Copies what the last window left in the histories (each sample's
    // magnitude, as the analysis saw it; the newest last) under m_lock.
    void CopyHistories(std::array<int16_t, kHistorySamples>& history1,
                       std::array<int16_t, kHistorySamples>& history2);

private:
    friend struct EngineProbe;

    // The capture thread's procedure; pParam is this object.
    static DWORD CaptureThreadProc(LPVOID pParam);
    void RunCapture();
    void SetUpCapture();
    void CaptureLoop();
    // With m_bMeasuring seen true: records the read's outcome in the window
    // numbered nWindow, appending the block when the run is still unbroken.
    // A window that has been replaced since is left alone.
    void RecordBlocks(uint32_t nWindow, bool bDelivered, uint32_t nStreamSerial,
                      const Ktx::BlockStamp& stamp);
    void BreakWindow(uint32_t nWindow);
    // With m_lock held.
    bool ContinuesWindowLocked(bool bDelivered, uint32_t nStreamSerial,
                               const Ktx::BlockStamp& stamp) const;
    void AppendRingLocked();
    void CheckFilledLocked();
    void MarkBrokenLocked();
    // Copies the anchored window's view into the histories; returns how
    // many of its samples are the window's.
    int CopyViewLocked();
    // The peak of input 1 past the window, and how much of it there is.
    int16_t LookAheadPeakLocked() const;
    // Each block's level, kept for WaitForQuiet; on the capture thread.
    void RecordLevels(bool bDelivered, const Ktx::BlockStamp& stamp);
    bool IsQuietLocked() const;

    CKtxInputDevice& m_inputDevice;
    // The arrays start at zero, as the static instance's storage does.
    int16_t m_captureBlock1[kBlockSamples]{};
    int16_t m_captureBlock2[kBlockSamples]{};
    int16_t m_history1[kHistorySamples]{};
    int16_t m_history2[kHistorySamples]{};
    // The window's newest kRingSamples, rectified; its last sample is the
    // run frame m_nRingEnd - 1.
    int16_t m_ring1[kRingSamples]{};
    int16_t m_ring2[kRingSamples]{};
    std::atomic<int32_t> m_bStopCapture{0};
    mutable CCriticalSection m_lock;
    std::atomic<bool> m_bMeasuring{false};

    // The window that the histories belong to, guarded by m_lock. The
    // number is also read without the lock, to tell which window a block
    // was read for.
    std::atomic<uint32_t> m_nWindow{0};
    int m_nWindowBlocks = 0;
    bool m_bWindowBroken = false;
    bool m_bPresentAtOpen = false; // the analyser, as the window opened
    uint32_t m_nWindowStream = 0;  // the stream serial its blocks came from
    uint32_t m_nWindowRun = 0;     // the run of the driver's stream they came from
    uint64_t m_nWindowFirst = 0;   // the run frame of the window's first block
    uint64_t m_nRingEnd = 0;       // one past the run frame of its newest sample
    Ktx::BlockStamp m_lastStamp;   // of its newest block
    bool m_bAnchored = false;      // PlaceClick was called for it
    bool m_bClickPlaced = false;   // and its click has a run frame
    int64_t m_nClickNs = 0;
    int64_t m_nClickFrame = 0;
    bool m_bFilled = false;
    // Manual-reset; set as the anchored window is filled or broken.
    HANDLE m_hWindowDone = nullptr;

    // Every block's level, for WaitForQuiet, guarded by m_lock.
    struct BlockLevel {
        uint32_t nRun = 0;
        double dSquare1 = 0.0; // mean square of input 1's samples
        double dSquare2 = 0.0;
    };
    BlockLevel m_levels[kLevelBlocks]{};
    uint32_t m_nLevelBlocks = 0;   // blocks recorded, the newest at (n - 1) % kLevelBlocks
    Ktx::BlockStamp m_latestStamp; // of the newest block read, window or not
    // Auto-reset; set after every block the capture thread read, for the
    // waits above (one waiter: the UI thread).
    HANDLE m_hBlockRead = nullptr;
    // Manual-reset; set by the capture thread once its settings reached an
    // open device, so that callers wait for readiness instead of guessing.
    HANDLE m_hSetUpSent = nullptr;
    // Kept so that the thread can be waited for before the objects it uses
    // are destroyed; signalled once its procedure has returned.
    HANDLE m_hCaptureThread = nullptr;
    DWORD m_dwCaptureStartTicks = 0; // when the capture thread began looking for the analyser
};
