// The UI thread's message loop: it hands out the thread's posted messages
// first, then turns host input, invalid windows and due timers into
// messages, waits on the host until the next timer or a wake, and shows
// the host what was drawn before every wait.
// It also owns the thread's host: the window it shows, its clipboard and
// the key state of the input being handled.
#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurface.h"

using namespace WindowLayer;

namespace {

class CMessageLoop final : public CThreadMessageSource {
public:
    bool NextMessage(MSG& msg, bool bWait, bool bRemove) override;
    void Wake() override;
    void BeforeSleep() override { PresentIfDrawn(); }

    CWindowHost* Host() const { return m_pHost; }
    void SetHost(CWindowHost* pHost) { m_pHost = pHost; }
    HWND Hosted() const { return m_hHosted; }
    void SetHosted(HWND hWnd);
    void MarkDrawn() { m_bDrawn = true; }
    bool ControlDown() const { return m_bControl; }

private:
    // A made message (input, paint, timer) in msg; otherwise false, with
    // the platform time at which one may next be due in nDeadlineNs.
    bool Generate(MSG& msg, int64_t& nDeadlineNs);
    bool TranslateInput(const HostEvent& event, MSG& msg);
    bool NextPaint(MSG& msg);
    bool NextTimer(MSG& msg, int64_t& nDeadlineNs);
    void PresentIfDrawn();

    CWindowHost* m_pHost = nullptr;
    HWND m_hHosted = nullptr;
    bool m_bControl = false;
    bool m_bDrawn = false;
    std::vector<uint32_t> m_composition;
    std::vector<HWND> m_scratch;
};

thread_local CMessageLoop t_loop;

std::string g_hostError;

bool CMessageLoop::Generate(MSG& msg, int64_t& nDeadlineNs) {
    msg = MSG{};
    msg.time = static_cast<DWORD>(PlatformClock::NowNs() / 1000000);
    HostEvent event;
    while (m_pHost != nullptr && m_pHost->PollEvent(event)) {
        if (TranslateInput(event, msg)) {
            return true;
        }
    }
    if (NextPaint(msg) || NextTimer(msg, nDeadlineNs)) {
        return true;
    }
    // Nothing left to do: what was drawn reaches the screen before the wait.
    PresentIfDrawn();
    return false;
}

bool CMessageLoop::NextMessage(MSG& msg, bool bWait, bool bRemove) {
    for (;;) {
        if (TakePostedMessage(msg, bRemove)) {
            return true;
        }
        int64_t nDeadlineNs = INT64_MAX;
        if (bRemove && Generate(msg, nDeadlineNs)) {
            return true;
        }
        if (!bWait) {
            return false;
        }
        // A post since the look above has woken the host already, so this
        // returns at once.
        if (m_pHost != nullptr) {
            m_pHost->WaitUntil(nDeadlineNs);
        }
    }
}

void CMessageLoop::Wake() {
    if (m_pHost != nullptr) {
        m_pHost->Wake();
    }
}

// The window under a point of the hosted window, topmost first, and the
// point in its client coordinates.
HWND WindowAtLocked(HWND hWnd, int& x, int& y) {
    CWindowObject* pWindow = FindLocked(hWnd);
    for (auto it = pWindow->children.rbegin(); it != pWindow->children.rend(); ++it) {
        CWindowObject* pChild = FindLocked(*it);
        if (pChild != nullptr && pChild->bVisible && x >= pChild->rect.left &&
            x < pChild->rect.right && y >= pChild->rect.top && y < pChild->rect.bottom) {
            x -= pChild->rect.left;
            y -= pChild->rect.top;
            return WindowAtLocked(*it, x, y);
        }
    }
    return hWnd;
}

bool CMessageLoop::TranslateInput(const HostEvent& event, MSG& msg) {
    if (m_hHosted == nullptr) {
        return false; // nothing shown yet: input has no target
    }
    switch (event.kind) {
    case HostEvent::Kind::ButtonDown:
    case HostEvent::Kind::ButtonUp: {
        int x = event.x;
        int y = event.y;
        {
            std::lock_guard guard(Mutex());
            const HWND hCapture = CaptureTargetLocked(x, y);
            msg.hwnd = hCapture != nullptr ? hCapture : WindowAtLocked(m_hHosted, x, y);
        }
        const bool bDown = event.kind == HostEvent::Kind::ButtonDown;
        msg.message = bDown ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        msg.wParam = bDown ? MK_LBUTTON : 0;
        msg.lParam = MAKELPARAM(x, y);
        msg.pt = POINT{event.x, event.y};
        return true;
    }
    case HostEvent::Kind::KeyDown: {
        m_bControl = event.bControl;
        const HWND hFocus = GetFocus();
        msg.hwnd = hFocus != nullptr ? hFocus : m_hHosted;
        msg.message = WM_KEYDOWN;
        msg.wParam = event.nVirtKey;
        msg.lParam = 1;
        return true;
    }
    case HostEvent::Kind::Close:
        msg.hwnd = m_hHosted;
        msg.message = WM_CLOSE;
        return true;
    case HostEvent::Kind::Minimize:
        msg.hwnd = m_hHosted;
        msg.message = WM_SIZE;
        msg.wParam = SIZE_MINIMIZED;
        return true;
    case HostEvent::Kind::Expose:
        m_bDrawn = true;
        return false;
    }
    return false;
}

bool CMessageLoop::NextPaint(MSG& msg) {
    std::lock_guard guard(Mutex());
    WindowsOfThreadLocked(GetCurrentThreadId(), m_scratch);
    for (HWND hWnd : m_scratch) {
        const CWindowObject* pWindow = FindLocked(hWnd);
        if (pWindow->bInvalid && pWindow->bVisible && !pWindow->bDestroying) {
            msg.hwnd = hWnd;
            msg.message = WM_PAINT;
            return true;
        }
    }
    return false;
}

bool CMessageLoop::NextTimer(MSG& msg, int64_t& nDeadlineNs) {
    const int64_t nNowNs = PlatformClock::NowNs();
    DueTimer due{};
    {
        std::lock_guard guard(Mutex());
        if (!TakeDueTimerLocked(GetCurrentThreadId(), nNowNs, due, nDeadlineNs)) {
            return false;
        }
    }
    msg.hwnd = due.hWnd;
    msg.message = WM_TIMER;
    msg.wParam = due.nID;
    return true;
}

void CMessageLoop::PresentIfDrawn() {
    if (!m_bDrawn || m_pHost == nullptr || m_hHosted == nullptr) {
        return;
    }
    m_bDrawn = false;
    HostImage image;
    {
        std::lock_guard guard(Mutex());
        const CWindowObject* pWindow = FindLocked(m_hHosted);
        if (pWindow == nullptr) {
            return;
        }
        image.nWidth = pWindow->Width();
        image.nHeight = pWindow->Height();
        // Sized once for the window: no allocation per frame.
        m_composition.resize(static_cast<size_t>(image.nWidth) *
                             static_cast<size_t>(image.nHeight));
        ComposeLocked(m_hHosted, 0, 0, m_composition, image.nWidth, image.nHeight);
    }
    image.pPixels = m_composition.data();
    m_pHost->Present(image);
}

void CMessageLoop::SetHosted(HWND hWnd) {
    if (hWnd == nullptr) {
        if (m_pHost != nullptr && m_hHosted != nullptr) {
            m_pHost->Close();
        }
        m_hHosted = nullptr;
        return;
    }
    if (m_pHost == nullptr) {
        return;
    }
    HostWindowSpec spec;
    std::vector<uint32_t> icon;
    {
        std::lock_guard guard(Mutex());
        CWindowObject* pWindow = FindLocked(hWnd);
        spec.title = Utf8Title(pWindow->title);
        spec.nWidth = pWindow->Width();
        spec.nHeight = pWindow->Height();
        icon = pWindow->icon;
        spec.icon = HostImage{icon.data(), pWindow->nIconWidth, pWindow->nIconHeight};
        pWindow->bHosted = true;
    }
    if (!m_pHost->Open(spec, g_hostError)) {
        std::lock_guard guard(Mutex());
        FindLocked(hWnd)->bHosted = false;
        return;
    }
    m_hHosted = hWnd;
    m_bDrawn = true;
    m_pHost->Show();
}

} // namespace

namespace WindowLayer {

CWindowHost* ThreadHost() {
    return t_loop.Host();
}

void MarkDrawn() {
    t_loop.MarkDrawn();
}

void SetHostedWindow(HWND hWnd) {
    t_loop.SetHosted(hWnd);
}

} // namespace WindowLayer

void SetThreadWindowHost(CWindowHost* pHost) {
    t_loop.SetHost(pHost);
    SetThreadMessageSource(pHost != nullptr ? &t_loop : nullptr);
}

HWND GetHostedWindow() {
    return t_loop.Hosted();
}

bool HostWatchesEveryFrame() {
    return t_loop.Host() != nullptr && t_loop.Host()->WatchesEveryFrame();
}

const std::string& WindowHostError() {
    return g_hostError;
}

BOOL SetClipboardText(const char* pszUtf8) {
    CWindowHost* pHost = t_loop.Host();
    return pHost != nullptr && pszUtf8 != nullptr && pHost->SetClipboardText(pszUtf8) ? TRUE
                                                                                      : FALSE;
}

short GetKeyState(int nVirtKey) {
    return nVirtKey == VK_CONTROL && t_loop.ControlDown() ? static_cast<short>(-128) : 0;
}
