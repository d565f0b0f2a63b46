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
#include "platform/afx/CCriticalSection.h"

#include <array>
#include <atomic>
#include <cstdint>

class CWinThread;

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
    bool IsOpen() const { return m_bMeasuring; }
    // The flag itself, for the click's fill, which plays only while the
    // window is open.
    const std::atomic<bool>& OpenFlag() const { return m_bMeasuring; }

    // Analyses the histories under m_lock. It refuses, whatever the
    // histories hold: with NoAnalyser when the analyser was missing as the
    // window opened or as it closed; with NoOutput when bClickPlayed is
    // false; with CaptureGap when the window did not receive an unbroken
    // run of blocks (a read that delivered nothing, the device removed and
    // back, the hardware set up again), since blocks on either side of a
    // gap no longer line up in time.
    ImpulseResult Analyse(bool bClickPlayed);
    // Copies what the last window left in the histories (each sample's
    // magnitude, as the analysis saw it; the newest last) under m_lock.
    void CopyHistories(std::array<int16_t, kHistorySamples>& history1,
                       std::array<int16_t, kHistorySamples>& history2);

private:
    friend struct EngineProbe;

    // The capture thread's procedure; pParam is this object.
    static UINT CaptureThreadProc(LPVOID pParam);
    void RunCapture();
    void SetUpCapture();
    void CaptureLoop();
    // With m_bMeasuring seen true: records the read's outcome in the window
    // numbered nWindow, appending the block when the run is still unbroken.
    // A window that has been replaced since is left alone.
    void RecordBlocks(uint32_t nWindow, bool bDelivered, uint32_t nStreamSerial);
    void BreakWindow(uint32_t nWindow);

    CKtxInputDevice& m_inputDevice;
    // The arrays start at zero, as the static instance's storage does.
    int16_t m_captureBlock1[kBlockSamples]{};
    int16_t m_captureBlock2[kBlockSamples]{};
    int16_t m_history1[kHistorySamples]{};
    int16_t m_history2[kHistorySamples]{};
    std::atomic<int32_t> m_bStopCapture{0};
    CCriticalSection m_lock;
    std::atomic<bool> m_bMeasuring{false};

    // The window that the histories belong to, guarded by m_lock. The
    // number is also read without the lock, to tell which window a block
    // was read for.
    std::atomic<uint32_t> m_nWindow{0};
    int m_nWindowBlocks = 0;
    bool m_bWindowBroken = false;
    bool m_bPresentAtOpen = false; // the analyser, as the window opened
    uint32_t m_nWindowStream = 0;  // the stream serial its blocks came from

    // Manual-reset; set by the capture thread once its settings reached an
    // open device, so that callers wait for readiness instead of guessing.
    HANDLE m_hSetUpSent = nullptr;
    // Kept so that the thread can be waited for before the objects it uses
    // are destroyed.
    CWinThread* m_pCaptureThread = nullptr;
    DWORD m_dwCaptureStartTicks = 0; // when the capture thread began looking for the analyser
};
