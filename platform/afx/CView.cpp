/*
 * Maps WM_PAINT to OnPaint, which hands the derived view's OnDraw a paint context for the window.
 */
#include "platform/afx/CView.h"

constinit const AFX_MSGMAP_ENTRY CView::messageEntries[] = {
    WindowMessage<WM_PAINT, &CView::OnPaint>(),
};
constinit const AFX_MSGMAP CView::messageMap{&CWnd::messageMap, messageEntries};

void CView::OnPaint() {
    CPaintDC dc(this);
    OnDraw(&dc);
}
