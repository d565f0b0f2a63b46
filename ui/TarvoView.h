// The measurement screen: the frame's view, filled by one CMeasurePanel.
// Taps go to the panel's tap protocol; a 200 ms timer refreshes the panel
// and redraws it whole when anything on it changed; the framework's erase
// and paint draw nothing, so the panel's double-buffered draw is the only
// thing that paints the window.
//
// The view knows the engine only as the measurement source it is made
// with: the values it shows and the measurement its button runs.
#pragma once

#include "platform/afx/CView.h"
#include "ui/MeasurePanel.h"

#include <memory>

class CTarvoView : public CView {
public:
    static constexpr UINT_PTR kTimerId = 1234;
    static constexpr UINT kTickMs = 200;
    // Ticks while the analyser is being looked for, just after the start.
    static constexpr UINT_PTR kSearchTimerId = 1235;
    static constexpr UINT kSearchTickMs = 20;

    // Made by the run-time class alone, the view has no source: the screen
    // stays at zero and its button has no effect.
    CTarvoView() = default;
    explicit CTarvoView(CMeasureSource* pSource) : m_pSource(pSource) {}

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;

    void OnTimer(UINT_PTR nIDEvent);
    // Ticks quickly while the analyser is being looked for; the quick
    // ticks stop themselves once it is found or known missing.
    void FollowAnalyserSearch(UINT_PTR nIDEvent);
    void OnLButtonDown(UINT nFlags, POINT point);
    void OnLButtonUp(UINT nFlags, POINT point);
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnPaint();
    // The copy command: what CopyText gives for the panel, on the
    // clipboard; nothing when it gives nothing.
    void OnEditCopy();

    // A tap on the middle of the button, down and up, exactly as the
    // stylus gives it (the keyboard's way to measure).
    void TapButton();

    CSkinPanel* m_pActivePanel = nullptr;
    CSkinItem* m_pPressed = nullptr;
    CMeasurePanel* m_pPanel = nullptr;
    BOOL m_bSuspended = FALSE;
    // Ticks after which the screen shows the panel as it is (drawn, or
    // already showing it), for scripts that wait for a tick's picture.
    unsigned m_nTicksDrawn = 0;

private:
    void Press(POINT point);
    void Release(POINT point);

    CMeasureSource* m_pSource = nullptr;

    // The one panel; a new document's initial update replaces it.
    std::unique_ptr<CMeasurePanel> m_pPanelOwned;

public:
    DECLARE_DYNCREATE(CTarvoView)
    DECLARE_MESSAGE_MAP()
};
