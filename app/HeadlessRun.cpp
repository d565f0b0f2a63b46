/*
 * Steps a headless run through a state machine at each presented frame: it waits for the first
 * drawn tick, runs the before-tap hook and taps the button, waits for the engine to hold a result,
 * then for a later tick that draws it, and reports. The report writes the screen as a PNG, prints
 * its path and the shown lines through the checked standard output, records whether a lag was
 * found and posts the exit command. ExitCode then folds the screenshot's failure and the result
 * into the application's status.
 */
#include "app/HeadlessRun.h"

#include "app/CheckedOutput.h"
#include "measure/TextCatalog.h"
#include "platform/afx/AfxRes.h"
#include "platform/afx/CFrameWnd.h"
#include "platform/afx/CWinApp.h"
#include "platform/clock/Clock.h"
#include "platform/file/PrivateFile.h"
#include "platform/png/Png.h"
#include "platform/text/Quote.h"
#include "ui/TarvoView.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// bMade tells the caller that a file was created here, so that it can be removed if the PNG cannot
// be written; an unset or empty TMPDIR falls back to /tmp.
bool DefaultScreenshotPath(std::string& path, bool& bMade, std::string& error) {
    const char* pszTmp = std::getenv("TMPDIR");
    std::string why;
    if (!ChoosePrivateFile(std::getenv("XDG_RUNTIME_DIR"), getuid(),
                           pszTmp != nullptr && *pszTmp != 0 ? pszTmp : "/tmp", "tarvo-screen",
                           ".png", path, bMade, why)) {
        error = FillText(TextId::HeadlessScreenshotFailed, {why});
        return false;
    }
    return true;
}

} // namespace

CHeadlessRun::CHeadlessRun(CHeadlessHost& host, const CMeasureSource& source,
                           std::string screenshotPath, bool bTimings, int64_t nStartNs)
    : m_host(host), m_source(source), m_screenshotPath(std::move(screenshotPath)),
      m_bTimings(bTimings), m_nStartNs(nStartNs) {}

// Null when there is no application, main frame or active view of this type; OnPresent then does
// nothing for that frame.
CTarvoView* CHeadlessRun::View() const {
    CWinApp* pApp = AfxGetApp();
    auto* pFrame = pApp != nullptr ? dynamic_cast<CFrameWnd*>(pApp->m_pMainWnd) : nullptr;
    return pFrame != nullptr ? dynamic_cast<CTarvoView*>(pFrame->GetActiveView()) : nullptr;
}

void CHeadlessRun::OnPresent() {
    CTarvoView* pView = View();
    if (pView == nullptr || pView->m_pPanel == nullptr) {
        return;
    }
    // Each state is left at most once, in declaration order, so Report runs once per run.
    switch (m_state) {
    case State::WaitIdleFrame:
        if (pView->m_nTicksDrawn > 0) {
            if (m_bTimings) {
                std::fprintf(stderr, "tarvo: first frame %.1f ms after start\n",
                             static_cast<double>(PlatformClock::NowNs() - m_nStartNs) / 1e6);
            }
            if (m_beforeTap) {
                m_beforeTap(); // a missing analyser then shows as the result's reason
            }
            m_nTapNs = PlatformClock::NowNs();
            m_host.Tap(kTapX, kTapY);
            m_state = State::WaitResult;
        }
        break;
    case State::WaitResult:
        // The engine holds a result once the measurement has ended; the
        // screen shows it from the next tick on.
        if (m_source.LastResult() != nullptr) {
            // The tick count when the result appeared; only a tick counted after it can have drawn
            // the result.
            m_nResultTick = pView->m_nTicksDrawn;
            m_state = State::WaitResultTick;
        }
        break;
    case State::WaitResultTick:
        if (pView->m_nTicksDrawn > m_nResultTick) {
            if (m_bTimings) {
                std::fprintf(stderr, "tarvo: result drawn %.1f ms after the tap\n",
                             static_cast<double>(PlatformClock::NowNs() - m_nTapNs) / 1e6);
            }
            Report(*pView);
            m_state = State::Done;
        }
        break;
    case State::Done:
        break;
    }
}

void CHeadlessRun::Report(CTarvoView& view) {
    int nWidth = 0;
    int nHeight = 0;
    const std::vector<uint32_t> screen = m_host.Screen(nWidth, nHeight);
    std::string error;
    bool bMade = false;
    // Checked as it is written; a failed write shows in the exit status.
    CCheckedOutput& out = StandardOutput();
    // A path given by the caller skips the default; error is filled by whichever of the two steps
    // failed.
    if ((!m_screenshotPath.empty() || DefaultScreenshotPath(m_screenshotPath, bMade, error)) &&
        WritePng(m_screenshotPath, screen.data(), nWidth, nHeight, error)) {
        (void)out.Write(PrintablePath(m_screenshotPath) + "\n");
    } else {
        std::fprintf(stderr, "tarvo: %s\n", error.c_str());
        m_bFailed = true;
        if (bMade) {
            (void)unlink(m_screenshotPath.c_str()); // the empty file made for it above
        }
    }
    (void)out.Write(view.m_pPanel->ShownLines());
    const ImpulseResult* pResult = m_source.LastResult();
    // No result at all counts as no lag.
    m_bLagFound = pResult != nullptr && pResult->found;
    // Ends as the menu's "Exit" does.
    AfxGetApp()->m_pMainWnd->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_APP_EXIT), 0),
                                         0);
}

// For example, nAppExit 0 with the run unfinished or no lag gives 1; a failed screenshot gives 4
// whatever else happened.
int CHeadlessRun::ExitCode(int nAppExit) const {
    if (m_bFailed) {
        return kExitScreenshotFailed;
    }
    if (!Finished() || !m_bLagFound) {
        return nAppExit != 0 ? nAppExit : 1;
    }
    return nAppExit;
}
