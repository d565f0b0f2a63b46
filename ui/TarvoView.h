// The measurement screen: the frame's view, filled by one CMeasurePanel.
// Taps go to the panel's tap protocol; a 200 ms timer refreshes and redraws
// the whole panel; the framework's erase and paint draw nothing, so the
// panel's double-buffered draw is the only thing that paints the window.
//
// The view knows the engine only as the measurement source it is made
// with: the values it shows and the measurement its button runs.
#pragma once

#include "platform/afx/CView.h"
#include "ui/MeasurePanel.h"

#include <memory>
#include <vector>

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
    // The copy command: the shown lag as one line on the clipboard
    // ("10.0 ms, 11.32 ft, 3.45 m"); nothing while no lag is shown.
    void OnEditCopy();

    // A tap on the middle of the button, down and up, exactly as the
    // stylus gives it (the keyboard's way to measure).
    void TapButton();

    CSkinPanel* m_pActivePanel = nullptr;
    CSkinItem* m_pPressed = nullptr;
    CMeasurePanel* m_pPanel = nullptr;
    BOOL m_bSuspended = FALSE;
    // Ticks that drew the panel (for scripts that wait for a tick's picture).
    unsigned m_nTicksDrawn = 0;

private:
    void Press(POINT point);
    void Release(POINT point);

    CMeasureSource* m_pSource = nullptr;

    // Every panel an initial update made: a replaced one is no longer
    // drawn or tapped but lives until the view ends, with its window.
    std::vector<std::unique_ptr<CMeasurePanel>> m_panels;

public:
    DECLARE_DYNCREATE(CTarvoView)
    DECLARE_MESSAGE_MAP()
};
