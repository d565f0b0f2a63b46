// Keyboard focus and mouse capture of the calling thread: the windows its
// loop sends key and mouse messages to.
#include "platform/window/WindowInternal.h"

using namespace WindowLayer;

namespace {
thread_local HWND t_hFocus = nullptr;
thread_local HWND t_hCapture = nullptr;
} // namespace

namespace WindowLayer {

HWND CaptureTargetLocked(int& x, int& y) {
    if (t_hCapture == nullptr) {
        return nullptr;
    }
    for (CWindowObject* pWindow = FindLocked(t_hCapture);
         pWindow != nullptr && pWindow->hParent != nullptr;
         pWindow = FindLocked(pWindow->hParent)) {
        x -= pWindow->rect.left;
        y -= pWindow->rect.top;
    }
    return t_hCapture;
}

} // namespace WindowLayer

HWND SetFocus(HWND hWnd) {
    const HWND hOld = t_hFocus;
    t_hFocus = hWnd;
    if (hWnd != nullptr && hWnd != hOld) {
        SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(hOld), 0);
    }
    return hOld;
}

HWND GetFocus() {
    return t_hFocus;
}

HWND SetCapture(HWND hWnd) {
    const HWND hOld = t_hCapture;
    t_hCapture = hWnd;
    return hOld;
}

BOOL ReleaseCapture() {
    t_hCapture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    return t_hCapture;
}
