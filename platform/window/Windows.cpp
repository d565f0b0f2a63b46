// The window tree, messages sent and posted, timers and invalidation.
#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelObject.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurface.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

namespace WindowLayer {

namespace {

// Shared registry of windows, classes and timers; every field is used only while mutex is held.
struct State {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::unique_ptr<CWindowObject>> windows;
    std::map<std::u16string, WNDPROC> classes;
    // Window timers of every thread; SetTimer adds or restarts them, KillTimer and DestroyWindow
    // remove them.
    std::vector<Timer> timers;
    uintptr_t nNextHandle = 0x1000; // never reused, so a stale handle finds nothing
};

// Lives for the whole process: threads ending at exit may still ask.
State& TheState() {
    // Never deleted, so threads still running at exit can lock the mutex.
    static State* const pState = new State;
    return *pState;
}

} // namespace

std::mutex& Mutex() {
    return TheState().mutex;
}

// Caller holds Mutex(); null for any handle not in the registry.
CWindowObject* FindLocked(HWND hWnd) {
    auto it = TheState().windows.find(reinterpret_cast<uintptr_t>(hWnd));
    return it == TheState().windows.end() ? nullptr : it->second.get();
}

// Fills out with dwThreadId's windows sorted by key; out is cleared first, so an empty result
// means the thread owns none.
void WindowsOfThreadLocked(DWORD dwThreadId, std::vector<HWND>& out) {
    out.clear();
    // Handles grow with creation, and a parent exists before its children.
    std::vector<uintptr_t> keys;
    for (const auto& [key, pWindow] : TheState().windows) {
        if (pWindow->dwThreadId == dwThreadId) {
            keys.push_back(key);
        }
    }
    std::sort(keys.begin(), keys.end());
    for (uintptr_t key : keys) {
        out.push_back(reinterpret_cast<HWND>(key));
    }
}

// Caller must hold Mutex(); the reference reaches the shared timer list.
std::vector<Timer>& TimersLocked() {
    return TheState().timers;
}

} // namespace WindowLayer

using namespace WindowLayer;

namespace {

// The window if it exists and belongs to the calling thread.
CWindowObject* FindOwnLocked(HWND hWnd) {
    // Another thread's window is treated as not found.
    CWindowObject* pWindow = FindLocked(hWnd);
    return pWindow != nullptr && pWindow->dwThreadId == GetCurrentThreadId() ? pWindow : nullptr;
}

// Takes the lock only for the lookup and returns the procedure so it can be called unlocked; null
// for an unknown window or another thread's.
WNDPROC ProcOf(HWND hWnd) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindOwnLocked(hWnd);
    return pWindow != nullptr ? pWindow->pfnProc : nullptr;
}

// Rebuilds the pixel buffer as Width × Height zeros; 320 × 200 gives 64000, and negative extents
// count as 0.
void ResizePixels(CWindowObject& window) {
    const size_t nCount = static_cast<size_t>(std::max(0, window.Width())) *
                          static_cast<size_t>(std::max(0, window.Height()));
    window.pixels.assign(nCount, 0);
}

} // namespace

// Duplicate names fail and keep the first procedure; the returned atom is the class count, 1 for
// the first class.
ATOM RegisterClassW(const WNDCLASSW* pClass) {
    if (pClass == nullptr || pClass->lpfnWndProc == nullptr || pClass->lpszClassName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard guard(Mutex());
    auto& classes = TheState().classes;
    if (classes.count(pClass->lpszClassName) != 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return 0;
    }
    classes[pClass->lpszClassName] = pClass->lpfnWndProc;
    return static_cast<ATOM>(classes.size());
}

// Registers the window before WM_CREATE so its procedure can use the handle; the first parameter,
// the extended style, is ignored.
HWND CreateWindowExW(DWORD, LPCWSTR pszClassName, LPCWSTR pszWindowName, DWORD dwStyle, int x,
                     int y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID pParam) {
    if (pszClassName == nullptr || nWidth < 0 || nHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND hWnd = nullptr;
    {
        // Released before messages are sent, since procedures may call back into functions that
        // take this non-recursive mutex.
        std::lock_guard guard(Mutex());
        auto itClass = TheState().classes.find(pszClassName);
        if (itClass == TheState().classes.end()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        CWindowObject* pParent = nullptr;
        if (hWndParent != nullptr && (pParent = FindOwnLocked(hWndParent)) == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        auto pWindow = std::make_unique<CWindowObject>();
        // Each window gets the next handle value, so handles rise with creation order.
        hWnd = reinterpret_cast<HWND>(TheState().nNextHandle++);
        pWindow->hWnd = hWnd;
        pWindow->pfnProc = itClass->second;
        pWindow->hParent = hWndParent;
        pWindow->dwStyle = dwStyle;
        pWindow->dwThreadId = GetCurrentThreadId();
        pWindow->bVisible = (dwStyle & WS_VISIBLE) != 0;
        // CW_USEDEFAULT resolves to 0: x = CW_USEDEFAULT, y = 30, 200 × 100 gives rect {0, 30,
        // 200, 130}.
        const int nLeft = x == CW_USEDEFAULT ? 0 : x;
        const int nTop = y == CW_USEDEFAULT ? 0 : y;
        pWindow->rect = RECT{nLeft, nTop, nLeft + nWidth, nTop + nHeight};
        pWindow->title = pszWindowName != nullptr ? pszWindowName : u"";
        pWindow->nID = static_cast<int>(reinterpret_cast<uintptr_t>(hMenu));
        pWindow->bInvalid = pWindow->bErase = true;
        ResizePixels(*pWindow);
        if (pParent != nullptr) {
            pParent->children.push_back(hWnd);
        }
        // Joined to the parent's child list and the registry in the same locked step, so no caller
        // sees one without the other.
        TheState().windows.emplace(reinterpret_cast<uintptr_t>(hWnd), std::move(pWindow));
    }
    // The creation data keeps the caller's original x and y, even CW_USEDEFAULT.
    CREATESTRUCTW cs{pParam,
                     hInstance,
                     hMenu,
                     hWndParent,
                     nHeight,
                     nWidth,
                     y,
                     x,
                     static_cast<LONG>(dwStyle),
                     pszWindowName,
                     pszClassName,
                     0};
    // -1 from WM_CREATE aborts: the half-made window is destroyed and creation fails with
    // ERROR_GEN_FAILURE.
    if (SendMessageW(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        (void)DestroyWindow(hWnd); // ours, just made: it exists
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    if (!IsWindow(hWnd)) {
        return nullptr; // destroyed itself while being created
    }
    // Handlers see the initial size once WM_CREATE has accepted the window.
    SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(nWidth, nHeight));
    // Only top-level visible windows go through ShowWindow, which can make them the hosted window.
    if (hWndParent == nullptr && (dwStyle & WS_VISIBLE) != 0) {
        (void)ShowWindow(hWnd, SW_SHOW);
    }
    return hWnd;
}

// Only the calling thread's own windows can be destroyed; children go first, then WM_DESTROY and
// WM_NCDESTROY, then the entry is removed.
BOOL DestroyWindow(HWND hWnd) {
    std::vector<HWND> children;
    {
        std::lock_guard guard(Mutex());
        CWindowObject* pWindow = FindOwnLocked(hWnd);
        // A second call while the first is in progress fails here, which also ends recursion from
        // a child's handler.
        if (pWindow == nullptr || pWindow->bDestroying) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        pWindow->bDestroying = true;
        // A copy, because each child's destruction erases itself from this list.
        children = pWindow->children;
    }
    // Children first, top to bottom, so that no child outlives the parent
    // whose state its handlers may reach.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        (void)DestroyWindow(*it); // a child already gone needs nothing more
    }
    // Sent while the entry still exists, so handlers can still read the window's data.
    SendMessageW(hWnd, WM_DESTROY, 0, 0);
    SendMessageW(hWnd, WM_NCDESTROY, 0, 0);
    bool bHosted = false;
    {
        std::lock_guard guard(Mutex());
        CWindowObject* pWindow = FindLocked(hWnd);
        // Still present: bDestroying turned away every other destroy of this handle.
        bHosted = pWindow->bHosted;
        if (CWindowObject* pParent = FindLocked(pWindow->hParent); pParent != nullptr) {
            std::erase(pParent->children, hWnd);
        }
        // The window's timers go with it, so none is left naming a removed handle.
        std::erase_if(TimersLocked(), [&](const Timer& timer) { return timer.hWnd == hWnd; });
        TheState().windows.erase(reinterpret_cast<uintptr_t>(hWnd));
    }
    // Focus, capture and hosting are reset without the lock, after the handle has stopped
    // resolving.
    if (GetFocus() == hWnd) {
        (void)SetFocus(nullptr);
    }
    if (GetCapture() == hWnd) {
        (void)ReleaseCapture();
    }
    if (bHosted) {
        SetHostedWindow(nullptr);
    }
    MarkDrawn(); // what it covered shows again
    return TRUE;
}

// Any thread may ask; 0 for an unknown window, with no error set.
int GetDlgCtrlID(HWND hWnd) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    return pWindow != nullptr ? pWindow->nID : 0;
}

// FALSE as soon as destruction starts, while the teardown messages are still being sent.
BOOL IsWindow(HWND hWnd) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    return pWindow != nullptr && !pWindow->bDestroying ? TRUE : FALSE;
}

HWND GetParent(HWND hWnd) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    return pWindow != nullptr ? pWindow->hParent : nullptr;
}

// TRUE only when the window and each ancestor up to a top-level one are visible; a broken chain
// gives FALSE.
BOOL IsWindowVisible(HWND hWnd) {
    std::lock_guard guard(Mutex());
    for (CWindowObject* pWindow = FindLocked(hWnd); pWindow != nullptr;
         pWindow = FindLocked(pWindow->hParent)) {
        if (!pWindow->bVisible) {
            return FALSE;
        }
        if (pWindow->hParent == nullptr) {
            return TRUE;
        }
    }
    return FALSE;
}

// Returns whether the window was visible before, not success.
BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    bool bWasVisible = false;
    bool bTopLevel = false;
    {
        std::lock_guard guard(Mutex());
        CWindowObject* pWindow = FindOwnLocked(hWnd);
        if (pWindow == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        bWasVisible = pWindow->bVisible;
        bTopLevel = pWindow->hParent == nullptr;
        // Every command but SW_HIDE shows; a newly shown window needs a full repaint with erase.
        pWindow->bVisible = nCmdShow != SW_HIDE;
        if (pWindow->bVisible && !bWasVisible) {
            pWindow->bInvalid = pWindow->bErase = true;
        }
    }
    // The first top-level window shown becomes hosted; a later one does not displace it.
    if (bTopLevel && nCmdShow != SW_HIDE && GetHostedWindow() == nullptr) {
        SetHostedWindow(hWnd);
    }
    // Restoring the hosted window raises it through the thread's host.
    if (bTopLevel && (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL) &&
        GetHostedWindow() == hWnd && ThreadHost() != nullptr) {
        ThreadHost()->Raise();
    }
    return bWasVisible ? TRUE : FALSE;
}

// Paints synchronously: WM_PAINT goes straight to the procedure when the window is invalid and its
// own flag is visible.
BOOL UpdateWindow(HWND hWnd) {
    bool bInvalid = false;
    {
        std::lock_guard guard(Mutex());
        CWindowObject* pWindow = FindOwnLocked(hWnd);
        if (pWindow == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Ancestors' visibility is not consulted.
        bInvalid = pWindow->bInvalid && pWindow->bVisible;
    }
    if (bInvalid) {
        SendMessageW(hWnd, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// Example: 100 × 50 moved to 200 × 50 rebuilds 10000 pixels, marks it for repaint and sends
// WM_SIZE; a move at the same size marks a repaint only with bRepaint.
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    if (nWidth < 0 || nHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool bResized = false;
    {
        std::lock_guard guard(Mutex());
        CWindowObject* pWindow = FindOwnLocked(hWnd);
        if (pWindow == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        bResized = pWindow->Width() != nWidth || pWindow->Height() != nHeight;
        pWindow->rect = RECT{x, y, x + nWidth, y + nHeight};
        if (bResized) {
            ResizePixels(*pWindow);
        }
        if (bRepaint || bResized) {
            pWindow->bInvalid = pWindow->bErase = true;
        }
    }
    // The area the window left needs redrawing even when this window's paint state is unchanged.
    MarkDrawn();
    if (bResized) {
        SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(nWidth, nHeight));
    }
    return TRUE;
}

// Client coordinates start at 0: rect {10, 20, 110, 70} gives {0, 0, 100, 50}. Works for any
// thread's window.
BOOL GetClientRect(HWND hWnd, RECT* pRect) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    if (pWindow == nullptr || pRect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pRect = RECT{0, 0, pWindow->Width(), pWindow->Height()};
    return TRUE;
}

// Returns the rectangle as stored, relative to the parent.
BOOL GetWindowRectInParent(HWND hWnd, RECT* pRect) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    if (pWindow == nullptr || pRect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pRect = pWindow->rect;
    return TRUE;
}

// Only the owner thread may change the title; the host caption follows only for the hosted window.
BOOL SetWindowTextW(HWND hWnd, LPCWSTR pszText) {
    bool bHosted = false;
    std::u16string title;
    {
        std::lock_guard guard(Mutex());
        CWindowObject* pWindow = FindOwnLocked(hWnd);
        if (pWindow == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        pWindow->title = pszText != nullptr ? pszText : u"";
        bHosted = pWindow->bHosted;
        title = pWindow->title;
    }
    // Converted after releasing the lock.
    if (bHosted && ThreadHost() != nullptr) {
        std::string utf8;
        for (char16_t c : title) {
            utf8 += c < 0x80 ? static_cast<char>(c) : '?'; // titles are ASCII
        }
        ThreadHost()->SetTitle(utf8);
    }
    return TRUE;
}

// Copies at most nMaxCount - 1 units and terminates: "Hello" with nMaxCount 3 gives "He" and
// returns 2; failures return 0 without setting an error.
int GetWindowTextW(HWND hWnd, LPWSTR pszText, int nMaxCount) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    if (pWindow == nullptr || pszText == nullptr || nMaxCount <= 0) {
        return 0;
    }
    const int nCopy = std::min(nMaxCount - 1, static_cast<int>(pWindow->title.size()));
    std::copy_n(pWindow->title.begin(), nCopy, pszText);
    pszText[nCopy] = 0;
    return nCopy;
}

// Only GWLP_USERDATA is kept; the previous value is returned, so a stored 0 and a failure both
// read as 0.
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR nValue) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    if (pWindow == nullptr || nIndex != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LONG_PTR nOld = pWindow->nUserData;
    pWindow->nUserData = nValue;
    return nOld;
}

// Any thread may read; a bad index or unknown window returns 0 with ERROR_INVALID_PARAMETER.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    if (pWindow == nullptr || nIndex != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return pWindow->nUserData;
}

// Succeeds only for the hosted window on a thread with a host.
BOOL SetForegroundWindow(HWND hWnd) {
    if (hWnd == nullptr || hWnd != GetHostedWindow() || ThreadHost() == nullptr) {
        return FALSE;
    }
    ThreadHost()->Raise();
    return TRUE;
}

// Calls the procedure directly on the calling thread; a window of another thread receives nothing
// and 0 is returned.
LRESULT SendMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    WNDPROC pfnProc = ProcOf(hWnd);
    if (pfnProc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE); // gone, or another thread's
        return 0;
    }
    // Called with no lock held, so the procedure may create, destroy or query windows.
    return pfnProc(hWnd, nMsg, wParam, lParam);
}

// Queues the message for the thread that owns hWnd; a null hWnd posts to the calling thread
// itself.
BOOL PostMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    DWORD dwThreadId = GetCurrentThreadId();
    if (hWnd != nullptr) {
        std::lock_guard guard(Mutex());
        CWindowObject* pWindow = FindLocked(hWnd);
        if (pWindow == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        dwThreadId = pWindow->dwThreadId;
    }
    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = nMsg;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // The result is whatever the kernel queue reports.
    return Kernel::PostMessageToThread(dwThreadId, msg);
}

// Thread messages with a null hwnd return 0 without dispatch; others go through SendMessageW, so
// only this thread's windows receive them.
LRESULT DispatchMessageW(const MSG* pMsg) {
    if (pMsg == nullptr || pMsg->hwnd == nullptr) {
        return 0;
    }
    return SendMessageW(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam);
}

BOOL TranslateMessage(const MSG*) {
    return FALSE; // no character messages: the program reads none
}

// Default handling for the few messages procedures pass on; everything else returns 0.
LRESULT DefWindowProcW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM) {
    switch (nMsg) {
    // Closing destroys the window.
    case WM_CLOSE:
        (void)DestroyWindow(hWnd); // a window already going needs nothing
        return 0;
    // Validating ends the invalid state, so a later UpdateWindow sends no WM_PAINT until something
    // invalidates again.
    case WM_PAINT:
        (void)ValidateRect(hWnd, nullptr);
        return 0;
    // Nonzero tells the caller the background counts as erased.
    case WM_ERASEBKGND:
        return 1;
    // SC_RESTORE shows the window with SW_RESTORE, which raises the host when the window is
    // hosted.
    case WM_SYSCOMMAND:
        if (wParam == SC_RESTORE) {
            (void)ShowWindow(hWnd, SW_RESTORE);
        }
        return 0;
    default:
        return 0;
    }
}

// Only window timers of the caller's own windows are accepted; a timer is identified by its window
// and nIDEvent.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT nElapse, void* pfnTimerProc) {
    if (pfnTimerProc != nullptr || hWnd == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED); // the program's timers are all window timers
        return 0;
    }
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindOwnLocked(hWnd);
    if (pWindow == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Periods under 10 ms are raised to 10: nElapse 0 or 5 gives 10 ms, while 250 stays 250.
    const int64_t nPeriodNs = PlatformClock::MsToNs(std::max<UINT>(nElapse, 10));
    // The first expiry is one period from now.
    const int64_t nDueNs = PlatformClock::NowNs() + nPeriodNs;
    auto& timers = TimersLocked();
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& timer) {
        return timer.hWnd == hWnd && timer.nID == nIDEvent;
    });
    if (it != timers.end()) {
        // Setting a timer again restarts it: still one timer.
        it->nPeriodNs = nPeriodNs;
        it->nDueNs = nDueNs;
    } else {
        // Records the owning thread so expiry can be delivered there.
        timers.push_back(Timer{hWnd, nIDEvent, pWindow->dwThreadId, nPeriodNs, nDueNs});
    }
    // Returns the caller's ID, not a new one.
    return nIDEvent;
}

// Any thread may kill a timer; FALSE when no timer matched the window and ID, with no error set.
BOOL KillTimer(HWND hWnd, UINT_PTR nIDEvent) {
    std::lock_guard guard(Mutex());
    const auto nErased = std::erase_if(TimersLocked(), [&](const Timer& timer) {
        return timer.hWnd == hWnd && timer.nID == nIDEvent;
    });
    return nErased != 0 ? TRUE : FALSE;
}

// The rectangle is ignored and bErase only accumulates: InvalidateRect with TRUE then with FALSE
// leaves bErase true until ValidateRect.
BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL bErase) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    if (pWindow == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The update region is the whole window: the program only ever
    // invalidates all of it.
    pWindow->bInvalid = true;
    pWindow->bErase = pWindow->bErase || bErase != FALSE;
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT*) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    if (pWindow == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Clears both flags at once, whatever rectangle was passed.
    pWindow->bInvalid = pWindow->bErase = false;
    return TRUE;
}

// The pointer is into the window's own buffer; a resize replaces it and destruction frees it.
bool GetWindowPixels(HWND hWnd, WindowPixels& pixels) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    if (pWindow == nullptr) {
        return false;
    }
    pixels = WindowPixels{pWindow->pixels.data(), pWindow->Width(), pWindow->Height()};
    return true;
}

// The window handle plays no part.
void MarkWindowDrawn(HWND) {
    MarkDrawn();
}

// Null or non-positive images are ignored; a valid one replaces the icon with nWidth × nHeight
// pixels, 1024 for 32 × 32.
void SetWindowIconImage(HWND hWnd, const HostImage& icon) {
    std::lock_guard guard(Mutex());
    CWindowObject* pWindow = FindLocked(hWnd);
    if (pWindow == nullptr || icon.pPixels == nullptr || icon.nWidth <= 0 || icon.nHeight <= 0) {
        return;
    }
    pWindow->icon.assign(icon.pPixels, icon.pPixels + icon.nWidth * icon.nHeight);
    pWindow->nIconWidth = icon.nWidth;
    pWindow->nIconHeight = icon.nHeight;
}
