// Windows and window messages of the platform stand-in, as far as the
// program's frame, view and menu bar use them.
//
// Implements: window classes with a window procedure, windows with a parent
// and children (a child lies inside its parent's client area; later
// children lie above earlier ones), SendMessageW on the window's own thread,
// PostMessageW from any thread, DefWindowProcW, DestroyWindow (children
// first), timers (WM_TIMER generated when due on the platform clock),
// invalidation (WM_ERASEBKGND and WM_PAINT generated for an invalid window,
// BeginPaint / EndPaint), input from the window host (WM_LBUTTONDOWN / UP in
// client coordinates of the window under the point, WM_KEYDOWN to the focus
// window, WM_CLOSE, WM_SIZE with SIZE_MINIMIZED), accelerator tables and
// TranslateAcceleratorW, GetKeyState for the Control key, text on the
// host's clipboard, mouse capture (SetCapture / ReleaseCapture /
// GetCapture, which steer the button messages to the capturing window).
// The messages of a thread that owns windows come from one wait: posted
// messages first, then input, then paint, then timers, otherwise a wait on
// the window host until the next timer or a wake (see Kernel.h).
//
// Lacks: non-client areas (a window is all client), window styles beyond
// visibility, SendMessageW across threads (it fails), timer procedures,
// more than one top-level window on the screen, update regions finer than
// the whole window.
#pragma once

#include "platform/kernel/WinTypes.h"
#include "platform/resource/Resource.h" // HINSTANCE, the accelerator resource

using HMENU = struct HMENU__*;
using HACCEL = struct HACCEL__*;
using ATOM = WORD;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Window messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_APP = 0x8000;

// WM_SIZE types.
inline constexpr UINT SIZE_RESTORED = 0;
inline constexpr UINT SIZE_MINIMIZED = 1;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// Styles (only visibility and childhood act).
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Mouse-key flags and virtual keys.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr int VK_RETURN = 0x0D; // also the keypad's Enter
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;

// Accelerator flags.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;
inline constexpr BYTE FLAST = 0x80; // in the resource: the table's last entry

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HANDLE hIcon;
    HANDLE hCursor;
    HANDLE hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

inline constexpr int GWLP_USERDATA = -21;

constexpr WORD LOWORD(uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFFu);
}
constexpr WORD HIWORD(uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFFu);
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
    return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16);
}
constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>((static_cast<uint32_t>(lo) & 0xFFFFu) |
                               ((static_cast<uint32_t>(hi) & 0xFFFFu) << 16));
}
// Signed client coordinates out of a mouse message's lParam.
constexpr int GET_X_LPARAM(LPARAM l) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(l) & 0xFFFFu));
}
constexpr int GET_Y_LPARAM(LPARAM l) {
    return static_cast<int16_t>(static_cast<uint16_t>((static_cast<uint32_t>(l) >> 16) & 0xFFFFu));
}

ATOM RegisterClassW(const WNDCLASSW* pClass);

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR pszClassName, LPCWSTR pszWindowName, DWORD dwStyle,
                     int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID pParam);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
HWND GetParent(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL UpdateWindow(HWND hWnd);
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint);
BOOL GetClientRect(HWND hWnd, RECT* pRect);
// The window's rectangle in its parent's client coordinates (a top-level
// window's in screen coordinates, which are its own).
BOOL GetWindowRectInParent(HWND hWnd, RECT* pRect);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR pszText);
int GetWindowTextW(HWND hWnd, LPWSTR pszText, int nMaxCount);
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR nValue);
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
HWND SetFocus(HWND hWnd);
HWND GetFocus();
BOOL SetForegroundWindow(HWND hWnd);

LRESULT SendMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
LRESULT DispatchMessageW(const MSG* pMsg);
BOOL TranslateMessage(const MSG* pMsg);
LRESULT DefWindowProcW(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT nElapse, void* pfnTimerProc);
BOOL KillTimer(HWND hWnd, UINT_PTR nIDEvent);

BOOL InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase);
BOOL ValidateRect(HWND hWnd, const RECT* pRect);

HACCEL CreateAcceleratorTableW(const ACCEL* pAccel, int nCount);
// The table of an accelerator resource; null when there is none.
HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR pTableName);
BOOL DestroyAcceleratorTable(HACCEL hAccel);
// Turns a WM_KEYDOWN that matches an entry into WM_COMMAND sent to hWnd
// (high word of wParam 1, as from an accelerator). TRUE when it did.
int TranslateAcceleratorW(HWND hWnd, HACCEL hAccel, MSG* pMsg);
// Negative (high bit set) while the key is down, as of the input message
// being handled. Only VK_CONTROL is tracked.
short GetKeyState(int nVirtKey);

// Puts UTF-8 text on the clipboard of the calling thread's window host.
// FALSE when there is no host or it keeps no clipboard.
BOOL SetClipboardText(const char* pszUtf8);

// System commands and mouse capture.
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr WPARAM SC_RESTORE = 0xF120;
// While set, every mouse message goes to hWnd, in its client coordinates
// (which may lie outside it).
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();
// A child's control id (the hMenu it was created with).
int GetDlgCtrlID(HWND hWnd);

// Painting: contexts on a window's client area.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};
// Sends WM_ERASEBKGND first when an erase is pending (fErase then tells
// whether it did nothing), validates the window and returns a context.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint);
HDC GetDC(HWND hWnd);
// What was drawn reaches the screen at the thread's next wait or Sleep.
int ReleaseDC(HWND hWnd, HDC hdc);
