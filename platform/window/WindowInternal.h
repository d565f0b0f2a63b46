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

struct Timer {
    HWND hWnd;
    UINT_PTR nID;
    DWORD dwThreadId;
    int64_t nPeriodNs;
    int64_t nDueNs;
};

// Guards the window table and the timers. Window procedures are never
// called with it held.
std::mutex& Mutex();
// With Mutex held: the window, or null.
CWindowObject* FindLocked(HWND hWnd);
// With Mutex held: every window of the thread, parents before children.
void WindowsOfThreadLocked(DWORD dwThreadId, std::vector<HWND>& out);
std::vector<Timer>& TimersLocked();

// The calling thread's host state (Input.cpp).
CWindowHost* ThreadHost();
void SetHostedWindow(HWND hWnd);
void MarkDrawn();

} // namespace WindowLayer
