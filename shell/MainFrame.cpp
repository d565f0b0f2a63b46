#include "shell/MainFrame.h"

#include "platform/afx/AfxRes.h"

namespace {
constexpr UINT kMenuBar = 128;
}

IMPLEMENT_DYNCREATE(CMainFrame)

constinit const AFX_MSGMAP_ENTRY CMainFrame::messageEntries[] = {
    WindowMessage<WM_CREATE, &CMainFrame::OnCreate>(),
    WindowMessage<WM_SIZE, &CMainFrame::OnSize>(),
};
constinit const AFX_MSGMAP CMainFrame::messageMap{&CFrameWnd::messageMap, messageEntries};

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
    return CFrameWnd::PreCreateWindow(cs);
}

int CMainFrame::OnCreate(CREATESTRUCTW* pCreate) {
    if (CFrameWnd::OnCreate(pCreate) == -1) {
        return -1;
    }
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
