// The main frame: the framework's frame with the menu bar (menu 128:
// "Menu" holding "Exit"). Minimising it ends the program, as "Exit" does.
//
// Its title names the analyser in use (ui/ShownAnalyser.h). The keys are
// those of the key table (res/KeyTable.h): a key with a command sends it,
// a tap key taps the button, Escape closes the menu's popup. While the
// popup is open a key that taps only closes it, as a tap on the screen
// does then.
#pragma once

#include "platform/afx/CCommandBar.h"
#include "platform/afx/CFrameWnd.h"

#include <string>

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

    std::u16string m_strTitle; // the created window's, kept for the call that names it

public:
    DECLARE_DYNCREATE(CMainFrame)
    DECLARE_MESSAGE_MAP()
};
