// The framework's window object, as far as the widget toolkit needs it:
// the window's handle and its client rectangle, which sizes a panel's
// off-screen buffer.
// Lacks (the window layer brings them): creation, messages, painting,
// timers. Until it does, a window object is told its client size with
// SetClientSize, and GetClientRect reports it.
#pragma once

#include "platform/window/WindowRect.h"

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    void GetClientRect(RECT* pRect) const { *pRect = RECT{0, 0, m_nClientWidth, m_nClientHeight}; }
    void SetClientSize(int nWidth, int nHeight) {
        m_nClientWidth = nWidth;
        m_nClientHeight = nHeight;
    }

    HWND m_hWnd = nullptr;

private:
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;
};
