// Shared between the window layer's own sources only.
#pragma once

#include "platform/window/WinUser.h"
#include "platform/window/WindowHost.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace WindowLayer {

struct CWindowObject {
    HWND hWnd = nullptr;
    WNDPROC pfnProc = nullptr;
    HWND hParent = nullptr;
    std::vector<HWND> children; // bottom to top
    RECT rect{};                // in the parent's client coordinates
    DWORD dwStyle = 0;
    DWORD dwThreadId = 0;
    bool bVisible = false;
    bool bInvalid = false;
    bool bErase = false;
    bool bDestroying = false;
    bool bHosted = false; // shown by the thread's host
    std::u16string title;
    LONG_PTR nUserData = 0;
    int nID = 0; // a child's control id
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> icon;
    int nIconWidth = 0;
    int nIconHeight = 0;

    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
};

// Guards the window table and the timers. Window procedures are never
// called with it held.
std::mutex& Mutex();
// With Mutex held: the window, or null.
CWindowObject* FindLocked(HWND hWnd);
// With Mutex held: every window of the thread, parents before children.
void WindowsOfThreadLocked(DWORD dwThreadId, std::vector<HWND>& out);

// Whose windows a call may reach: most calls act only on the calling
// thread's own windows, since their procedures run on that thread.
enum class Reach { AnyThread, OwnThread };

// The window table locked for the scope, and the window looked up in it.
// When there is no such window (or it is another thread's, where only
// the own thread's are reached), the window is null and the thread's last
// error is set to dwError, unless that is 0.
class CLockedWindow {
public:
    explicit CLockedWindow(HWND hWnd, Reach reach = Reach::OwnThread,
                           DWORD dwError = ERROR_INVALID_HANDLE);
    CLockedWindow(const CLockedWindow&) = delete;
    CLockedWindow& operator=(const CLockedWindow&) = delete;

    explicit operator bool() const { return m_pWindow != nullptr; }
    CWindowObject* operator->() const { return m_pWindow; }
    CWindowObject& operator*() const { return *m_pWindow; }

private:
    std::lock_guard<std::mutex> m_guard;
    CWindowObject* m_pWindow;
};

// Timers (Timers.cpp), with Mutex held: the calling thread's timer due
// first; when it is due at nNowNs it is rescheduled and returned,
// otherwise false with its due time in nDeadlineNs (left alone when the
// thread has no timer).
struct DueTimer {
    HWND hWnd;
    UINT_PTR nID;
};
bool TakeDueTimerLocked(DWORD dwThreadId, int64_t nNowNs, DueTimer& due, int64_t& nDeadlineNs);
void KillWindowTimersLocked(HWND hWnd);

// Mouse capture (FocusAndCapture.cpp): with Mutex held, the capturing
// window and the point of the hosted window moved into its client
// coordinates; null when no window has the mouse captured.
HWND CaptureTargetLocked(int& x, int& y);

// The calling thread's message loop (MessageLoop.cpp).
CWindowHost* ThreadHost();
void SetHostedWindow(HWND hWnd);
void MarkDrawn();

// With Mutex held: the window and its visible children drawn into out,
// a nOutWidth x nOutHeight image, with the window's top left at
// (nLeft, nTop) (Composition.cpp).
void ComposeLocked(HWND hWnd, int nLeft, int nTop, std::vector<uint32_t>& out, int nOutWidth,
                   int nOutHeight);

// A title as UTF-8 for the host (a lone surrogate becomes U+FFFD).
std::string Utf8Title(const std::u16string& title);

} // namespace WindowLayer
