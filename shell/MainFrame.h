// The main frame: the framework's frame with the menu bar (menu 128:
// "Menu" holding "Exit"). Minimising it ends the program, as "Exit" does.
#pragma once

#include "platform/afx/CCommandBar.h"
#include "platform/afx/CFrameWnd.h"

class CMainFrame : public CFrameWnd {
public:
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

    int OnCreate(CREATESTRUCTW* pCreate);
    void OnSize(UINT nType, int cx, int cy);

    CCommandBar m_wndCommandBar;

    DECLARE_DYNCREATE(CMainFrame)
    DECLARE_MESSAGE_MAP()
};
