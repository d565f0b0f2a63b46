// What drawing and the framework need of a window beyond the platform's
// calls: each window keeps its client area as 32-bit pixels (0x00RRGGBB,
// top-down, rows of the client width), which device contexts on the window
// draw into and the host is shown a composition of.
#pragma once

#include "platform/window/WinUser.h"
#include "platform/window/WindowHost.h"

#include <cstdint>
#include <vector>

struct WindowPixels {
    uint32_t* pPixels = nullptr;
    int nWidth = 0;
    int nHeight = 0;
};

// The window's client pixels; valid until it is moved or destroyed.
bool GetWindowPixels(HWND hWnd, WindowPixels& pixels);
// The window's pixels changed: the screen shows them at the thread's next
// wait or Sleep.
void MarkWindowDrawn(HWND hWnd);
// The icon the host shows for a top-level window (copied); its pixels are
// 0xAARRGGBB.
void SetWindowIconImage(HWND hWnd, const HostImage& icon);
// The top-level window that the calling thread's host shows, or null.
HWND GetHostedWindow();
// Whether the calling thread's host watches every frame (WindowHost.h).
bool HostWatchesEveryFrame();

// The nSize x nSize image of icon group pName, as 0xAARRGGBB pixels
// (transparent where the icon's mask is set); false when there is none.
bool LoadIconImage(HINSTANCE hInstance, LPCWSTR pName, int nSize, std::vector<uint32_t>& argb);
