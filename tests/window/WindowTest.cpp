/*
 * Tests the window layer as it runs on a headless host: the order of messages, peeking, posting
 * from another thread, hit-testing taps, accelerators, close and minimise events from the host,
 * presenting on Sleep, timers, icon loading, message boxes handed between threads, and UTF-8
 * titles. The fixture registers one recording window class per process, installs a CHeadlessHost
 * for the thread, and creates a 100 x 80 frame with a 50 x 40 child at (10, 20). It then validates
 * both windows and clears the log, so each test starts with an empty queue. Tests feed input
 * through the host and pull messages with Next, which dispatches each one so that RecordingProc
 * logs it.
 */
#include "drivers/headless/HeadlessHost.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/kernel/Kernel.h"
#include "platform/window/WinUser.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurface.h"
#include "res/TarvoResources.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every message a test window receives, in order.
std::vector<std::pair<HWND, UINT>> g_log;

// Logs each message and then hands it to DefWindowProcW. That default handling is what validates a
// window after WM_PAINT and destroys the frame on WM_CLOSE, and the tests below rely on both.
LRESULT RecordingProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    g_log.emplace_back(hWnd, nMsg);
    return DefWindowProcW(hWnd, nMsg, wParam, lParam);
}

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A static flag registers the class only once per process. A second RegisterClassW under
        // the same name would fail the ASSERT in every later test.
        static bool bRegistered = false;
        if (!bRegistered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &RecordingProc;
            wc.lpszClassName = u"TestWnd";
            ASSERT_NE(RegisterClassW(&wc), 0);
            bRegistered = true;
        }
        g_log.clear();
        // The host must be installed before CreateWindowExW so the top-level frame is attached to
        // it; the close test checks that the host closes along with the frame.
        SetThreadWindowHost(&m_host);
        m_hFrame = CreateWindowExW(0, u"TestWnd", u"Frame", WS_OVERLAPPED, 0, 0, 100, 80, nullptr,
                                   nullptr, nullptr, nullptr);
        // In frame coordinates the child covers x 10..59 and y 20..59. The tap and Sleep tests
        // depend on these bounds.
        m_hChild = CreateWindowExW(0, u"TestWnd", u"", WS_CHILD | WS_VISIBLE, 10, 20, 50, 40,
                                   m_hFrame, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hFrame, nullptr);
        ASSERT_NE(m_hChild, nullptr);
        ShowWindow(m_hFrame, SW_SHOW);
        // Showing and creating leave both windows invalid; validating them removes any pending
        // WM_PAINT. Without this, paint would be the first message every test sees.
        ValidateRect(m_hFrame, nullptr);
        ValidateRect(m_hChild, nullptr);
        g_log.clear();
    }
    void TearDown() override {
        // The close test has already destroyed the frame by this point. Destroying the frame also
        // takes the child with it.
        if (IsWindow(m_hFrame)) {
            DestroyWindow(m_hFrame);
        }
        // Detach the host before m_host is destroyed along with the fixture.
        SetThreadWindowHost(nullptr);
    }

    // The next message, dispatched.
    MSG Next() {
        MSG msg{};
        // GetMessageW blocks until a message arrives; TRUE means it was not WM_QUIT. Dispatching
        // is what lets DefWindowProcW validate paints and act on WM_CLOSE.
        EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
        DispatchMessageW(&msg);
        return msg;
    }

    CHeadlessHost m_host;
    HWND m_hFrame = nullptr;
    HWND m_hChild = nullptr;
};

TEST_F(WindowFixture, PostedMessagesComeBeforePaintAndTimers) {
    InvalidateRect(m_hChild, nullptr, TRUE);
    SetTimer(m_hFrame, 7, 10, nullptr);
    // The post is made last but is delivered first. Paint comes next, and the timer comes only
    // after its 10 ms interval.
    PostMessageW(m_hFrame, WM_APP, 0, 0);
    EXPECT_EQ(Next().message, WM_APP);
    MSG paint = Next();
    EXPECT_EQ(paint.message, WM_PAINT);
    EXPECT_EQ(paint.hwnd, m_hChild);
    // DefWindowProc validated it: the next message is the timer, not paint.
    MSG timer = Next();
    EXPECT_EQ(timer.message, WM_TIMER);
    EXPECT_EQ(timer.wParam, 7u);
    EXPECT_EQ(timer.hwnd, m_hFrame);
}

// A peek never waits; it may leave a posted message in place, but a made
// one (here the paint) exists only once taken.
TEST_F(WindowFixture, PeekLeavesPostedMessagesAndTakesMadeOnesOnlyWhenRemoving) {
    MSG msg{};
    // The queue is empty, so this returns FALSE at once rather than waiting.
    EXPECT_EQ(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE), FALSE);
    InvalidateRect(m_hChild, nullptr, TRUE);
    PostMessageW(m_hFrame, WM_APP, 0, 0);
    // PM_NOREMOVE reports WM_APP but leaves it in the queue, so Next takes the same message.
    ASSERT_EQ(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE), TRUE);
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_EQ(Next().message, WM_APP);
    // The child's paint is still pending, yet a non-removing peek does not report it.
    EXPECT_EQ(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE), FALSE);
    ASSERT_EQ(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE), TRUE);
    EXPECT_EQ(msg.message, WM_PAINT);
    EXPECT_EQ(msg.hwnd, m_hChild);
}

TEST_F(WindowFixture, APostFromAnotherThreadEndsTheWait) {
    // The lambda captures the fixture by reference; it only reads m_hFrame, which stays fixed
    // while the thread runs.
    std::thread poster([&] { PostMessageW(m_hFrame, WM_APP + 1, 42, 0); });
    MSG msg = Next(); // no timer: only the post can end this wait
    poster.join();
    EXPECT_EQ(msg.message, WM_APP + 1);
    EXPECT_EQ(msg.wParam, 42u);
}

TEST_F(WindowFixture, TapsGoToTheWindowUnderThePointInItsCoordinates) {
    struct Case {
        int x, y;
        bool bChild;
        int cx, cy;
    };
    // Expected client coordinates are the point minus the child's origin: (59, 59) becomes (49,
    // 39). The frame sits at (0, 0), so its coordinates equal the point. The child's bounds are
    // half-open, so x = 60 or y = 60 falls to the frame.
    const Case cases[] = {
        {10, 20, true, 0, 0},    // child's top-left is inside
        {59, 59, true, 49, 39},  // its last pixel
        {60, 30, false, 60, 30}, // right edge is outside
        {30, 60, false, 30, 60}, // bottom edge is outside
        {0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Each tap queues a down message and then an up message; both are taken so the next case
        // starts with an empty queue.
        m_host.Tap(c.x, c.y);
        MSG down = Next();
        MSG up = Next();
        EXPECT_EQ(down.message, WM_LBUTTONDOWN);
        EXPECT_EQ(up.message, WM_LBUTTONUP);
        EXPECT_EQ(down.hwnd, c.bChild ? m_hChild : m_hFrame) << c.x << "," << c.y;
        EXPECT_EQ(GET_X_LPARAM(down.lParam), c.cx);
        EXPECT_EQ(GET_Y_LPARAM(down.lParam), c.cy);
    }
}

TEST_F(WindowFixture, AcceleratorsTurnControlKeysIntoCommands) {
    const ACCEL accels[] = {{FVIRTKEY | FCONTROL, 'N', 57600}, {FVIRTKEY | FCONTROL, 'Z', 57643}};
    HACCEL hAccel = CreateAcceleratorTableW(accels, 2);
    struct Case {
        UINT key;
        bool bControl;
        WORD cmd; // 0: not translated
    };
    // N without Control has no matching entry, and Q is not in the table at all.
    const Case cases[] = {{'N', true, 57600}, {'N', false, 0}, {'Z', true, 57643}, {'Q', true, 0}};
    for (const Case& c : cases) {
        HostEvent key;
        key.kind = HostEvent::Kind::KeyDown;
        key.nVirtKey = c.key;
        key.bControl = c.bControl;
        m_host.Inject(key);
        MSG msg{};
        // GetMessageW is called without dispatching, so the key is only translated and never
        // reaches the window procedure.
        ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
        EXPECT_EQ(msg.message, WM_KEYDOWN);
        // Cleared so that the log holds only what the translation itself sends.
        g_log.clear();
        const int nTranslated = TranslateAcceleratorW(m_hFrame, hAccel, &msg);
        EXPECT_EQ(nTranslated != 0, c.cmd != 0) << c.key;
        if (c.cmd != 0) {
            // A successful translation sends exactly one WM_COMMAND to the window procedure before
            // returning.
            ASSERT_EQ(g_log.size(), 1u);
            EXPECT_EQ(g_log[0].second, WM_COMMAND);
        }
    }
    EXPECT_TRUE(DestroyAcceleratorTable(hAccel));
    // The handle was freed by the first call, so a second destroy fails.
    EXPECT_FALSE(DestroyAcceleratorTable(hAccel));
}

TEST_F(WindowFixture, CloseDestroysChildrenFirstAndClosesTheHostWindow) {
    ASSERT_TRUE(m_host.IsOpen());
    HostEvent close;
    close.kind = HostEvent::Kind::Close;
    m_host.Inject(close);
    // Dispatching WM_CLOSE lets DefWindowProcW destroy the frame; the resulting WM_DESTROY
    // messages land in g_log.
    EXPECT_EQ(Next().message, WM_CLOSE);
    std::vector<std::pair<HWND, UINT>> destroys;
    for (auto& entry : g_log) {
        if (entry.second == WM_DESTROY) {
            destroys.push_back(entry);
        }
    }
    ASSERT_EQ(destroys.size(), 2u);
    // This layer sends the child its WM_DESTROY before the frame gets its own.
    EXPECT_EQ(destroys[0].first, m_hChild);
    EXPECT_EQ(destroys[1].first, m_hFrame);
    EXPECT_FALSE(IsWindow(m_hFrame));
    EXPECT_FALSE(m_host.IsOpen());
    EXPECT_EQ(GetHostedWindow(), nullptr);
}

TEST_F(WindowFixture, MinimiseArrivesAsSizeMinimised) {
    HostEvent minimise;
    minimise.kind = HostEvent::Kind::Minimize;
    m_host.Inject(minimise);
    MSG msg = Next();
    EXPECT_EQ(msg.message, WM_SIZE);
    EXPECT_EQ(msg.wParam, SIZE_MINIMIZED);
    EXPECT_EQ(msg.hwnd, m_hFrame);
}

TEST_F(WindowFixture, SleepShowsWhatWasDrawnWithChildrenAtTheirPlace) {
    WindowPixels frame, child;
    ASSERT_TRUE(GetWindowPixels(m_hFrame, frame));
    ASSERT_TRUE(GetWindowPixels(m_hChild, child));
    // The buffers are written directly; 100 * 80 and 50 * 40 are the frame's and the child's pixel
    // counts.
    std::fill(frame.pPixels, frame.pPixels + 100 * 80, 0x112233u);
    std::fill(child.pPixels, child.pPixels + 50 * 40, 0xAABBCCu);
    MarkWindowDrawn(m_hChild);
    const int nBefore = m_host.PresentCount();
    Sleep(1); // as a measurement does after drawing "Measuring"
    // One Sleep after drawing presents exactly once.
    ASSERT_EQ(m_host.PresentCount(), nBefore + 1);
    int w = 0, h = 0;
    std::vector<uint32_t> screen = m_host.Screen(w, h);
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 80);
    EXPECT_EQ(screen[0], 0x112233u);
    // Indices are row * 100 + column. (10, 20) is the child's first pixel and (59, 59) its last;
    // (60, 60) lies outside the child.
    EXPECT_EQ(screen[20 * 100 + 10], 0xAABBCCu);
    EXPECT_EQ(screen[59 * 100 + 59], 0xAABBCCu);
    EXPECT_EQ(screen[60 * 100 + 60], 0x112233u);
}

TEST_F(WindowFixture, ResettingATimerKeepsOneTimer) {
    SetTimer(m_hFrame, 1234, 10, nullptr);
    // Setting the same id again replaces the existing timer rather than adding a second one.
    SetTimer(m_hFrame, 1234, 10, nullptr);
    EXPECT_EQ(Next().message, WM_TIMER);
    EXPECT_TRUE(KillTimer(m_hFrame, 1234));
    EXPECT_FALSE(KillTimer(m_hFrame, 1234)); // there was only one
}

} // namespace

namespace {

TEST(WindowIcon, IconGroupGivesItsLargestImageWithTransparency) {
    // Registration makes icon group 128 reachable through the module handle.
    RegisterTarvoResources();
    std::vector<uint32_t> argb;
    ASSERT_TRUE(LoadIconImage(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128), 32, argb));
    ASSERT_EQ(argb.size(), 32u * 32u);
    size_t nOpaque = 0;
    for (uint32_t p : argb) {
        // Every pixel is either fully opaque or exactly zero; no partial alpha is allowed.
        EXPECT_TRUE((p >> 24) == 0xFF || p == 0) << std::hex << p; // opaque or clear
        nOpaque += (p >> 24) == 0xFF ? 1 : 0;
    }
    // More than a quarter of the 1024 pixels must be opaque, which means more than 256.
    EXPECT_GT(nOpaque, 32u * 32u / 4);
    // The group has no 24-pixel image, and no group 999 exists.
    EXPECT_FALSE(LoadIconImage(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128), 24, argb));
    EXPECT_FALSE(LoadIconImage(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(999), 32, argb));
}

} // namespace

namespace {

TEST(HandedOverBoxes, ABoxFromAWorkerIsShownByTheUiThread) {
    CHeadlessHost host;
    SetThreadWindowHost(&host);
    // The presenter treats this thread as the UI thread; a box requested from any other thread is
    // handed over to it instead.
    CHostBoxPresenter boxes(host, GetCurrentThreadId());
    AfxSetMessageBoxPresenter(&boxes);
    int nAnswer = 0;
    std::thread worker(
        [&] { nAnswer = AfxMessageBox(u"WAVEOUT:4:busy in start()", MB_ICONEXCLAMATION); });
    worker.join();
    EXPECT_EQ(nAnswer, IDOK);          // answered at once, not awaited
    EXPECT_TRUE(host.Boxes().empty()); // not shown on the worker
    MSG msg{};
    // The handed-over box arrives as an ordinary message in this thread's queue.
    // AfxShowHandedOverBox recognises it and shows it.
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_TRUE(AfxShowHandedOverBox(msg));
    EXPECT_EQ(host.Boxes(), std::vector<std::string>{"WAVEOUT:4:busy in start()"});
    // On the UI thread itself the box is shown directly.
    EXPECT_EQ(AfxMessageBox(u"direct"), IDOK);
    EXPECT_EQ(host.Boxes().size(), 2u);
    // Clear the process-wide presenter before boxes and host go out of scope.
    AfxSetMessageBoxPresenter(nullptr);
    SetThreadWindowHost(nullptr);
}

// Titles reach the host as UTF-8, whatever their characters.
TEST(WindowTitle, ReachesTheHostAsUtf8) {
    EXPECT_EQ(WindowLayer::Utf8Title(u"Tarvo"), "Tarvo");
    // Characters outside ASCII become two-, three- or four-byte sequences; the last character
    // arrives as a surrogate pair and comes out as a single four-byte sequence.
    EXPECT_EQ(WindowLayer::Utf8Title(u"Tarvo \u2014 \u00e9\U0001F3B5"),
              "Tarvo \xe2\x80\x94 \xc3\xa9\xf0\x9f\x8e\xb5");
    // A high surrogate that is not followed by a low one becomes U+FFFD, and the following 'b' is
    // kept.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    // The literal is split in two so that b is not read as part of the \xbd escape.
    EXPECT_EQ(WindowLayer::Utf8Title(lone), "a\xef\xbf\xbd"
                                            "b");
}

} // namespace
