// The framework's frame window: the program's top-level window, made from
// a resource id (title from the string's first field, accelerators of the
// same id), holding the view and a menu bar along its bottom edge. The
// view keeps the size the frame was made for; the bar is added below it.
//
// Implements: LoadFrame with a creation context whose view it creates in
// OnCreate, layout of view and bar, command routing view → frame →
// application, accelerators in PreTranslateMessage, close and destroy of
// the main window ending the message loop, InitialUpdateFrame.
// Lacks: splitters, control bars other than the menu bar, docking, MDI.
#pragma once

#include "platform/afx/CWnd.h"

class CDocTemplate;
class CDocument;
class CView;

inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

struct CCreateContext {
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
};

class CFrameWnd : public CWnd {
public:
    // The view's size: the handheld's client area.
    static constexpr int kViewWidth = 480;
    static constexpr int kViewHeight = 536;

    ~CFrameWnd() override;

    BOOL LoadFrame(UINT nIDResource, DWORD dwStyle = WS_OVERLAPPED, CWnd* pParentWnd = nullptr,
                   CCreateContext* pContext = nullptr);
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    CView* GetActiveView() const { return m_pViewActive; }
    virtual void RecalcLayout();

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID) override;
    void PostNcDestroy() override;

    int OnCreate(CREATESTRUCTW* pCreate);
    void OnSize(UINT nType, int cx, int cy);
    void OnClose();
    void OnDestroy();

    HACCEL m_hAccelTable = nullptr;
    // The menu bar along the bottom edge, set by the bar itself.
    CWnd* m_pMenuBar = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    CCreateContext* m_pCreateContext = nullptr; // during LoadFrame only
    CView* m_pViewActive = nullptr;
};
