#include "engine/MeasureEngine.h"

#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kExitPolls = 25;
constexpr DWORD kExitPollMs = 100;
// After acknowledging, the capture thread only unwinds its procedure.
constexpr DWORD kAcknowledgedJoinMs = 1000;
// A stream settles within a few blocks of its start.
constexpr DWORD kSettleWaitMs = 1000;
// How long past its span a window waits for the capture before it is
// refused as interrupted: longer than the input's own stall limit.
constexpr DWORD kLateCaptureMs = 1500;

} // namespace

void CMeasureEngine::Shutdown() {
    m_player.Stop();
    m_capture.RequestStop();
    // Sleep first: the thread acknowledges only at the bottom of its loop.
    for (int i = 0; i < kExitPolls; ++i) {
        Sleep(kExitPollMs);
        if (m_capture.StopAcknowledged()) {
            break;
        }
    }
}

int CMeasureEngine::FinishProcess(int nExitCode) const {
    const bool bAcknowledged = m_capture.StopAcknowledged();
    if (!CaptureThreadEnded(bAcknowledged ? kAcknowledgedJoinMs : 0)) {
        std::fflush(nullptr);
        std::_Exit(nExitCode);
    }
    return nExitCode;
}

ImpulseResult CMeasureEngine::MeasureLag(void (*pfnShowMeasuring)(void*), void* pContext) {
    m_player.Rewind();
    if (pfnShowMeasuring != nullptr) {
        pfnShowMeasuring(pContext); // the UI thread is about to block: no tick could show it
    }
    // A stream that has only just started may still be a sound server's
    // silence; the window opens on frames the device really captured.
    (void)m_capture.WaitUntilSettled(kSettleWaitMs);
    m_capture.Begin();
    // Start reports its own failure; the window still runs its length.
    const int64_t nHandOverNs = PlatformClock::NowNs();
    const bool bStarted = m_player.Start();
    // The UI thread blocks in the waits below, which do not present what it
    // drew; a sleep does, so the screen shows "Measuring" for the window.
    Sleep(0);
    if (bStarted) {
        // The window is counted from the click's departure, so the output's
        // latency (small when idle, larger under load or through a sound
        // server) does not eat into it. An output that cannot tell is taken
        // to play the click as it is handed over, as the window used to.
        int64_t nLeaveNs = 0;
        if (!m_player.ClickLeavesAtNs(nLeaveNs)) {
            nLeaveNs = nHandOverNs;
        }
        m_capture.PlaceClick(nLeaveNs);
        // Past the window's span and the look-ahead, a capture that has not
        // delivered them is late or stalled: the window is then refused.
        const int64_t nEndNs =
            nLeaveNs + PlatformClock::FramesToNs(
                           kHistorySamples - kPreClickSamples + kLookAheadSamples, kSampleRate);
        const int64_t nWaitNs = std::max<int64_t>(0, nEndNs - PlatformClock::NowNs());
        if (!m_capture.WaitUntilFilled(static_cast<DWORD>(nWaitNs / 1000000) + kLateCaptureMs)) {
            // Broken early (a gap, the analyser gone): the click still plays
            // out for the window's span, so that none of it is heard in the
            // next window, where it would be taken for that one's click.
            PlatformClock::SleepUntilNs(nEndNs);
        }
    } else {
        Sleep(kCaptureWindowMs);
    }
    m_capture.End();
    m_player.Stop();
    return AnalyseCaptureWindow(bStarted && m_player.PlayedWholeClick());
}

ImpulseResult CMeasureEngine::AnalyseCaptureWindow(bool bClickPlayed) {
    m_lastResult = m_capture.Analyse(bClickPlayed);
    m_bHaveResult = true;
    return m_lastResult;
}
