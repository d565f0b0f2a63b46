// The window tree: classes, windows and their parents and children, and
// each window's place, visibility, text, pixels and icon.
#include "platform/kernel/Kernel.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurface.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

namespace WindowLayer {

namespace {

// Shared registry for every window and class in the process; each field is read or changed only
// while mutex is held, which FindLocked and the other Locked helpers expect of their callers.
struct State {
    std::mutex mutex;
    // Owns each window, keyed by its handle value; erasing an entry frees the object, so a pointer
    // from FindLocked is good only while the lock is held and the window exists.
    std::unordered_map<uintptr_t, std::unique_ptr<CWindowObject>> windows;
    // Class name to window procedure; CreateWindowExW copies the procedure into each window it
    // makes.
    std::map<std::u16string, WNDPROC> classes;
    uintptr_t nNextHandle = 0x1000; // never reused, so a stale handle finds nothing
};

// Lives for the whole process: threads ending at exit may still ask.
State& TheState() {
    // Allocated once and never deleted, so no destructor runs at exit while other threads may
    // still lock the mutex.
    static State* const pState = new State;
    return *pState;
}

} // namespace

// The one mutex guarding the registry; every function whose name ends in Locked expects the caller
// to hold it.
std::mutex& Mutex() {
    return TheState().mutex;
}

// Returns null for any handle not in the registry, including null and handles of windows already
// erased.
CWindowObject* FindLocked(HWND hWnd) {
    auto it = TheState().windows.find(reinterpret_cast<uintptr_t>(hWnd));
    return it == TheState().windows.end() ? nullptr : it->second.get();
}

// Collects the handles of every window created by dwThreadId, in creation order; out is cleared
// first, so an empty result means the thread owns none.
void WindowsOfThreadLocked(DWORD dwThreadId, std::vector<HWND>& out) {
    out.clear();
    for (const auto& [key, pWindow] : TheState().windows) {
        if (pWindow->dwThreadId == dwThreadId) {
            out.push_back(reinterpret_cast<HWND>(key));
        }
    }
    // Handles grow with creation, and a parent exists before its children.
    std::sort(out.begin(), out.end(), [](HWND a, HWND b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    });
}

// Converts UTF-16 to UTF-8: a valid surrogate pair becomes one code point and a lone surrogate
// becomes U+FFFD. Example: D83D DE00 gives 0x1F600, written as F0 9F 98 80.
std::string Utf8Title(const std::u16string& title) {
    std::string utf8;
    for (size_t i = 0; i < title.size(); ++i) {
        char32_t c = title[i];
        // A high surrogate followed by a low one is combined, and ++i skips the low one so it is
        // not read twice.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < title.size() && title[i + 1] >= 0xDC00 &&
            title[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (title[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
            continue;
        }
        // Number of continuation bytes: U+00E9 needs 1, giving C3 A9; U+FFFD needs 2, giving EF BF
        // BD.
        const int nTail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        constexpr unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
        // The lead byte carries the bits above the continuation bytes, each of which holds six.
        utf8 += static_cast<char>(kLead[nTail] | (c >> (6 * nTail)));
        for (int n = nTail - 1; n >= 0; --n) {
            utf8 += static_cast<char>(0x80 | ((c >> (6 * n)) & 0x3F));
        }
    }
    return utf8;
}

namespace {

// The window if it exists and belongs to the calling thread.
CWindowObject* FindOwnLocked(HWND hWnd) {
    CWindowObject* pWindow = FindLocked(hWnd);
    // A window of another thread counts as absent, so callers using this only change or message
    // their own thread's windows.
    return pWindow != nullptr && pWindow->dwThreadId == GetCurrentThreadId() ? pWindow : nullptr;
}

} // namespace

// Takes a guard on Mutex() and looks the window up, limited to the caller's thread when reach is
// OwnThread; a miss with a nonzero dwError records that error, while zero leaves the last error
// untouched.
CLockedWindow::CLockedWindow(HWND hWnd, Reach reach, DWORD dwError)
    : m_guard(Mutex()),
      m_pWindow(reach == Reach::OwnThread ? FindOwnLocked(hWnd) : FindLocked(hWnd)) {
    if (m_pWindow == nullptr && dwError != 0) {
        SetLastError(dwError);
    }
}

} // namespace WindowLayer

using namespace WindowLayer;

namespace {

// Replaces the pixel buffer with Width × Height zeros, discarding old content; a 640 × 480 window
// gets 307200 entries, and a negative extent counts as 0.
void ResizePixels(CWindowObject& window) {
    const size_t nCount = static_cast<size_t>(std::max(0, window.Width())) *
                          static_cast<size_t>(std::max(0, window.Height()));
    window.pixels.assign(nCount, 0);
}

} // namespace

// Fails without a procedure or a name; a name already registered fails with ERROR_ALREADY_EXISTS
// instead of replacing the first procedure.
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
    // The atom is the class count after insertion: the first class returns 1, the second 2.
    return static_cast<ATOM>(classes.size());
}

// The window is registered before WM_CREATE, so its procedure can already query and message it;
// the extended style is ignored.
HWND CreateWindowExW(DWORD, LPCWSTR pszClassName, LPCWSTR pszWindowName, DWORD dwStyle, int x,
                     int y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID pParam) {
    if (pszClassName == nullptr || nWidth < 0 || nHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND hWnd = nullptr;
    {
        // The lock is released before any message is sent: the mutex is not recursive, and a
        // procedure calling back into these functions would otherwise deadlock.
        std::lock_guard guard(Mutex());
        auto itClass = TheState().classes.find(pszClassName);
        if (itClass == TheState().classes.end()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        CWindowObject* pParent = nullptr;
        // A parent must exist and belong to the calling thread.
        if (hWndParent != nullptr && (pParent = FindOwnLocked(hWndParent)) == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        auto pWindow = std::make_unique<CWindowObject>();
        // Handles count up by one per window, so a later window has a larger handle.
        hWnd = reinterpret_cast<HWND>(TheState().nNextHandle++);
        pWindow->hWnd = hWnd;
        pWindow->pfnProc = itClass->second;
        pWindow->hParent = hWndParent;
        pWindow->dwStyle = dwStyle;
        pWindow->dwThreadId = GetCurrentThreadId();
        pWindow->bVisible = (dwStyle & WS_VISIBLE) != 0;
        // CW_USEDEFAULT places the window at 0: x = CW_USEDEFAULT, y = 20, 100 × 50 gives rect {0,
        // 20, 100, 70}.
        const int nLeft = x == CW_USEDEFAULT ? 0 : x;
        const int nTop = y == CW_USEDEFAULT ? 0 : y;
        pWindow->rect = RECT{nLeft, nTop, nLeft + nWidth, nTop + nHeight};
        pWindow->title = pszWindowName != nullptr ? pszWindowName : u"";
        // The control ID is the hMenu value truncated to int, read back by GetDlgCtrlID.
        pWindow->nID = static_cast<int>(reinterpret_cast<uintptr_t>(hMenu));
        // A new window starts out needing a full paint with erase.
        pWindow->bInvalid = pWindow->bErase = true;
        ResizePixels(*pWindow);
        if (pParent != nullptr) {
            pParent->children.push_back(hWnd);
        }
        TheState().windows.emplace(reinterpret_cast<uintptr_t>(hWnd), std::move(pWindow));
    }
    // The creation data carries the caller's arguments, including an unresolved CW_USEDEFAULT, not
    // the stored rect.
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
    // A procedure returning -1 from WM_CREATE refuses creation: the window and any children it
    // made are destroyed and null is returned.
    if (SendMessageW(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        (void)DestroyWindow(hWnd); // ours, just made: it exists
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    if (!IsWindow(hWnd)) {
        return nullptr; // destroyed itself while being created
    }
    // Sent once creation is accepted, so handlers see the initial client size.
    SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(nWidth, nHeight));
    // Only top-level windows go through ShowWindow here, which may make them the hosted window; a
    // visible child is shown by its flag alone.
    if (hWndParent == nullptr && (dwStyle & WS_VISIBLE) != 0) {
        (void)ShowWindow(hWnd, SW_SHOW);
    }
    return hWnd;
}

// Marks the window, destroys its children, sends WM_DESTROY then WM_NCDESTROY, and only then
// removes the entry, so handlers of both messages can still query it.
BOOL DestroyWindow(HWND hWnd) {
    std::vector<HWND> children;
    {
        CLockedWindow window(hWnd);
        if (!window) {
            return FALSE;
        }
        // The flag is set before any message goes out, so IsWindow already reports FALSE and a
        // nested DestroyWindow from a handler stops here.
        if (window->bDestroying) {
            SetLastError(ERROR_INVALID_HANDLE); // already on its way out
            return FALSE;
        }
        window->bDestroying = true;
        // Copied because each child's destruction erases itself from this list.
        children = window->children;
    }
    // Children first, top to bottom, so that no child outlives the parent
    // whose state its handlers may reach.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        (void)DestroyWindow(*it); // a child already gone needs nothing more
    }
    SendMessageW(hWnd, WM_DESTROY, 0, 0);
    SendMessageW(hWnd, WM_NCDESTROY, 0, 0);
    bool bHosted = false;
    {
        std::lock_guard guard(Mutex());
        // The entry is still present: bDestroying turned away every other DestroyWindow of this
        // handle.
        CWindowObject* pWindow = FindLocked(hWnd);
        bHosted = pWindow->bHosted;
        if (CWindowObject* pParent = FindLocked(pWindow->hParent); pParent != nullptr) {
            std::erase(pParent->children, hWnd);
        }
        // Timers go with the window so none fires for a handle that no longer exists.
        KillWindowTimersLocked(hWnd);
        TheState().windows.erase(reinterpret_cast<uintptr_t>(hWnd));
    }
    // Focus, capture and the hosted window are reset after the lock is released, once the handle
    // no longer resolves.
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

// Questions about a window set no error: "none" is an answer.
int GetDlgCtrlID(HWND hWnd) {
    // Any thread may ask; an unknown window gives control ID 0.
    CLockedWindow window(hWnd, Reach::AnyThread, 0);
    return window ? window->nID : 0;
}

// A window being destroyed already reports FALSE, though its procedure still receives WM_DESTROY
// and WM_NCDESTROY.
BOOL IsWindow(HWND hWnd) {
    CLockedWindow window(hWnd, Reach::AnyThread, 0);
    return window && !window->bDestroying ? TRUE : FALSE;
}

// Null both for a top-level window and for an unknown one.
HWND GetParent(HWND hWnd) {
    CLockedWindow window(hWnd, Reach::AnyThread, 0);
    return window ? window->hParent : nullptr;
}

// Visible only if the window and every ancestor up to a top-level window have their flag set; a
// hidden parent hides a visible child.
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
    // Reached when the handle or an ancestor in the chain is not found.
    return FALSE;
}

// Returns the previous visibility, not success; every command other than SW_HIDE shows the window.
BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    bool bWasVisible = false;
    bool bTopLevel = false;
    {
        CLockedWindow window(hWnd);
        if (!window) {
            return FALSE;
        }
        bWasVisible = window->bVisible;
        bTopLevel = window->hParent == nullptr;
        window->bVisible = nCmdShow != SW_HIDE;
        // Becoming visible asks for a full repaint with erase; showing an already visible window
        // marks nothing.
        if (window->bVisible && !bWasVisible) {
            window->bInvalid = window->bErase = true;
        }
    }
    // The first top-level window shown becomes the hosted one; later ones do not replace it.
    if (bTopLevel && nCmdShow != SW_HIDE && GetHostedWindow() == nullptr) {
        SetHostedWindow(hWnd);
    }
    // Restoring the hosted window also raises the host, when this thread has one.
    if (bTopLevel && (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL) &&
        GetHostedWindow() == hWnd && ThreadHost() != nullptr) {
        ThreadHost()->Raise();
    }
    return bWasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hWnd) {
    bool bInvalid = false;
    {
        CLockedWindow window(hWnd);
        if (!window) {
            return FALSE;
        }
        // Only the window's own flag is checked, not its ancestors'; the lock is dropped before
        // WM_PAINT so the handler can validate.
        bInvalid = window->bInvalid && window->bVisible;
    }
    if (bInvalid) {
        SendMessageW(hWnd, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// A pure move keeps the pixels; a size change rebuilds them and sends WM_SIZE. Example: 100 × 50
// moved to 200 × 50 gets 10000 zeroed pixels and one WM_SIZE.
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    if (nWidth < 0 || nHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool bResized = false;
    {
        CLockedWindow window(hWnd);
        if (!window) {
            return FALSE;
        }
        bResized = window->Width() != nWidth || window->Height() != nHeight;
        window->rect = RECT{x, y, x + nWidth, y + nHeight};
        if (bResized) {
            ResizePixels(*window);
        }
        // A move to the same size without bRepaint leaves the paint state as it was.
        if (bRepaint || bResized) {
            window->bInvalid = window->bErase = true;
        }
    }
    // Called for every successful move, since the area the window left must be drawn again.
    MarkDrawn();
    if (bResized) {
        SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(nWidth, nHeight));
    }
    return TRUE;
}

namespace {

// Chooses between client coordinates and the stored rectangle relative to the parent.
enum class Rect { Client, InParent };

// Rect {10, 20, 110, 70} gives client {0, 0, 100, 50} and in-parent {10, 20, 110, 70}; a null
// pRect or unknown window fails with ERROR_INVALID_PARAMETER.
BOOL GetRect(HWND hWnd, Rect which, RECT* pRect) {
    if (pRect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CLockedWindow window(hWnd, Reach::AnyThread, ERROR_INVALID_PARAMETER);
    if (!window) {
        return FALSE;
    }
    *pRect = which == Rect::Client ? RECT{0, 0, window->Width(), window->Height()} : window->rect;
    return TRUE;
}

} // namespace

BOOL GetClientRect(HWND hWnd, RECT* pRect) {
    return GetRect(hWnd, Rect::Client, pRect);
}

BOOL GetWindowRectInParent(HWND hWnd, RECT* pRect) {
    return GetRect(hWnd, Rect::InParent, pRect);
}

// A null text sets an empty title; the host caption follows only when this window is hosted.
BOOL SetWindowTextW(HWND hWnd, LPCWSTR pszText) {
    bool bHosted = false;
    std::u16string title;
    {
        CLockedWindow window(hWnd);
        if (!window) {
            return FALSE;
        }
        window->title = pszText != nullptr ? pszText : u"";
        bHosted = window->bHosted;
        // Copied so the UTF-8 conversion and the host call run without the lock.
        title = window->title;
    }
    if (bHosted && ThreadHost() != nullptr) {
        ThreadHost()->SetTitle(Utf8Title(title));
    }
    return TRUE;
}

// Copies at most nMaxCount - 1 units and always terminates: title "Hello" with nMaxCount 4 yields
// "Hel" and returns 3.
int GetWindowTextW(HWND hWnd, LPWSTR pszText, int nMaxCount) {
    if (pszText == nullptr || nMaxCount <= 0) {
        return 0;
    }
    CLockedWindow window(hWnd, Reach::AnyThread, 0);
    if (!window) {
        return 0;
    }
    const int nCopy = std::min(nMaxCount - 1, static_cast<int>(window->title.size()));
    std::copy_n(window->title.begin(), nCopy, pszText);
    pszText[nCopy] = 0;
    return nCopy;
}

// Only GWLP_USERDATA is kept; the previous value is returned, so a stored 0 and a failure both
// read as 0.
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR nValue) {
    if (nIndex != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    CLockedWindow window(hWnd, Reach::AnyThread, ERROR_INVALID_PARAMETER);
    if (!window) {
        return 0;
    }
    const LONG_PTR nOld = window->nUserData;
    window->nUserData = nValue;
    return nOld;
}

// Any thread may read; a bad index or unknown window returns 0 with ERROR_INVALID_PARAMETER.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
    if (nIndex != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    CLockedWindow window(hWnd, Reach::AnyThread, ERROR_INVALID_PARAMETER);
    return window ? window->nUserData : 0;
}

// Only the hosted window can be brought forward, and only on a thread with a host.
BOOL SetForegroundWindow(HWND hWnd) {
    if (hWnd == nullptr || hWnd != GetHostedWindow() || ThreadHost() == nullptr) {
        return FALSE;
    }
    ThreadHost()->Raise();
    return TRUE;
}

// Hands out a pointer into the window's own buffer, which ResizePixels replaces on a size change
// and which goes away with the window.
bool GetWindowPixels(HWND hWnd, WindowPixels& pixels) {
    CLockedWindow window(hWnd, Reach::AnyThread, 0);
    if (!window) {
        return false;
    }
    pixels = WindowPixels{window->pixels.data(), window->Width(), window->Height()};
    return true;
}

// The handle is ignored; every call triggers the same MarkDrawn.
void MarkWindowDrawn(HWND) {
    MarkDrawn();
}

// A null or empty image is ignored silently; otherwise nWidth × nHeight pixels are copied, e.g.
// 256 for a 16 × 16 icon.
void SetWindowIconImage(HWND hWnd, const HostImage& icon) {
    if (icon.pPixels == nullptr || icon.nWidth <= 0 || icon.nHeight <= 0) {
        return;
    }
    CLockedWindow window(hWnd, Reach::AnyThread, 0);
    if (!window) {
        return;
    }
    window->icon.assign(icon.pPixels, icon.pPixels + icon.nWidth * icon.nHeight);
    window->nIconWidth = icon.nWidth;
    window->nIconHeight = icon.nHeight;
}
