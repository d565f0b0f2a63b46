// The program's run without a display: once the first tick has drawn the
// idle screen, tap the button; once a tick has drawn the result, write the
// screen as a PNG, print its path, the status line, the three result lines
// and, when it is not empty, the reason line, as the screen shows them, and
// end as "Exit" does. The program then ends with 0 when a lag was found, 1
// when not, and kExitScreenshotFailed when the screenshot could not be
// written (the screen's lines are printed all the same).
//
// Without a path of its own the screenshot goes where no other user can
// have put anything first: $XDG_RUNTIME_DIR/tarvo-screen.png when that is
// this user's private folder, else a new file made for this run in $TMPDIR
// (or /tmp), tarvo-screen-XXXXXX.png.
#pragma once

#include "drivers/headless/HeadlessHost.h"
#include "measure/MeasureSource.h"

#include <cstdint>
#include <functional>
#include <string>

class CTarvoView;

// The exit status of a run whose screenshot could not be written.
inline constexpr int kExitScreenshotFailed = 4;

class CHeadlessRun {
public:
    // source: the engine the screen shows, whose result ends the run (the
    // tap is the program's first measurement, so any result is its own).
    // screenshotPath: where the screen goes; empty for the private default.
    // bTimings: also print, on standard error, when the first frame was
    // shown (since nStartNs, platform time) and how long after the tap the
    // result was drawn.
    CHeadlessRun(CHeadlessHost& host, const CMeasureSource& source, std::string screenshotPath,
                 bool bTimings = false, int64_t nStartNs = 0);
    // Called on the UI thread at every presented frame.
    void OnPresent();
    // The button's centre, in the frame's pixels.
    static constexpr int kTapX = 76;
    static constexpr int kTapY = 480;

    // Runs on the UI thread just before the tap, once the idle screen has
    // been shown: the wait for the analyser.
    void SetBeforeTap(std::function<void()> beforeTap) { m_beforeTap = std::move(beforeTap); }

    bool Finished() const { return m_state == State::Done; }
    bool Failed() const { return m_bFailed; }
    // The measurement gave a lag.
    bool LagFound() const { return m_bLagFound; }
    // The program's exit status once the run has ended, from the
    // application's own (nAppExit): a failed screenshot first, then the
    // result.
    int ExitCode(int nAppExit) const;

private:
    enum class State { WaitIdleFrame, WaitResult, WaitResultTick, Done };
    CTarvoView* View() const;
    void Report(CTarvoView& view);

    CHeadlessHost& m_host;
    const CMeasureSource& m_source;
    std::string m_screenshotPath;
    State m_state = State::WaitIdleFrame;
    unsigned m_nResultTick = 0;
    bool m_bFailed = false;
    bool m_bLagFound = false;
    bool m_bTimings;
    int64_t m_nStartNs;
    int64_t m_nTapNs = 0;
    std::function<void()> m_beforeTap;
};
