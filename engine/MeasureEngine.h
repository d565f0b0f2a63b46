// The measurement engine: it owns the analyser input, the capture window
// with its thread, the click player, and the last result, and runs a
// measurement from the click to the stored result. It knows nothing of
// windows or of the application object: the program hands it to the screen,
// the headless run and --measure as their CMeasureSource.
#pragma once

#include "device/KtxInputDevice.h"
#include "engine/CaptureWindow.h"
#include "engine/ClickPlayer.h"
#include "measure/MeasureSource.h"

class CMeasureEngine : public CMeasureSource {
public:
    CMeasureEngine() = default;
    // The capture window stops and waits for its thread before the device
    // it reads is destroyed.
    ~CMeasureEngine() override = default;
    CMeasureEngine(const CMeasureEngine&) = delete;
    CMeasureEngine& operator=(const CMeasureEngine&) = delete;

    bool IsMeasuring() const override { return m_capture.IsOpen(); }
    const ImpulseResult* LastResult() const override {
        return m_bHaveResult ? &m_lastResult : nullptr;
    }
    // The input device has "KTX1:" open and the capture thread has sent it
    // its input mode, gains and capture format.
    bool AnalyserPresent() const override { return m_capture.AnalyserPresent(); }
    bool AnalyserMissing() const override { return m_capture.AnalyserMissing(); }

    // One measurement, from the click to the stored result, in the order
    // the button's OnStartStop runs it: resets the click, lets the screen
    // show "Measuring" (pShowMeasuring, may be null), opens the capture
    // window, plays the click, closes the window, analyses the histories
    // and stores the result. Runs on the UI thread and blocks it for the
    // window. A click that could not be played (the output did not start, or
    // plays where nothing can hear it) gives no lag, whatever the window
    // picked up.
    ImpulseResult MeasureLag(void (*pfnShowMeasuring)(void*) = nullptr,
                             void* pContext = nullptr) override;

    // Before a click that follows another: waits, at most dwWaitMs, until
    // both inputs have fallen back to their noise floor, so that the last
    // click's ringing is not taken for this one's noise. False when the
    // wait ran out (the caller measures anyway and the analysis decides).
    bool WaitForQuiet(DWORD dwWaitMs = kQuietWaitMs) const {
        return m_capture.WaitForQuiet(dwWaitMs);
    }
    static constexpr DWORD kQuietWaitMs = 3000;

    // Analyses the closed capture window (see CCaptureWindow) and stores
    // the result.
    ImpulseResult AnalyseCaptureWindow(bool bClickPlayed);

    // The last measurement's window, for --measure --save.
    void CopyLastWindow(std::array<int16_t, kHistorySamples>& input1,
                        std::array<int16_t, kHistorySamples>& input2) {
        m_capture.CopyHistories(input1, input2);
    }

    bool CaptureThreadEnded(DWORD dwWaitMs = 0) const {
        return m_capture.CaptureThreadEnded(dwWaitMs);
    }
    bool WaitForCaptureSetUp(DWORD dwWaitMs) const {
        return m_capture.WaitForCaptureSetUp(dwWaitMs);
    }
    bool StartCaptureThread() { return m_capture.StartCaptureThread(); }

    // The shutdown's first step: stops the output and asks the capture
    // thread to stop, then waits for its acknowledgement, in polls of a
    // tenth of a second, for at most two and a half seconds. A thread
    // stuck in a device read never acknowledges; FinishProcess deals with
    // it.
    void Shutdown();

    // The last step of the program: returns nExitCode when the capture
    // thread has ended, so that static destruction may run. A thread that
    // acknowledged the stop only has to return, so it is given a moment.
    // One that never acknowledged may still be inside a device read that
    // uses this object: the process then ends at once with that code.
    int FinishProcess(int nExitCode) const;

private:
    friend struct EngineProbe;

    // In construction order: the device outlives the capture thread that
    // reads it, and the capture window's flag outlives the click's fill.
    CKtxInputDevice m_inputDevice;
    CCaptureWindow m_capture{m_inputDevice};
    CClickPlayer m_player{m_capture.OpenFlag()};
    // The last measurement's whole result, the one copy of it: the lag the
    // screen shows and the reason line under it both come from here.
    ImpulseResult m_lastResult;
    bool m_bHaveResult = false;
};
