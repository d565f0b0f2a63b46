/*
 * The main frame's message handling. PreCreateWindow names the window after the analyser in use.
 * OnCreate adds the command bar with the menu. OnSize destroys the window when it is minimised.
 * PreTranslateMessage passes each key-down through the key table before the base class's
 * translation sees it.
 */
#include "shell/MainFrame.h"

#include "platform/afx/AfxRes.h"
#include "res/KeyTable.h"
#include "ui/ShownAnalyser.h"
#include "ui/TarvoView.h"

namespace {
// The same value as IDR_MAINFRAME, the menu resource.
constexpr UINT kMenuBar = 128;
}

IMPLEMENT_DYNCREATE(CMainFrame)

constinit const AFX_MSGMAP_ENTRY CMainFrame::messageEntries[] = {
    WindowMessage<WM_CREATE, &CMainFrame::OnCreate>(),
    WindowMessage<WM_SIZE, &CMainFrame::OnSize>(),
};
// Chained to CFrameWnd's map, so messages without an entry here still reach the base frame.
constinit const AFX_MSGMAP CMainFrame::messageMap{&CFrameWnd::messageMap, messageEntries};

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
    // The title names the analyser, so that a simulated one is never
    // taken for a real interface.
    m_strTitle = WindowTitle(GetShownAnalyser());
    // Points into the member, so the text stays valid while the window is created.
    cs.lpszName = m_strTitle.c_str();
    return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(CREATESTRUCTW* pCreate) {
    if (CFrameWnd::OnCreate(pCreate) == -1) {
        return -1;
    }
    // If the bar, its menu or its adornments fail, -1 aborts the frame's creation.
    if (!m_wndCommandBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR) ||
        !m_wndCommandBar.InsertMenuBar(kMenuBar) || !m_wndCommandBar.AddAdornments(0)) {
        return -1;
    }
    m_wndCommandBar.SetBarStyle(m_wndCommandBar.GetBarStyle() | CBRS_SIZE_FIXED);
    return 0;
}

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
    CFrameWnd::OnSize(nType, cx, cy);
    if (nType == SIZE_MINIMIZED) {
        // The program does not live on in the background.
        (void)DestroyWindow();
    }
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN &&
        HandleKey(static_cast<UINT>(pMsg->wParam), GetKeyState(VK_CONTROL) < 0)) {
        return TRUE;
    }
    return CFrameWnd::PreTranslateMessage(pMsg);
}

BOOL CMainFrame::HandleKey(UINT nVirtKey, bool bControl) {
    const KeyBinding* pBinding = FindKeyBinding(nVirtKey, bControl);
    if (pBinding == nullptr) {
        return FALSE;
    }
    if (pBinding->nCommand != 0) {
        (void)SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(pBinding->nCommand), 1), 0);
        return TRUE;
    }
    const bool bTap = pBinding->action == KeyAction::Tap;
    // Only Tap and CloseMenu reach here. With the popup open, either one just closes it. With no
    // popup, Tap taps the view's button and Escape is swallowed without effect.
    if (m_wndCommandBar.IsPopupOpen()) {
        m_wndCommandBar.ClosePopup();
    } else if (auto* pView = dynamic_cast<CTarvoView*>(GetActiveView()); bTap && pView != nullptr) {
        pView->TapButton();
    }
    return TRUE;
}
