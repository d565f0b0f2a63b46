// The program's run without a display: once the first tick has drawn the
// idle screen, tap the button; once a tick has drawn the result, write the
// screen as a PNG, print its path, the status line, the three result lines
// and, when it is not empty, the reason line, as the screen shows them, and
// end as "Exit" does. The program then ends with 0 when a lag was found and
// 1 when not.
#pragma once

#include "drivers/headless/HeadlessHost.h"

#include <cstdint>
#include <functional>
#include <string>

class CTarvoView;

class CHeadlessRun {
public:
    // bTimings: also print, on standard error, when the first frame was
    // shown (since nStartNs, platform time) and how long after the tap the
    // result was drawn.
    CHeadlessRun(CHeadlessHost& host, std::string screenshotPath, bool bTimings = false,
                 int64_t nStartNs = 0);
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
    // The measurement gave a lag (the status line read "Done").
    bool LagFound() const { return m_bLagFound; }

private:
    enum class State { WaitIdleFrame, WaitResult, WaitResultTick, Done };
    CTarvoView* View() const;
    void Report(CTarvoView& view);

    CHeadlessHost& m_host;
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
