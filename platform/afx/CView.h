// The framework's view: the child window of the frame that shows the
// document. OnInitialUpdate runs when a document is new (again);
// OnDraw paints; the default WM_PAINT paints through OnDraw.
#pragma once

#include "platform/afx/CDocument.h"
#include "platform/afx/CWnd.h"

class CView : public CWnd {
public:
    virtual void OnInitialUpdate() { Invalidate(TRUE); }
    virtual void OnDraw(CDC* pDC) = 0;
    CDocument* GetDocument() const { return m_pDocument; }

    void OnPaint();
    // The framework deletes the view with its window.
    void PostNcDestroy() override { delete this; }

    CDocument* m_pDocument = nullptr;

    DECLARE_MESSAGE_MAP()
};
