// The main frame: the framework's frame with the menu bar (menu 128:
// "Menu" holding "Exit"). Minimising it ends the program, as "Exit" does.
//
// Keys besides the accelerators: Space and Enter tap the button, Escape
// closes the menu's popup, Ctrl+Q is "Exit". While the popup is open a key
// that taps only closes it, as a tap on the screen does then.
#pragma once

#include "platform/afx/CCommandBar.h"
#include "platform/afx/CFrameWnd.h"

class CMainFrame : public CFrameWnd {
public:
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    int OnCreate(CREATESTRUCTW* pCreate);
    void OnSize(UINT nType, int cx, int cy);

    CCommandBar m_wndCommandBar;

private:
    // TRUE when the key was one of the frame's own and has been handled.
    BOOL HandleKey(UINT nVirtKey, bool bControl);

public:
    DECLARE_DYNCREATE(CMainFrame)
    DECLARE_MESSAGE_MAP()
};
