#include "ui/TarvoView.h"

#include "measure/LagText.h"
#include "platform/afx/AfxRes.h"
#include "platform/window/WindowSurface.h"
#include "ui/MeasureControl.h"

IMPLEMENT_DYNCREATE(CTarvoView)

constinit const AFX_MSGMAP_ENTRY CTarvoView::messageEntries[] = {
    WindowMessage<WM_TIMER, &CTarvoView::OnTimer>(),
    WindowMessage<WM_LBUTTONDOWN, &CTarvoView::OnLButtonDown>(),
    WindowMessage<WM_LBUTTONUP, &CTarvoView::OnLButtonUp>(),
    WindowMessage<WM_ERASEBKGND, &CTarvoView::OnEraseBkgnd>(),
    WindowMessage<WM_PAINT, &CTarvoView::OnPaint>(),
    Command<ID_EDIT_COPY, &CTarvoView::OnEditCopy>(),
};
constinit const AFX_MSGMAP CTarvoView::messageMap{&CView::messageMap, messageEntries};

void CTarvoView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    // A second initial update (a new document) replaces the panel: the new
    // one shows no result until its own first measurement. A press on the
    // old panel's button is forgotten with it.
    m_pPressed = nullptr;
    m_pActivePanel = nullptr;
    m_pPanel = nullptr;
    m_pPanelOwned = std::make_unique<CMeasurePanel>(this, m_pSource);
    CMeasurePanel* pPanel = m_pPanelOwned.get();
    m_pPanel = pPanel;
    pPanel->AddItems(&OnStartStop);
    pPanel->ActivateItems(TRUE);
    m_pActivePanel = pPanel;
    // Setting the same timer again restarts it: one timer, however often
    // the initial update runs.
    (void)SetTimer(kTimerId, kTickMs, nullptr);
    // The first whole frame need not wait a whole period: a tick now.
    (void)PostMessage(WM_TIMER, kTimerId, 0);
}

void CTarvoView::OnDraw(CDC* pDC) {
    if (m_pActivePanel != nullptr) {
        m_pActivePanel->Draw(pDC);
    }
}

void CTarvoView::OnTimer(UINT_PTR nIDEvent) {
    (void)Default();
    if (m_bSuspended || m_pActivePanel == nullptr) {
        return;
    }
    m_bSuspended = TRUE;
    // Looked at before the panel's update, so that an analyser found in
    // between is shown by one more quick tick rather than the next period's.
    FollowAnalyserSearch(nIDEvent);
    m_pActivePanel->Update();
    // An idle screen costs nothing: only a change is drawn and presented
    // (except to a host whose script waits for each tick's frame).
    if (m_pActivePanel->TakeChanged() || HostWatchesEveryFrame()) {
        CDC* pDC = GetDC();
        if (pDC != nullptr) {
            m_pActivePanel->Draw(pDC);
            (void)ReleaseDC(pDC);
        }
    }
    ++m_nTicksDrawn;
    m_bSuspended = FALSE;
}

void CTarvoView::FollowAnalyserSearch(UINT_PTR nIDEvent) {
    // While the analyser is still being looked for, its light comes on a
    // moment after the window shows; ticking faster until then shows it at
    // once rather than at the next whole period.
    const bool bSearching =
        m_pSource != nullptr && !m_pSource->AnalyserPresent() && !m_pSource->AnalyserMissing();
    if (bSearching) {
        (void)SetTimer(kSearchTimerId, kSearchTickMs, nullptr);
    } else if (nIDEvent == kSearchTimerId) {
        (void)KillTimer(kSearchTimerId); // the search's own tick ends it, once
    }
}

void CTarvoView::OnLButtonDown(UINT, POINT point) {
    (void)Default();
    Press(point);
}

void CTarvoView::OnLButtonUp(UINT, POINT point) {
    (void)Default();
    Release(point);
}

void CTarvoView::Press(POINT point) {
    if (m_pActivePanel == nullptr) {
        return;
    }
    m_pPressed = m_pActivePanel->HitTest(point);
    if (m_pPressed != nullptr) {
        m_pPressed->OnPress();
    }
}

void CTarvoView::Release(POINT point) {
    if (m_pPressed != nullptr) {
        m_pPressed->OnRelease();
    }
    if (m_pActivePanel == nullptr || m_pPressed == nullptr) {
        return;
    }
    for (auto i = decltype(m_pActivePanel->m_items.GetSize()){0};
         i < m_pActivePanel->m_items.GetSize(); ++i) {
        CSkinItem* pItem = m_pActivePanel->m_items[i];
        if (PtInRect(&pItem->m_rect, point)) {
            pItem->OnClick();
        }
    }
}

void CTarvoView::TapButton() {
    const CSkinItem* pButton =
        m_pActivePanel != nullptr ? m_pActivePanel->FindItem(CMeasurePanel::kStartStopId) : nullptr;
    if (pButton == nullptr) {
        return;
    }
    const POINT middle{(pButton->m_rect.left + pButton->m_rect.right) / 2,
                       (pButton->m_rect.top + pButton->m_rect.bottom) / 2};
    Press(middle);
    Release(middle);
}

void CTarvoView::OnEditCopy() {
    const std::string text = m_pPanel != nullptr ? CopyText(*m_pPanel) : std::string();
    if (!text.empty()) {
        (void)SetClipboardText(text.c_str()); // a host without a clipboard keeps nothing
    }
}

BOOL CTarvoView::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CTarvoView::OnPaint() {
    CPaintDC dc(this); // validates only: the tick draws
}
