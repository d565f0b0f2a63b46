// The UI thread's side of the window layer: the message source that turns
// host input, invalid windows and due timers into messages and waits on
// the host, the composition that the host is shown, focus, key state,
// accelerators and the clipboard.
#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurface.h"

#include <algorithm>
#include <set>

using namespace WindowLayer;

namespace {

// One per thread. It makes messages in a fixed priority order: host input first, then paint for
// invalid windows, then due timers. It also owns the thread's host, focus, capture and Control
// state.
class CHostMessageSource final : public CThreadMessageSource {
public:
    bool Generate(MSG& msg, int64_t& nDeadlineNs) override;
    void WaitUntil(int64_t nDeadlineNs) override;
    void Wake() override;
    void BeforeSleep() override { PresentIfDrawn(); }

    void PresentIfDrawn();
    bool TranslateInput(const HostEvent& event, MSG& msg);
    bool NextPaint(MSG& msg);
    bool NextTimer(MSG& msg, int64_t& nDeadlineNs);

    // Null until SetHostedWindow opens the host; until then, input is dropped.
    CWindowHost* m_pHost = nullptr;
    HWND m_hHosted = nullptr;
    HWND m_hFocus = nullptr;
    HWND m_hCapture = nullptr;
    // Control state from the last key-down, reported by GetKeyState.
    bool m_bControl = false;
    // Set when something was drawn or the host exposed the window; cleared when the frame is
    // presented.
    bool m_bDrawn = false;
    std::vector<uint32_t> m_composition;
    std::vector<HWND> m_scratch;
};

// thread_local, so each UI thread has its own host, focus and capture.
thread_local CHostMessageSource t_source;

bool CHostMessageSource::Generate(MSG& msg, int64_t& nDeadlineNs) {
    msg = MSG{};
    // Message time in milliseconds of the platform clock.
    msg.time = static_cast<DWORD>(PlatformClock::NowNs() / 1000000);
    HostEvent event;
    // Events that make no message, such as Expose, are consumed here and the loop moves on to the
    // next one.
    while (m_pHost != nullptr && m_pHost->PollEvent(event)) {
        if (TranslateInput(event, msg)) {
            return true;
        }
    }
    // nDeadlineNs is written only by NextTimer, when a timer is pending but not yet due.
    if (NextPaint(msg) || NextTimer(msg, nDeadlineNs)) {
        return true;
    }
    // Nothing left to do: what was drawn reaches the screen before the wait.
    PresentIfDrawn();
    return false;
}

// Without a host, this returns at once instead of sleeping.
void CHostMessageSource::WaitUntil(int64_t nDeadlineNs) {
    if (m_pHost != nullptr) {
        m_pHost->WaitUntil(nDeadlineNs);
    }
}

void CHostMessageSource::Wake() {
    if (m_pHost != nullptr) {
        m_pHost->Wake();
    }
}

// The window under a point of the hosted window, topmost first, and the
// point in its client coordinates.
HWND WindowAtLocked(HWND hWnd, int& x, int& y) {
    // Children are tried last-first, matching the draw order of ComposeLocked, so the topmost one
    // wins. Example: a child with left 10 and top 20 receives the point (15, 25) as (5, 5). A
    // point outside every child stays with hWnd.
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

// A point of the hosted window in the capturing window's coordinates.
HWND CaptureTargetLocked(HWND hCapture, int& x, int& y) {
    // Subtracts each ancestor's offset up to the window with no parent, whose own rect is not
    // subtracted. Example: a capturing child at (10, 20) of its top-level window turns (15, 25)
    // into (5, 5).
    for (CWindowObject* pWindow = FindLocked(hCapture);
         pWindow != nullptr && pWindow->hParent != nullptr;
         pWindow = FindLocked(pWindow->hParent)) {
        x -= pWindow->rect.left;
        y -= pWindow->rect.top;
    }
    return hCapture;
}

// Returns false for events that make no message.
bool CHostMessageSource::TranslateInput(const HostEvent& event, MSG& msg) {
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
            // Capture wins over hit testing, so a press that starts on a window keeps reaching it
            // after the pointer leaves.
            msg.hwnd = m_hCapture != nullptr ? CaptureTargetLocked(m_hCapture, x, y)
                                             : WindowAtLocked(m_hHosted, x, y);
        }
        const bool bDown = event.kind == HostEvent::Kind::ButtonDown;
        msg.message = bDown ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        msg.wParam = bDown ? MK_LBUTTON : 0;
        msg.lParam = MAKELPARAM(x, y);
        // pt keeps the host coordinates, not the translated ones.
        msg.pt = POINT{event.x, event.y};
        return true;
    }
    case HostEvent::Kind::KeyDown:
        // Updated only on key-down, so GetKeyState reports the state as of the last key.
        m_bControl = event.bControl;
        // Keys go to the hosted window when nothing has focus.
        msg.hwnd = m_hFocus != nullptr ? m_hFocus : m_hHosted;
        msg.message = WM_KEYDOWN;
        msg.wParam = event.nVirtKey;
        // A repeat count of 1.
        msg.lParam = 1;
        return true;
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
        // Makes no message; only asks for the frame to be presented again.
        m_bDrawn = true;
        return false;
    }
    return false;
}

bool CHostMessageSource::NextPaint(MSG& msg) {
    std::lock_guard guard(Mutex());
    WindowsOfThreadLocked(GetCurrentThreadId(), m_scratch);
    for (HWND hWnd : m_scratch) {
        const CWindowObject* pWindow = FindLocked(hWnd);
        // Returns one window per call: the first invalid, visible one of this thread that is not
        // being destroyed.
        if (pWindow->bInvalid && pWindow->bVisible && !pWindow->bDestroying) {
            msg.hwnd = hWnd;
            msg.message = WM_PAINT;
            return true;
        }
    }
    return false;
}

bool CHostMessageSource::NextTimer(MSG& msg, int64_t& nDeadlineNs) {
    const int64_t nNowNs = PlatformClock::NowNs();
    const DWORD dwThreadId = GetCurrentThreadId();
    std::lock_guard guard(Mutex());
    Timer* pDue = nullptr;
    // Picks this thread's timer with the earliest due time.
    for (Timer& timer : TimersLocked()) {
        if (timer.dwThreadId == dwThreadId && (pDue == nullptr || timer.nDueNs < pDue->nDueNs)) {
            pDue = &timer;
        }
    }
    if (pDue == nullptr) {
        return false;
    }
    // Not due yet: its due time becomes the deadline for the wait.
    if (pDue->nDueNs > nNowNs) {
        nDeadlineNs = pDue->nDueNs;
        return false;
    }
    // A late timer fires once, not once per missed period.
    pDue->nDueNs += pDue->nPeriodNs;
    // Example: period 100 ms, due at 1000, now 1350. The next due time, 1100, is already past, so
    // it becomes 1450, and only one WM_TIMER is made.
    if (pDue->nDueNs <= nNowNs) {
        pDue->nDueNs = nNowNs + pDue->nPeriodNs;
    }
    msg.hwnd = pDue->hWnd;
    msg.message = WM_TIMER;
    msg.wParam = pDue->nID;
    return true;
}

void ComposeLocked(HWND hWnd, int nLeft, int nTop, std::vector<uint32_t>& out, int nOutWidth,
                   int nOutHeight) {
    const CWindowObject* pWindow = FindLocked(hWnd);
    const int nWidth = pWindow->Width();
    for (int y = 0; y < pWindow->Height(); ++y) {
        const int nY = nTop + y;
        if (nY < 0 || nY >= nOutHeight) {
            continue;
        }
        const int nX0 = std::max(0, nLeft);
        const int nX1 = std::min(nOutWidth, nLeft + nWidth);
        if (nX0 >= nX1) {
            break;
        }
        const uint32_t* pRow = pWindow->pixels.data() + static_cast<ptrdiff_t>(y) * nWidth;
        std::copy(pRow + (nX0 - nLeft), pRow + (nX1 - nLeft),
                  out.begin() + static_cast<ptrdiff_t>(nY) * nOutWidth + nX0);
    }
    for (HWND hChild : pWindow->children) {
        const CWindowObject* pChild = FindLocked(hChild);
        if (pChild != nullptr && pChild->bVisible) {
            ComposeLocked(hChild, nLeft + pChild->rect.left, nTop + pChild->rect.top, out,
                          nOutWidth, nOutHeight);
        }
    }
}

void CHostMessageSource::PresentIfDrawn() {
    if (!m_bDrawn || m_pHost == nullptr || m_hHosted == nullptr) {
        return;
    }
    // Cleared before composing, so if the hosted window has gone, the flag does not stay set.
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
        // Composes the whole visible tree under the lock; Present runs after the lock is released.
        ComposeLocked(m_hHosted, 0, 0, m_composition, image.nWidth, image.nHeight);
    }
    image.pPixels = m_composition.data();
    m_pHost->Present(image);
}

std::string Utf8Title(const std::u16string& title) {
    std::string utf8;
    for (char16_t c : title) {
        // Non-ASCII characters become '?', so the result is always valid UTF-8.
        utf8 += c < 0x80 ? static_cast<char>(c) : '?'; // the program's titles are ASCII
    }
    return utf8;
}

// A handle is a pointer to one of these, kept in g_accelTables while live.
struct AccelTable {
    std::vector<ACCEL> entries;
};

std::mutex g_accelMutex;
std::set<AccelTable*> g_accelTables;

// Filled by the host's Open on failure and returned by WindowHostError.
std::string g_hostError;

} // namespace

namespace WindowLayer {

CWindowHost* ThreadHost() {
    return t_source.m_pHost;
}

void MarkDrawn() {
    t_source.m_bDrawn = true;
}

// Null closes the host if a window is shown. A window given while no host is set is ignored.
void SetHostedWindow(HWND hWnd) {
    CHostMessageSource& source = t_source;
    if (hWnd == nullptr) {
        if (source.m_pHost != nullptr && source.m_hHosted != nullptr) {
            source.m_pHost->Close();
        }
        source.m_hHosted = nullptr;
        return;
    }
    if (source.m_pHost == nullptr) {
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
        // The icon is copied so that spec.icon still points to valid pixels while Open reads it
        // after the lock is released.
        icon = pWindow->icon;
        spec.icon = HostImage{icon.data(), pWindow->nIconWidth, pWindow->nIconHeight};
        // bHosted is set before Open and reset if Open fails.
        pWindow->bHosted = true;
    }
    if (!source.m_pHost->Open(spec, g_hostError)) {
        std::lock_guard guard(Mutex());
        FindLocked(hWnd)->bHosted = false;
        return;
    }
    source.m_hHosted = hWnd;
    // The first wait then presents the new window.
    source.m_bDrawn = true;
    source.m_pHost->Show();
}

} // namespace WindowLayer

void SetThreadWindowHost(CWindowHost* pHost) {
    t_source.m_pHost = pHost;
    // The message loop uses this source only while a host is set.
    SetThreadMessageSource(pHost != nullptr ? &t_source : nullptr);
}

CWindowHost* GetThreadWindowHost() {
    return t_source.m_pHost;
}

HWND GetHostedWindow() {
    return t_source.m_hHosted;
}

const std::string& WindowHostError() {
    return g_hostError;
}

HWND SetFocus(HWND hWnd) {
    const HWND hOld = t_source.m_hFocus;
    t_source.m_hFocus = hWnd;
    // WM_SETFOCUS is sent only when focus moves to a different non-null window, after the state is
    // updated, so the handler sees the new focus. wParam is the previous focus.
    if (hWnd != nullptr && hWnd != hOld) {
        SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(hOld), 0);
    }
    return hOld;
}

HWND SetCapture(HWND hWnd) {
    const HWND hOld = t_source.m_hCapture;
    t_source.m_hCapture = hWnd;
    return hOld;
}

BOOL ReleaseCapture() {
    t_source.m_hCapture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    return t_source.m_hCapture;
}

HWND GetFocus() {
    return t_source.m_hFocus;
}

BOOL SetClipboardText(const char* pszUtf8) {
    CWindowHost* pHost = t_source.m_pHost;
    return pHost != nullptr && pszUtf8 != nullptr && pHost->SetClipboardText(pszUtf8) ? TRUE
                                                                                      : FALSE;
}

short GetKeyState(int nVirtKey) {
    // Only Control is tracked. -128 sets the sign bit, which is what callers test with "< 0".
    return nVirtKey == VK_CONTROL && t_source.m_bControl ? static_cast<short>(-128) : 0;
}

HACCEL CreateAcceleratorTableW(const ACCEL* pAccel, int nCount) {
    if (pAccel == nullptr || nCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* pTable = new AccelTable{std::vector<ACCEL>(pAccel, pAccel + nCount)};
    std::lock_guard guard(g_accelMutex);
    g_accelTables.insert(pTable);
    return reinterpret_cast<HACCEL>(pTable);
}

HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR pTableName) {
    HRSRC hResource = FindResourceW(hInstance, pTableName, RT_ACCELERATOR);
    if (hResource == nullptr) {
        return nullptr;
    }
    const auto* pEntries =
        static_cast<const ACCELTABLEENTRY*>(LockResource(LoadResource(hInstance, hResource)));
    const DWORD nBytes = SizeofResource(hInstance, hResource);
    // A resource that cannot be loaded yields no table.
    if (pEntries == nullptr) {
        return nullptr;
    }
    std::vector<ACCEL> accels;
    for (size_t i = 0; i < nBytes / sizeof(ACCELTABLEENTRY); ++i) {
        accels.push_back(ACCEL{static_cast<BYTE>(pEntries[i].fFlags & ~FLAST), pEntries[i].wAscii,
                               pEntries[i].wId});
        if ((pEntries[i].fFlags & FLAST) != 0) {
            break;
        }
    }
    return CreateAcceleratorTableW(accels.data(), static_cast<int>(accels.size()));
}

BOOL DestroyAcceleratorTable(HACCEL hAccel) {
    auto* pTable = reinterpret_cast<AccelTable*>(hAccel);
    std::lock_guard guard(g_accelMutex);
    if (g_accelTables.erase(pTable) == 0) {
        return FALSE;
    }
    delete pTable;
    return TRUE;
}

int TranslateAcceleratorW(HWND hWnd, HACCEL hAccel, MSG* pMsg) {
    if (pMsg == nullptr || pMsg->message != WM_KEYDOWN) {
        return 0;
    }
    WORD nCommand = 0;
    {
        auto* pTable = reinterpret_cast<AccelTable*>(hAccel);
        std::lock_guard guard(g_accelMutex);
        if (g_accelTables.count(pTable) == 0) {
            return 0;
        }
        // An entry matches only if its Control flag equals this state, and Shift and Alt entries
        // never match.
        const bool bControl = GetKeyState(VK_CONTROL) < 0;
        const auto it =
            std::find_if(pTable->entries.begin(), pTable->entries.end(), [&](const ACCEL& accel) {
                // Shift and Alt are not tracked: an entry that needs them
                // never matches.
                return (accel.fVirt & FVIRTKEY) != 0 && (accel.fVirt & (FSHIFT | FALT)) == 0 &&
                       accel.key == pMsg->wParam && ((accel.fVirt & FCONTROL) != 0) == bControl;
            });
        if (it == pTable->entries.end()) {
            return 0;
        }
        nCommand = it->cmd;
    }
    // Sent after the lock is released. A high word of 1 marks the command as coming from an
    // accelerator.
    SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(nCommand, 1), 0);
    return 1;
}
