// The application object: the whole state of the measurement engine. It
// owns the analyser input, the audio output, the click, both capture
// buffers and the one-second histories, and the last result.
#pragma once

#include "audio/WaveOutThread.h"
#include "device/KtxInputDevice.h"
#include "engine/analysis/Analysis.h"
#include "engine/analysis/CaptureFormat.h"
#include "platform/afx/CCriticalSection.h"
#include "platform/afx/CWinApp.h"
#include "signal/SignalState.h"
#include "ui/MeasureSource.h"

#include <atomic>
#include <cstdint>

class CWinThread;

class CTarvoApp : public CWinApp, public CMeasureSource {
public:
    CTarvoApp();
    ~CTarvoApp() override;

    // Builds the window set from the document template and starts the
    // capture thread.
    BOOL InitInstance() override;
    int ExitInstance() override;

    double LagSeconds() const override { return m_lagSeconds; }
    bool IsMeasuring() const override { return m_bMeasuring; }
    const ImpulseResult* LastResult() const override {
        return m_bHaveResult ? &m_lastResult : nullptr;
    }
    // The input device has "KTX1:" open and the capture thread has sent it
    // its input mode, gains and capture format.
    bool AnalyserPresent() const override;
    bool AnalyserMissing() const override;

    // The capture thread's procedure; pParam is the application object.
    static UINT CaptureThreadProc(LPVOID pParam);
    void RunCapture();

    // The output's fill callback; pContext is the application object.
    static void FillOutputBuffer(OutputBuffer* pBuffer, void* pContext);

    // One measurement, from the click to the stored result, in the order
    // the button's OnStartStop runs it: resets the click, lets the screen
    // show "Measuring" (pShowMeasuring, may be null), opens the capture
    // window, plays the click, closes the window, analyses the histories
    // and stores the lag and the result. Runs on the UI thread and blocks it
    // for the window. A click that could not be played (the output did not
    // start, or plays where nothing can hear it) gives no lag, whatever the
    // window picked up.
    ImpulseResult MeasureLag(void (*pfnShowMeasuring)(void*) = nullptr, void* pContext = nullptr);

    // The capture window of one measurement, in the order a measurement
    // calls them. BeginCaptureWindow empties both histories under m_lock,
    // so that nothing from before the window can be taken for its click,
    // and then sets m_bMeasuring. EndCaptureWindow clears it.
    // AnalyseCaptureWindow analyses the histories under m_lock and stores
    // m_lagSeconds and the result. It refuses, whatever the histories hold:
    // with NoAnalyser when the analyser was missing as the window opened
    // or as it closed; with NoOutput when bClickPlayed is false; with
    // CaptureGap when the window did not receive an unbroken run of blocks
    // (a read that delivered nothing, the device removed and back, the
    // hardware set up again), since blocks on either side of a gap no
    // longer line up in time.
    void BeginCaptureWindow();
    void EndCaptureWindow();
    ImpulseResult AnalyseCaptureWindow(bool bClickPlayed = true);

    // Whether the capture thread has ended (or was never started) within
    // dwWaitMs, so that everything it uses may be destroyed.
    bool CaptureThreadEnded(DWORD dwWaitMs = 0) const;

    // Waits until the capture thread has sent its input mode, gains and
    // capture format to an open device; false when dwWaitMs passed first.
    bool WaitForCaptureSetUp(DWORD dwWaitMs) const;

    // Starts the capture thread; false when it could not be started.
    bool StartCaptureThread();

    // The last step of the program: returns nExitCode when the capture
    // thread has ended, so that static destruction may run. A thread that
    // acknowledged the stop only has to return, so it is given a moment.
    // One that never acknowledged may still be inside a device read that
    // uses this object: the process then ends at once with that code.
    int FinishProcess(int nExitCode) const;

    // Members in construction order. The arrays start at zero, as the static
    // instance's storage does; tests build instances of their own.
    CKtxInputDevice m_inputDevice;
    int16_t m_captureBlock1[kBlockSamples]{};
    int16_t m_captureBlock2[kBlockSamples]{};
    int16_t m_history1[kHistorySamples]{};
    int16_t m_history2[kHistorySamples]{};
    std::atomic<int32_t> m_bStopCapture;
    CCriticalSection m_lock;
    std::atomic<bool> m_bMeasuring;
    CWaveOutThread m_waveOut;
    SignalState m_signal;
    double m_lagSeconds = 0.0;
    // The last measurement's whole result, for the screen's reason line.
    ImpulseResult m_lastResult;
    bool m_bHaveResult = false;
    std::atomic<int32_t> m_clickPos;
    int16_t m_click[kClickSamples]{};
    // Manual-reset; set by the capture thread once its settings reached an
    // open device, so that callers wait for readiness instead of guessing.
    HANDLE m_hSetUpSent = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    void SetUpCapture();
    void CaptureLoop();
    // With m_bMeasuring seen true: records the read's outcome in the window
    // numbered nWindow, appending the block when the run is still unbroken.
    // A window that has been replaced since is left alone.
    void RecordBlocks(uint32_t nWindow, bool bDelivered, uint32_t nStreamSerial);
    void BreakWindow(uint32_t nWindow);

    // The window that the histories belong to, guarded by m_lock. The
    // number is also read without the lock, to tell which window a block
    // was read for.
    std::atomic<uint32_t> m_nWindow{0};
    int m_nWindowBlocks = 0;
    bool m_bWindowBroken = false;
    bool m_bPresentAtOpen = false; // the analyser, as the window opened
    uint32_t m_nWindowStream = 0;  // the stream serial its blocks came from

    // Kept so that the thread can be waited for before the objects it uses
    // are destroyed.
    CWinThread* m_pCaptureThread = nullptr;
    DWORD m_dwCaptureStartTicks = 0; // when the capture thread began looking for the analyser
};
