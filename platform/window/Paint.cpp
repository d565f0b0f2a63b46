// Invalidation and device contexts on windows: an invalid window is sent
// WM_PAINT by its thread's loop; each context draws straight into the
// window's client pixels, which the host is shown at the thread's next
// wait.
#include "platform/gdi/GdiSurface.h"
#include "platform/kernel/Kernel.h"
#include "platform/window/WindowInternal.h"
#include "platform/window/WindowSurface.h"

using namespace WindowLayer;

BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL bErase) {
    CLockedWindow window(hWnd, Reach::AnyThread);
    if (!window) {
        return FALSE;
    }
    // The update region is the whole window: the program only ever
    // invalidates all of it.
    window->bInvalid = true;
    window->bErase = window->bErase || bErase != FALSE;
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT*) {
    CLockedWindow window(hWnd, Reach::AnyThread);
    if (!window) {
        return FALSE;
    }
    window->bInvalid = window->bErase = false;
    return TRUE;
}

HDC GetDC(HWND hWnd) {
    WindowPixels pixels;
    if (!GetWindowPixels(hWnd, pixels)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A context out may be drawn into at any moment, and a thread that
    // draws and then sleeps (a measurement showing "Measuring") releases it
    // only later: the pixels are shown at every wait while it is out.
    MarkWindowDrawn(hWnd);
    return CreatePixelsDC(pixels.pPixels, pixels.nWidth, pixels.nHeight, pixels.nWidth);
}

int ReleaseDC(HWND hWnd, HDC hdc) {
    if (hdc == nullptr || !DeleteDC(hdc)) {
        return 0;
    }
    MarkWindowDrawn(hWnd);
    return 1;
}

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint) {
    if (pPaint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool bErase = false;
    {
        CLockedWindow window(hWnd, Reach::AnyThread);
        if (!window) {
            return nullptr;
        }
        bErase = window->bErase;
        pPaint->rcPaint = RECT{0, 0, window->Width(), window->Height()};
        window->bInvalid = window->bErase = false;
    }
    pPaint->hdc = GetDC(hWnd);
    pPaint->fErase = FALSE;
    if (bErase) {
        // fErase says the background still needs erasing: the handler did not.
        pPaint->fErase =
            SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(pPaint->hdc), 0) == 0
                ? TRUE
                : FALSE;
    }
    return pPaint->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint) {
    if (pPaint == nullptr) {
        return FALSE;
    }
    return ReleaseDC(hWnd, pPaint->hdc) != 0 ? TRUE : FALSE;
}
