/*
 * Makes the program's top-level window from a resource id and lays out a fixed-size view with the
 * menu bar below it. LoadFrame keeps the creation context only across CreateEx, because the
 * WM_CREATE handler that makes the view runs inside that call. RecalcLayout first sizes the frame
 * to fit the view plus the bar, then places both on the WM_SIZE that follows. Commands are offered
 * to the view, then the document, the frame and the application. Destroying the main frame posts
 * the quit message, and PostNcDestroy deletes the object.
 */
#include "platform/afx/CFrameWnd.h"

#include "platform/afx/AfxRes.h"
#include "platform/afx/AfxResource.h"
#include "platform/afx/CDocTemplate.h"
#include "platform/afx/CView.h"
#include "platform/afx/CWinApp.h"
#include "platform/kernel/Kernel.h"
#include "platform/window/WindowSurface.h"

#include <string>
#include <vector>

namespace {
constexpr int kIconSize = 32;
}

constinit const AFX_MSGMAP_ENTRY CFrameWnd::messageEntries[] = {
    WindowMessage<WM_CREATE, &CFrameWnd::OnCreate>(),
    WindowMessage<WM_SIZE, &CFrameWnd::OnSize>(),
    WindowMessage<WM_CLOSE, &CFrameWnd::OnClose>(),
    WindowMessage<WM_DESTROY, &CFrameWnd::OnDestroy>(),
};
constinit const AFX_MSGMAP CFrameWnd::messageMap{&CWnd::messageMap, messageEntries};

CFrameWnd::~CFrameWnd() {
    if (m_hAccelTable != nullptr) {
        (void)DestroyAcceleratorTable(m_hAccelTable); // ours: it exists
    }
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwStyle, CWnd* pParentWnd,
                          CCreateContext* pContext) {
    // The title is the first field of the document string.
    LPCWSTR pString = nullptr;
    // With a buffer size of 0, LoadStringW points pString at the read-only resource text and
    // returns its length; that text need not end in a null.
    const int nLength =
        LoadStringW(AfxGetResourceHandle(), nIDResource, reinterpret_cast<LPWSTR>(&pString), 0);
    std::u16string title =
        nLength > 0 ? std::u16string(pString, static_cast<size_t>(nLength)) : std::u16string();
    // Keeps the text before the first newline, or all of it when there is none. For example,
    // "Game\n\nGame" gives "Game".
    title = title.substr(0, title.find(u'\n'));
    // The table may be absent; a null table makes PreTranslateMessage return FALSE.
    m_hAccelTable =
        LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(static_cast<WORD>(nIDResource)));
    m_pCreateContext = pContext;
    // Created hidden; InitialUpdateFrame shows the frame after the view's first update.
    const BOOL bCreated = CreateEx(0, title.c_str(), dwStyle & ~WS_VISIBLE,
                                   RECT{0, 0, kViewWidth, kViewHeight}, pParentWnd, 0);
    m_pCreateContext = nullptr;
    std::vector<uint32_t> icon;
    // The icon is set only on a created window and only when a 32-pixel image loads.
    if (bCreated &&
        LoadIconImage(AfxGetResourceHandle(), MAKEINTRESOURCEW(static_cast<WORD>(nIDResource)),
                      kIconSize, icon)) {
        SetWindowIconImage(m_hWnd, HostImage{icon.data(), kIconSize, kIconSize});
    }
    return bCreated;
}

int CFrameWnd::OnCreate(CREATESTRUCTW*) {
    // A frame made without a template, or by one without a view, has none.
    if (m_pCreateContext == nullptr || m_pCreateContext->m_pNewDocTemplate == nullptr ||
        !m_pCreateContext->m_pNewDocTemplate->MakesView()) {
        // Returning 0 lets creation go on without a view.
        return 0;
    }
    CView* pView = m_pCreateContext->m_pNewDocTemplate->CreateView();
    if (pView == nullptr) {
        // Returning -1 from WM_CREATE makes CreateEx fail.
        return -1;
    }
    // View and document are linked both ways before the view's window exists.
    pView->m_pDocument = m_pCreateContext->m_pCurrentDoc;
    if (pView->m_pDocument != nullptr) {
        pView->m_pDocument->m_pView = pView;
    }
    if (!pView->CreateEx(0, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, kViewWidth, kViewHeight},
                         this, AFX_IDW_PANE_FIRST)) {
        delete pView; // no window: it cannot delete itself
        return -1;
    }
    m_pViewActive = pView;
    return 0;
}

void CFrameWnd::RecalcLayout() {
    int nBarHeight = 0;
    // The bar's height is its client height, or 0 when there is no bar with a window.
    if (m_pMenuBar != nullptr && m_pMenuBar->m_hWnd != nullptr) {
        RECT bar{};
        m_pMenuBar->GetClientRect(&bar);
        nBarHeight = bar.bottom;
    }
    RECT client{};
    GetClientRect(&client);
    // For example, with a 40-high bar the client must be 576 high. A 536-high client is resized
    // and laid out again from OnSize; only a client of the right height places the view and the
    // bar.
    if (client.bottom != kViewHeight + nBarHeight) {
        // The view keeps its size; the frame grows by the bar. The move
        // lays out again through WM_SIZE.
        (void)MoveWindow(0, 0, client.right, kViewHeight + nBarHeight, TRUE);
        return;
    }
    if (m_pViewActive != nullptr && m_pViewActive->m_hWnd != nullptr) {
        (void)m_pViewActive->MoveWindow(0, 0, client.right, kViewHeight, TRUE);
    }
    if (nBarHeight > 0) {
        (void)m_pMenuBar->MoveWindow(0, kViewHeight, client.right, nBarHeight, TRUE);
    }
}

void CFrameWnd::OnSize(UINT nType, int, int) {
    // A minimized frame has no client to lay out.
    if (nType != SIZE_MINIMIZED) {
        RecalcLayout();
    }
}

// Destroys the frame at once, with no prompt.
void CFrameWnd::OnClose() {
    (void)DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    CWinApp* pApp = AfxGetApp();
    // Only the main window ends the message loop; other frames simply go.
    if (pApp != nullptr && pApp->m_pMainWnd == this) {
        PostQuitMessage(0); // the main window gone ends the program
    }
}

void CFrameWnd::PostNcDestroy() {
    CWinApp* pApp = AfxGetApp();
    // The application's pointer is cleared before the object is freed.
    if (pApp != nullptr && pApp->m_pMainWnd == this) {
        pApp->m_pMainWnd = nullptr;
    }
    delete this;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
    // TRUE when a key matched an accelerator, which then sends WM_COMMAND to this frame, so the
    // message is not dispatched further.
    return m_hAccelTable != nullptr && TranslateAcceleratorW(m_hWnd, m_hAccelTable, pMsg) != 0
               ? TRUE
               : FALSE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID) {
    // The first handler that accepts nID stops the search.
    if (m_pViewActive != nullptr && m_pViewActive->OnCmdMsg(nID)) {
        return TRUE;
    }
    if (m_pViewActive != nullptr && m_pViewActive->GetDocument() != nullptr &&
        m_pViewActive->GetDocument()->OnCmdMsg(nID)) {
        return TRUE;
    }
    if (CWnd::OnCmdMsg(nID)) {
        return TRUE;
    }
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr && pApp->OnCmdMsg(nID) ? TRUE : FALSE;
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL bMakeVisible) {
    if (m_pViewActive != nullptr) {
        // Focus goes to the view so that keys reach it.
        m_pViewActive->OnInitialUpdate();
        (void)SetFocus(m_pViewActive->m_hWnd);
    }
    if (bMakeVisible) {
        (void)ShowWindow(SW_SHOW);
    }
}
