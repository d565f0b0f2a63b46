/*
 * Binds window objects to system windows. CreateEx registers the framework class once, then parks
 * the object in a thread-local pointer that AfxWndProc claims on the window's first message,
 * storing the object in GWLP_USERDATA. From then on AfxWndProc finds the object by its handle,
 * records the current message for Default and calls WindowProc, which routes WM_COMMAND to the
 * command map and other messages to the message map. WM_NCDESTROY clears the handle and hands the
 * object to PostNcDestroy. The file also lends client and paint device contexts.
 */
#include "platform/afx/CWnd.h"

#include "platform/afx/CWinApp.h"

namespace {

constexpr LPCWSTR kWindowClass = u"AfxWnd";

// The object whose window is being created: attached at its first message,
// so that WM_CREATE already reaches its map.
thread_local CWnd* t_pWndInit = nullptr;

bool RegisterFrameworkClass() {
    // The static's initialiser runs once per process, so a failed registration stays failed for
    // every later CreateEx.
    static const bool bRegistered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &AfxWndProc;
        wc.lpszClassName = kWindowClass;
        return RegisterClassW(&wc) != 0;
    }();
    return bRegistered;
}

} // namespace

CDC* AfxMsg::EraseContext(CCmdTarget*, WPARAM wParam) {
    // Borrowed for the handler's call only: the paint context owns it.
    thread_local CDC dc;
    (void)dc.Detach();
    (void)dc.Attach(reinterpret_cast<HDC>(wParam));
    return &dc;
}

LRESULT AfxWndProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    // Only a window that has no object yet claims the pending one, and the pointer is cleared at
    // once so that no later window takes it.
    if (pWnd == nullptr && t_pWndInit != nullptr) {
        pWnd = t_pWndInit;
        t_pWndInit = nullptr;
        pWnd->m_hWnd = hWnd;
        (void)SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pWnd));
    }
    if (pWnd == nullptr) {
        return DefWindowProcW(hWnd, nMessage, wParam, lParam);
    }
    // Saved and restored so that a nested message sent from inside a handler leaves the outer
    // message intact for Default.
    const MSG msgSaved = pWnd->m_msgCur;
    pWnd->m_msgCur = MSG{hWnd, nMessage, wParam, lParam, 0, POINT{0, 0}};
    const LRESULT nResult = pWnd->WindowProc(nMessage, wParam, lParam);
    if (nMessage == WM_NCDESTROY) {
        pWnd->m_hWnd = nullptr;
        pWnd->PostNcDestroy(); // may delete the object: touch it no more
        return nResult;
    }
    // A handler may have destroyed the window, and with it the object (a
    // frame closing): only a live window's object is touched again.
    if (CWnd::FromHandlePermanent(hWnd) == pWnd) {
        pWnd->m_msgCur = msgSaved;
    }
    return nResult;
}

CWnd::~CWnd() {
    if (m_hWnd != nullptr) {
        // The object goes first: the window must not call into it again.
        (void)SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
        const HWND hWnd = m_hWnd;
        m_hWnd = nullptr;
        (void)::DestroyWindow(hWnd);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    return hWnd != nullptr ? reinterpret_cast<CWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA))
                           : nullptr;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR pszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID pParam) {
    if (!RegisterFrameworkClass() || m_hWnd != nullptr) {
        return FALSE;
    }
    CREATESTRUCTW cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = kWindowClass;
    cs.lpszName = pszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
    // CreateWindowExW takes a child window's ID in its menu parameter.
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<uintptr_t>(nID));
    cs.lpCreateParams = pParam;
    if (!PreCreateWindow(cs)) {
        return FALSE;
    }
    t_pWndInit = this;
    const HWND hWnd = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName,
                                      static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                      cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Cleared even when creation failed, so a later, unrelated window cannot pick up this object.
    t_pWndInit = nullptr;
    return hWnd != nullptr ? TRUE : FALSE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW&) {
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd != nullptr ? ::DestroyWindow(m_hWnd) : FALSE;
}

LRESULT CWnd::WindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam) {
    if (nMessage == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            return 0;
        }
        // A command that no map handles still reaches the default window procedure.
        return Default();
    }
    if (const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(nMessage, 0); pEntry != nullptr) {
        return pEntry->pfn(this, wParam, lParam);
    }
    return Default();
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    return OnCmdMsg(LOWORD(wParam));
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

LRESULT CWnd::Default() {
    return DefWindowProcW(m_msgCur.hwnd, m_msgCur.message, m_msgCur.wParam, m_msgCur.lParam);
}

void CWnd::GetClientRect(RECT* pRect) const {
    // With no window, or when the query fails, the size stored by SetClientSize is reported
    // instead.
    if (m_hWnd == nullptr || !::GetClientRect(m_hWnd, pRect)) {
        *pRect = RECT{0, 0, m_nClientWidth, m_nClientHeight};
    }
}

CDC* CWnd::GetDC() {
    const HDC hdc = ::GetDC(m_hWnd);
    if (hdc == nullptr) {
        return nullptr;
    }
    // The member context serves the first caller; while it is lent out, each further caller gets a
    // new context that ReleaseDC deletes.
    CDC* pDC = m_bClientDCInUse ? new CDC : &m_dcClient;
    m_bClientDCInUse = m_bClientDCInUse || pDC == &m_dcClient;
    (void)pDC->Attach(hdc);
    return pDC;
}

int CWnd::ReleaseDC(CDC* pDC) {
    if (pDC == nullptr) {
        return 0;
    }
    const int nResult = ::ReleaseDC(m_hWnd, pDC->Detach());
    if (pDC == &m_dcClient) {
        m_bClientDCInUse = false;
    } else {
        delete pDC;
    }
    return nResult;
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWndPaint(pWnd->m_hWnd) {
    (void)Attach(BeginPaint(m_hWndPaint, &m_ps));
}

CPaintDC::~CPaintDC() {
    m_ps.hdc = Detach();
    (void)EndPaint(m_hWndPaint, &m_ps);
}
