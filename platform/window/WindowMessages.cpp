// Messages to windows: sent on the window's own thread straight to its
// procedure, posted from any thread to the queue of the window's thread,
// dispatched from a loop, and the default procedure.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelObject.h"
#include "platform/window/WindowInternal.h"

using namespace WindowLayer;

LRESULT SendMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    WNDPROC pfnProc = nullptr;
    {
        CLockedWindow window(hWnd); // gone, or another thread's: the error is set
        if (!window) {
            return 0;
        }
        pfnProc = window->pfnProc;
    }
    // Called unlocked: the procedure may create, move or destroy windows.
    return pfnProc(hWnd, nMsg, wParam, lParam);
}

BOOL PostMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    DWORD dwThreadId = GetCurrentThreadId();
    if (hWnd != nullptr) {
        CLockedWindow window(hWnd, Reach::AnyThread);
        if (!window) {
            return FALSE;
        }
        dwThreadId = window->dwThreadId;
    }
    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = nMsg;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return Kernel::PostMessageToThread(dwThreadId, msg);
}

LRESULT DispatchMessageW(const MSG* pMsg) {
    if (pMsg == nullptr || pMsg->hwnd == nullptr) {
        return 0;
    }
    return SendMessageW(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam);
}

BOOL TranslateMessage(const MSG*) {
    return FALSE; // no character messages: the program reads none
}

LRESULT DefWindowProcW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM) {
    switch (nMsg) {
    case WM_CLOSE:
        (void)DestroyWindow(hWnd); // a window already going needs nothing
        return 0;
    case WM_PAINT:
        (void)ValidateRect(hWnd, nullptr);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SYSCOMMAND:
        if (wParam == SC_RESTORE) {
            (void)ShowWindow(hWnd, SW_RESTORE);
        }
        return 0;
    default:
        return 0;
    }
}
