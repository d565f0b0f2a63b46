// The whole program on the headless host: the application object, its
// frame, view and menu bar on a UI thread of their own, the simulated
// analyser and output behind them, and the test injecting taps and keys as
// a person would. The test reads the program's state only on the UI thread
// (RunOnUi), so that it races with nothing.
#include "app/TarvoApp.h"
#include "drivers/headless/HeadlessHost.h"
#include "drivers/install/DriverBootstrap.h"
#include "drivers/sim/SimAnalyser.h"
#include "measure/ResultText.h"
#include "platform/afx/AfxRes.h"
#include "res/TarvoResources.h"
#include "shell/MainFrame.h"
#include "tests/gdi/PngFile.h"
#include "tests/support/EngineProbe.h"
#include "ui/TarvoView.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT kRunTask = WM_APP + 77;

// The program's application class with one addition: a thread message that
// runs a test's task on the UI thread.
class CTestApp : public CTarvoApp {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->hwnd == nullptr && pMsg->message == kRunTask) {
            (*reinterpret_cast<std::function<void()>*>(pMsg->wParam))();
            return TRUE;
        }
        return CTarvoApp::PreTranslateMessage(pMsg);
    }
    int ExitInstance() override {
        ++m_nExits;
        return CTarvoApp::ExitInstance();
    }
    std::atomic<int> m_nExits{0};
};

// What a present showed, recorded on the UI thread.
struct Frame {
    bool bMeasuring;
    std::string status;
    std::string reason;
};

class ProgramFixture : public ::testing::Test {
protected:
    void Start(OutputKind output = OutputKind::Sim) {
        DriverConfig config;
        config.output = output;
        Start(config);
    }

    void Start(const DriverConfig& config) {
        RegisterTarvoResources();
        std::string error;
        ASSERT_TRUE(m_drivers.InstallAudio(config, error)) << error;
        m_pApp = std::make_unique<CTestApp>();
        m_host.SetPresentObserver([this] { RecordFrame(); });
        std::promise<DWORD> started;
        m_ui = std::thread([this, &started] {
            SetThreadWindowHost(&m_host);
            const BOOL bInit = m_pApp->InitInstance();
            started.set_value(bInit ? GetCurrentThreadId() : 0);
            m_nExitCode = bInit ? m_pApp->Run() : m_pApp->ExitInstance();
            SetThreadWindowHost(nullptr);
        });
        m_dwUiThread = started.get_future().get();
        ASSERT_NE(m_dwUiThread, 0u);
        if (config.input != InputKind::None) {
            ASSERT_TRUE(m_pApp->Engine().WaitForCaptureSetUp(10000));
        }
    }

    void TearDown() override {
        if (m_ui.joinable()) {
            if (!m_bEnded) {
                RunOnUi([this] {
                    if (m_pApp->m_pMainWnd != nullptr) {
                        m_pApp->m_pMainWnd->PostMessage(WM_CLOSE);
                    }
                });
            }
            m_ui.join();
        }
        m_pApp.reset();
        m_drivers.RemoveAudio();
    }

    // Runs task on the UI thread and waits for it.
    void RunOnUi(std::function<void()> task) {
        std::promise<void> done;
        std::function<void()> wrapped = [&] {
            task();
            done.set_value();
        };
        ASSERT_TRUE(
            PostThreadMessageW(m_dwUiThread, kRunTask, reinterpret_cast<WPARAM>(&wrapped), 0));
        done.get_future().wait();
    }

    // On the UI thread only.
    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(m_pApp->m_pMainWnd); }
    CTarvoView* View() const { return dynamic_cast<CTarvoView*>(Frame()->GetActiveView()); }

    void RecordFrame() {
        CMainFrame* pFrame = Frame();
        CTarvoView* pView = pFrame != nullptr ? View() : nullptr;
        if (m_pApp->Engine().IsMeasuring() && m_bTapWhileMeasuring.exchange(false)) {
            m_host.Tap(76, 480); // lands while the UI thread sleeps in the window
        }
        const bool bPanel = pView != nullptr && pView->m_pPanel != nullptr;
        std::lock_guard guard(m_framesMutex);
        m_frames.push_back(
            {m_pApp->Engine().IsMeasuring(),
             bPanel ? pView->m_pPanel->m_pStatus->m_strText.ToUtf8() : std::string(),
             bPanel ? pView->m_pPanel->m_pReason->m_strText.ToUtf8() : std::string()});
    }

    struct Screen {
        unsigned nTicks = 0;
        std::string status, label, ms, feet, meters, reason;
        bool bLightLit = false;
        CMeasurePanel* pPanel = nullptr;
    };
    Screen Read() {
        Screen s;
        RunOnUi([&] {
            CTarvoView* pView = View();
            s.nTicks = pView->m_nTicksDrawn;
            s.pPanel = pView->m_pPanel;
            s.status = pView->m_pPanel->m_pStatus->m_strText.ToUtf8();
            s.label = pView->m_pPanel->m_pLabel->m_strText.ToUtf8();
            s.ms = pView->m_pPanel->m_pMilliseconds->m_strText.ToUtf8();
            s.feet = pView->m_pPanel->m_pFeet->m_strText.ToUtf8();
            s.meters = pView->m_pPanel->m_pMeters->m_strText.ToUtf8();
            s.reason = pView->m_pPanel->m_pReason->m_strText.ToUtf8();
            s.bLightLit = pView->m_pPanel->m_pPowerLight->m_bLit;
        });
        return s;
    }

    // Until a tick has drawn after pred first held on the UI thread.
    template <class Pred> Screen WaitForTickAfter(Pred pred) {
        for (int i = 0; i < 20000; ++i) {
            Screen s = Read();
            if (pred(s)) {
                const unsigned nTick = s.nTicks;
                for (;;) {
                    Screen after = Read();
                    if (after.nTicks > nTick) {
                        return after;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the screen never got there";
        return Read();
    }

    Screen WaitForIdleScreen() {
        return WaitForTickAfter([](const Screen& s) { return s.nTicks > 0; });
    }
    Screen WaitForResult() {
        return WaitForTickAfter([](const Screen& s) {
            return s.status == "Done" || s.status == "Error - Increase Volume";
        });
    }

    void Key(UINT nKey, bool bControl) {
        HostEvent event;
        event.kind = HostEvent::Kind::KeyDown;
        event.nVirtKey = nKey;
        event.bControl = bControl;
        m_host.Inject(event);
    }

    void WaitForEnd() {
        m_ui.join();
        m_bEnded = true;
    }

    // Each measurement shows its screen exactly once while it runs: as
    // its UI thread goes to sleep for the capture window.
    int Measurements() {
        std::lock_guard guard(m_framesMutex);
        int nCount = 0;
        for (const auto& frame : m_frames) {
            nCount += frame.bMeasuring ? 1 : 0;
        }
        return nCount;
    }

    CDriverBootstrap m_drivers;
    CHeadlessHost m_host;
    std::unique_ptr<CTestApp> m_pApp;
    std::thread m_ui;
    DWORD m_dwUiThread = 0;
    int m_nExitCode = -1;
    bool m_bEnded = false;
    std::atomic<bool> m_bTapWhileMeasuring{false};
    std::mutex m_framesMutex;
    std::vector<::Frame> m_frames;
};

constexpr int kButtonX = 76, kButtonY = 480;

TEST_F(ProgramFixture, ATapShowsMeasuringAtOnceAndTheNextTickTheResult) {
    Start();
    Screen idle = WaitForIdleScreen();
    EXPECT_EQ(idle.status, "");
    EXPECT_EQ(idle.ms, "Milliseconds: 0.0");
    m_host.Tap(kButtonX, kButtonY);
    Screen result = WaitForResult();
    EXPECT_EQ(result.status, "Done");
    EXPECT_EQ(result.ms, "Milliseconds: 10.0");
    EXPECT_EQ(result.feet, "Feet: 11.32");
    EXPECT_EQ(result.meters, "Meters: 3.45");
    EXPECT_EQ(result.label, "Start"); // no tick ever sees a measurement running
    // While the UI thread slept in the capture window, the screen showed
    // "Measuring".
    std::lock_guard guard(m_framesMutex);
    bool bShown = false;
    for (const auto& frame : m_frames) {
        if (frame.bMeasuring) {
            EXPECT_EQ(frame.status, "Measuring");
            bShown = true;
        }
    }
    EXPECT_TRUE(bShown);
}

TEST_F(ProgramFixture, ASilentRoomGivesTheErrorAndZeros) {
    Start(OutputKind::Null);
    WaitForIdleScreen();
    m_host.Tap(kButtonX, kButtonY);
    Screen result = WaitForResult();
    EXPECT_EQ(result.status, "Error - Increase Volume");
    EXPECT_EQ(result.ms, "Milliseconds: 0.0");
    EXPECT_EQ(result.feet, "Feet: 0.00");
    EXPECT_EQ(result.meters, "Meters: 0.00");
}

// Under the one status text, the reason line tells the causes apart; after
// a clean measurement it is empty. The power light is lit while the
// analyser is there.
struct ReasonCase {
    const char* pName;
    OutputKind output;
    double dRefDelayMs;
    double dMeasDelayMs;
    MeasureReason reason;
};

// Names the case where a failure lists its parameter.
void PrintTo(const ReasonCase& c, std::ostream* pStream) {
    *pStream << c.pName;
}

class ProgramReasonLine : public ProgramFixture,
                          public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ProgramReasonLine, SaysWhyThereIsNoLag) {
    const ReasonCase& c = GetParam();
    DriverConfig config;
    config.output = c.output;
    config.scene.dRefDelayMs = c.dRefDelayMs;
    config.scene.dMeasDelayMs = c.dMeasDelayMs;
    Start(config);
    const Screen idle = WaitForIdleScreen();
    EXPECT_EQ(idle.reason, "Tap Start to measure"); // the idle screen says what to do
    EXPECT_TRUE(idle.bLightLit);
    m_host.Tap(kButtonX, kButtonY);
    const Screen result = WaitForResult();
    ImpulseResult expected;
    expected.found = c.reason == MeasureReason::None;
    expected.reason = c.reason;
    EXPECT_EQ(result.status, StatusText(expected));
    EXPECT_EQ(result.reason, ReasonText(expected));
    EXPECT_TRUE(result.bLightLit);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ProgramReasonLine,
    ::testing::Values(
        ReasonCase{"Clean", OutputKind::Sim, 1.0, 11.0, MeasureReason::None},
        ReasonCase{"SilentOutput", OutputKind::Null, 1.0, 11.0, MeasureReason::NoOutput},
        ReasonCase{"Swapped", OutputKind::Sim, 11.0, 1.0, MeasureReason::Swapped},
        ReasonCase{"NoLagAtAll", OutputKind::Sim, 5.0, 5.0, MeasureReason::SameSignal},
        ReasonCase{"ReferenceDeaf", OutputKind::Sim, 950.0, 100.0, MeasureReason::NoClick2}),
    [](const ::testing::TestParamInfo<ReasonCase>& param) { return param.param.pName; });

// While the next measurement runs, the last one's reason is not shown as
// if it were the news.
TEST_F(ProgramFixture, AMeasurementInProgressShowsNoOldReason) {
    DriverConfig config;
    config.scene.dRefDelayMs = 11.0; // swapped
    config.scene.dMeasDelayMs = 1.0;
    Start(config);
    WaitForIdleScreen();
    m_host.Tap(kButtonX, kButtonY);
    ASSERT_NE(WaitForResult().reason, "");
    {
        std::lock_guard guard(m_framesMutex);
        m_frames.clear();
    }
    m_host.Tap(kButtonX, kButtonY);
    WaitForTickAfter([&](const Screen&) { return Measurements() == 1; });
    std::lock_guard guard(m_framesMutex);
    for (const auto& frame : m_frames) {
        if (frame.bMeasuring) {
            EXPECT_EQ(frame.reason, "");
        }
    }
}

// Without the analyser the light is dark and the screen says so before any
// tap; a tap then measures nothing and says the same.
TEST_F(ProgramFixture, WithoutTheAnalyserTheLightIsDarkAndTheReasonSaysSo) {
    DriverConfig config;
    config.input = InputKind::None;
    Start(config);
    // The first frame comes before an analyser could have been found: dark,
    // but no alarm yet; once it has had its time, the line says it is missing.
    const Screen first = WaitForIdleScreen();
    EXPECT_FALSE(first.bLightLit);
    const Screen idle =
        WaitForTickAfter([](const Screen& s) { return s.reason == NoAnalyserText(); });
    EXPECT_FALSE(idle.bLightLit);
    EXPECT_EQ(idle.status, "");
    m_host.Tap(kButtonX, kButtonY);
    const Screen result = WaitForResult();
    EXPECT_EQ(result.status, "Error - Increase Volume");
    EXPECT_EQ(result.reason, NoAnalyserText());
    EXPECT_FALSE(result.bLightLit);
    RunOnUi([&] {
        ASSERT_NE(m_pApp->Engine().LastResult(), nullptr);
        EXPECT_EQ(m_pApp->Engine().LastResult()->reason, MeasureReason::NoAnalyser);
    });
}

TEST_F(ProgramFixture, TapsOffTheButtonDoNothing) {
    Start();
    WaitForIdleScreen();
    // A result line, the status line, and a tap that leaves the button.
    m_host.Tap(250, 150);
    m_host.Tap(280, 383);
    HostEvent down;
    down.kind = HostEvent::Kind::ButtonDown;
    down.x = kButtonX;
    down.y = kButtonY;
    m_host.Inject(down);
    HostEvent up = down;
    up.kind = HostEvent::Kind::ButtonUp;
    up.x = 300;
    m_host.Inject(up);
    // Once two more ticks have drawn, every tap above has been handled.
    const unsigned nTicks = Read().nTicks;
    WaitForTickAfter([&](const Screen& s) { return s.nTicks > nTicks + 1; });
    EXPECT_EQ(Read().status, "");
    EXPECT_EQ(Measurements(), 0);
}

TEST_F(ProgramFixture, ATapDuringAMeasurementRunsTheNextAfterIt) {
    Start();
    WaitForIdleScreen();
    m_bTapWhileMeasuring = true;
    m_host.Tap(kButtonX, kButtonY);
    WaitForResult();
    // The second ran after the first, on the same thread: two measurements.
    for (int i = 0; i < 2000 && Measurements() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Measurements(), 2);
    // And it ended: ticks run again. (Its status is not asserted: on a
    // machine loaded enough to make the capture thread miss a block, the
    // engine rightly reports the error rather than a lag.)
    const unsigned nTicks = Read().nTicks;
    WaitForTickAfter([&](const Screen& s) { return s.nTicks > nTicks; });
    EXPECT_EQ(Measurements(), 2);
}

TEST_F(ProgramFixture, ControlNRebuildsTheScreenWithOneTimer) {
    Start();
    WaitForIdleScreen();
    m_host.Tap(kButtonX, kButtonY);
    Screen before = WaitForResult();
    Key('N', true);
    Screen after = WaitForTickAfter([&](const Screen& s) { return s.pPanel != before.pPanel; });
    EXPECT_EQ(after.status, ""); // new, empty items
    // A fresh screen: the last result is neither shown nor copied.
    EXPECT_EQ(after.ms, "Milliseconds: 0.0");
    EXPECT_EQ(after.reason, "Tap Start to measure");
    Key('C', true);
    WaitForTickAfter([](const Screen&) { return true; });
    EXPECT_EQ(m_host.ClipboardText(), "");
    RunOnUi([&] {
        EXPECT_TRUE(View()->KillTimer(CTarvoView::kTimerId));
        EXPECT_FALSE(View()->KillTimer(CTarvoView::kTimerId)); // there was only one
        View()->SetTimer(CTarvoView::kTimerId, CTarvoView::kTickMs, nullptr);
    });
}

TEST_F(ProgramFixture, EditKeysChangeNothing) {
    Start();
    WaitForIdleScreen();
    m_host.Tap(kButtonX, kButtonY);
    Screen before = WaitForResult();
    int w = 0, h = 0;
    // The next frame shown, at least as new as the result's tick.
    ASSERT_TRUE(m_host.WaitForPresentAfter(m_host.PresentCount(), 10000));
    const std::vector<uint32_t> pixels = m_host.Screen(w, h);
    for (UINT key : {'Z', 'X', 'C', 'V'}) {
        Key(key, true);
    }
    const unsigned nTicks = Read().nTicks;
    Screen after = WaitForTickAfter([&](const Screen& s) { return s.nTicks > nTicks + 1; });
    EXPECT_EQ(after.pPanel, before.pPanel);
    EXPECT_EQ(after.status, before.status);
    ASSERT_TRUE(m_host.WaitForPresentAfter(m_host.PresentCount(), 10000));
    EXPECT_EQ(m_host.Screen(w, h), pixels);
    // Copy leaves the screen alone and puts the shown lag on the clipboard.
    EXPECT_EQ(m_host.ClipboardText(), "10.0 ms, 11.32 ft, 3.45 m");
}

TEST_F(ProgramFixture, SpaceAndEnterMeasureAsATapDoes) {
    Start();
    WaitForIdleScreen();
    int nExpected = 0;
    for (UINT key : {UINT{VK_SPACE}, UINT{VK_RETURN}}) {
        SCOPED_TRACE(key);
        RunOnUi([&] { View()->m_pPanel->m_pStatus->SetText(u""); });
        Key(key, false);
        Screen result = WaitForResult();
        EXPECT_EQ(result.status, "Done");
        EXPECT_EQ(result.ms, "Milliseconds: 10.0");
        EXPECT_EQ(Measurements(), ++nExpected);
    }
    // With Control held they are no tap.
    Key(VK_SPACE, true);
    const unsigned nTicks = Read().nTicks;
    WaitForTickAfter([&](const Screen& s) { return s.nTicks > nTicks + 1; });
    EXPECT_EQ(Measurements(), nExpected);
}

TEST_F(ProgramFixture, ControlCCopiesTheShownLagOrRefusalAndNothingWithoutOne) {
    Start(OutputKind::Null);
    WaitForIdleScreen();
    Key('C', true); // before any measurement
    m_host.Tap(kButtonX, kButtonY);
    EXPECT_EQ(WaitForResult().status, "Error - Increase Volume");
    Key('C', true); // after a failed one: the status and the reason, as shown
    const unsigned nTicks = Read().nTicks;
    WaitForTickAfter([&](const Screen& s) { return s.nTicks > nTicks + 1; });
    EXPECT_EQ(m_host.ClipboardText(),
              "Error - Increase Volume\nThe click could not be played: check the audio output");
    RunOnUi([&] { // as a found 10 ms lag leaves it
        EngineProbe engine(m_pApp->Engine());
        engine.m_lastResult.found = true;
        engine.m_lastResult.lagSeconds = 0.01;
        engine.m_lastResult.lagSamples = 441;
        engine.m_lastResult.reason = MeasureReason::None;
    });
    Key('C', true);
    const std::string lagLine = "10.0 ms, 11.32 ft, 3.45 m";
    for (int i = 0; i < 2000 && m_host.ClipboardText() != lagLine; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(m_host.ClipboardText(), lagLine);
}

TEST_F(ProgramFixture, EscapeClosesTheMenuAndATapKeyOnlyClosesIt) {
    Start();
    WaitForIdleScreen();
    const int nBarTop = CFrameWnd::kViewHeight;
    const auto popupOpen = [&] {
        const unsigned nTicks = Read().nTicks; // the keys before are handled by then
        WaitForTickAfter([&](const Screen& s) { return s.nTicks > nTicks + 1; });
        bool bOpen = false;
        RunOnUi([&] { bOpen = Frame()->m_wndCommandBar.IsPopupOpen(); });
        return bOpen;
    };
    m_host.Tap(50, nBarTop + 20); // "Menu"
    ASSERT_TRUE(popupOpen());
    Key(VK_ESCAPE, false);
    EXPECT_FALSE(popupOpen());
    Key(VK_ESCAPE, false); // with nothing open: nothing
    m_host.Tap(50, nBarTop + 20);
    ASSERT_TRUE(popupOpen());
    Key(VK_SPACE, false);
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(Measurements(), 0);
    EXPECT_TRUE(m_host.IsOpen());
}

TEST_F(ProgramFixture, ControlQEndsAsExitDoes) {
    Start();
    WaitForIdleScreen();
    Key('Q', false); // without Control: nothing
    Key('Q', true);
    WaitForEnd();
    EXPECT_EQ(m_pApp->m_nExits, 1);
    EXPECT_EQ(m_nExitCode, 0);
    EXPECT_FALSE(m_host.IsOpen());
}

TEST_F(ProgramFixture, TheMenuBarHoldsOneButtonWithOneItem) {
    Start();
    WaitForIdleScreen();
    RunOnUi([&] {
        const auto& popups = Frame()->m_wndCommandBar.m_popups;
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].strText.ToUtf8(), "Menu");
        ASSERT_EQ(popups[0].items.size(), 1u);
        EXPECT_EQ(popups[0].items[0].strText.ToUtf8(), "Exit");
        EXPECT_EQ(popups[0].items[0].nID, ID_APP_EXIT);
    });
}

TEST_F(ProgramFixture, ExitFromTheMenuEndsThroughExitInstance) {
    Start();
    WaitForIdleScreen();
    const int nBarTop = CFrameWnd::kViewHeight;
    m_host.Tap(50, nBarTop + 20); // "Menu"
    // A tap on the screen while the popup is open only closes it.
    m_host.Tap(kButtonX, kButtonY);
    m_host.Tap(50, nBarTop + 20);
    m_host.Tap(50, nBarTop - CCommandBar::kItemHeight / 2); // "Exit"
    WaitForEnd();
    EXPECT_EQ(m_pApp->m_nExits, 1);
    EXPECT_EQ(m_nExitCode, 0);
    EXPECT_EQ(Measurements(), 0);
    EXPECT_FALSE(m_host.IsOpen());
}

TEST_F(ProgramFixture, MinimisingEndsThroughExitInstance) {
    Start();
    WaitForIdleScreen();
    HostEvent minimise;
    minimise.kind = HostEvent::Kind::Minimize;
    m_host.Inject(minimise);
    WaitForEnd();
    EXPECT_EQ(m_pApp->m_nExits, 1);
    EXPECT_FALSE(m_host.IsOpen());
}

// The first tick draws the whole idle screen: skin, caption, zero lines
// and the menu bar, pixel for pixel as the reference image.
TEST_F(ProgramFixture, FirstTickDrawsTheIdleScreenAsItsGoldenImage) {
    Start();
    // The first frame may come before the analyser is set up; the idle
    // screen is the one with its light on.
    WaitForTickAfter([](const Screen& s) { return s.nTicks > 0 && s.bLightLit; });
    int w = 0, h = 0;
    std::vector<uint32_t> screen;
    // The next frame shown after the first tick (the idle screen stays the
    // same from then on).
    ASSERT_TRUE(m_host.WaitForPresentAfter(m_host.PresentCount(), 10000));
    screen = m_host.Screen(w, h);
    const std::string message =
        CompareWithGolden(PixelImage{w, h, std::move(screen)},
                          std::string(TARVO_TEST_DIR) + "/golden/idle-screen.png");
    EXPECT_TRUE(message.empty()) << message;
}

TEST(ResultLines, FormatsAsTheScreenShowsThem) {
    struct Case {
        double dLag;
        const char* ms;
        const char* feet;
        const char* meters;
    };
    const Case cases[] = {
        {0.0, "Milliseconds: 0.0", "Feet: 0.00", "Meters: 0.00"},
        {0.001, "Milliseconds: 1.0", "Feet: 1.13", "Meters: 0.34"},
        {128.0 / 44100.0, "Milliseconds: 2.9", "Feet: 3.28", "Meters: 1.00"},
        {1.0 / 44100.0, "Milliseconds: 0.0", "Feet: 0.03", "Meters: 0.01"},
    };
    for (const Case& c : cases) {
        const ResultLines lines = FormatResultLines(c.dLag);
        EXPECT_EQ(lines.strMilliseconds.ToUtf8(), c.ms);
        EXPECT_EQ(lines.strFeet.ToUtf8(), c.feet);
        EXPECT_EQ(lines.strMeters.ToUtf8(), c.meters);
    }
}

TEST(ScreenBeforeInitialUpdate, TapsDoNothing) {
    CTarvoView view; // no initial update yet, no window
    view.OnLButtonDown(0, POINT{kButtonX, kButtonY});
    view.OnLButtonUp(0, POINT{kButtonX, kButtonY});
    EXPECT_EQ(view.m_pPressed, nullptr);
    EXPECT_EQ(view.m_pActivePanel, nullptr);
}

} // namespace
