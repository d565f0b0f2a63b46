// The framework's window object: one platform window, its messages
// dispatched through the class's message map, with Default for what a
// handler passes on, and the calls the product makes on its window.
//
// Implements: creation with PreCreateWindow, the object attached before
// WM_CREATE, message maps, command routing (OnCommand → OnCmdMsg),
// PreTranslateMessage, DestroyWindow, PostNcDestroy when the window is
// gone, device contexts on the client area (GetDC / ReleaseDC, CPaintDC),
// timers, invalidation. A window object without a window (a panel's
// window in the toolkit's tests) reports the client size it was told with
// SetClientSize.
// Lacks: subclassing, dialog data, scrolling, tooltips, the temporary-
// object map (FromHandle finds only attached objects).
#pragma once

#include "platform/afx/CCmdTarget.h"
#include "platform/afx/CDC.h"
#include "platform/window/WinUser.h"

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object attached to a window, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);

    BOOL CreateEx(DWORD dwExStyle, LPCWSTR pszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID pParam = nullptr);
    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
    virtual BOOL DestroyWindow();

    // Dispatches through the message map; what no entry takes goes to
    // DefWindowProc.
    virtual LRESULT WindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // TRUE when the message was handled here and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // The window is gone; the object may delete itself.
    virtual void PostNcDestroy() {}
    // The platform's default handling of the message being handled.
    LRESULT Default();

    LRESULT SendMessage(UINT nMessage, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageW(m_hWnd, nMessage, wParam, lParam);
    }
    BOOL PostMessage(UINT nMessage, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::PostMessageW(m_hWnd, nMessage, wParam, lParam);
    }
    void GetClientRect(RECT* pRect) const;
    void SetClientSize(int nWidth, int nHeight) {
        m_nClientWidth = nWidth;
        m_nClientHeight = nHeight;
    }
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    void UpdateWindow() { (void)::UpdateWindow(m_hWnd); }
    BOOL MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
        return ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
    }
    void Invalidate(BOOL bErase = TRUE) { (void)::InvalidateRect(m_hWnd, nullptr, bErase); }
    BOOL InvalidateRect(const RECT* pRect, BOOL bErase = TRUE) {
        return ::InvalidateRect(m_hWnd, pRect, bErase);
    }
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* pfnTimerProc) {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, pfnTimerProc);
    }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
    // A context on the client area; give it back with ReleaseDC.
    CDC* GetDC();
    int ReleaseDC(CDC* pDC);
    CWnd* GetParent() const { return FromHandlePermanent(::GetParent(m_hWnd)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

    HWND m_hWnd = nullptr;

private:
    friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    MSG m_msgCur{}; // the message being handled, for Default
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;
    // GetDC hands this out when it is free, so the tick allocates nothing.
    CDC m_dcClient;
    bool m_bClientDCInUse = false;
};

// The window procedure of every framework window.
LRESULT AfxWndProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

// The context of a WM_PAINT handler: BeginPaint on construction, EndPaint
// on destruction.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps{};

private:
    HWND m_hWndPaint;
};
