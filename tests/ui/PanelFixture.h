// What the toolkit's tests share: the program's resources, a window of a
// chosen client size, a 32-bit target standing for the window's context,
// the tap protocol as a window drives it, and the screen's items with their
// texts.
#pragma once

#include "measure/ImpulseResult.h"
#include "measure/MeasureSource.h"
#include "platform/afx/AfxResource.h"
#include "res/TarvoResources.h"
#include "tests/gdi/GdiTestSupport.h"
#include "tests/gdi/PngFile.h"
#include "ui/MeasurePanel.h"
#include "ui/PowerLight.h"
#include "ui/SkinPanel.h"
#include "ui/SkinWrapText.h"

#include <vector>

// The remembered item and the two steps of the tap protocol.
class TapDriver {
public:
    explicit TapDriver(CSkinPanel& panel) : m_panel(panel) {}

    void Down(POINT pt) {
        m_pPressed = m_panel.HitTest(pt);
        if (m_pPressed != nullptr) {
            m_pPressed->OnPress();
        }
    }
    void Up(POINT pt) {
        if (m_pPressed == nullptr) {
            return;
        }
        m_pPressed->OnRelease();
        for (intptr_t i = 0; i < m_panel.m_items.GetSize(); ++i) {
            if (PtInRect(&m_panel.m_items[i]->m_rect, pt)) {
                m_panel.m_items[i]->OnClick();
            }
        }
    }
    void Tap(POINT down, POINT up) {
        Down(down);
        Up(up);
    }

private:
    CSkinPanel& m_panel;
    CSkinItem* m_pPressed = nullptr;
};

// A window and a target of its client size.
struct PanelWindow {
    PanelWindow(int nWidth, int nHeight, COLORREF crTarget = RGB(255, 0, 255))
        : target(nWidth, nHeight, crTarget) {
        RegisterTarvoResources();
        AfxSetResourceHandle(nullptr);
        window.SetClientSize(nWidth, nHeight);
        dc.Attach(target.Dc());
    }
    ~PanelWindow() { dc.Detach(); }

    CWnd window;
    MemoryTarget target;
    CDC dc;
};

struct ScreenTexts {
    const char16_t* pCaption;
    const char16_t* pStatus;
    const char16_t* pMilliseconds;
    const char16_t* pFeet;
    const char16_t* pMeters;
};

// The measurement screen's items as the view adds them, with these texts.
inline void AddScreenItems(CMeasurePanel& panel, const ScreenTexts& t) {
    panel.AddItems(nullptr);
    panel.m_pLabel->SetText(t.pCaption);
    panel.m_pStatus->SetText(t.pStatus);
    panel.m_pMilliseconds->SetText(t.pMilliseconds);
    panel.m_pFeet->SetText(t.pFeet);
    panel.m_pMeters->SetText(t.pMeters);
}

// Results made by hand for the reason line: a refusal, and a lag of 128
// samples with a warning (or none).
inline ImpulseResult Refused(MeasureReason reason) {
    ImpulseResult r;
    r.reason = reason;
    return r;
}

inline ImpulseResult FoundWith(MeasureWarning warning) {
    ImpulseResult r;
    r.found = true;
    r.lagSamples = 128;
    r.lagSeconds = 128.0 / 44100.0;
    r.warning = warning;
    return r;
}

// The engine as the screen sees it, set by hand: a stored result (or
// none), whether the analyser is there.
class CFakeMeasureSource : public CMeasureSource {
public:
    bool IsMeasuring() const override { return false; }
    const ImpulseResult* LastResult() const override { return m_bHaveResult ? &m_result : nullptr; }
    bool AnalyserPresent() const override { return m_bPresent; }
    ImpulseResult MeasureLag(void (*)(void*), void*) override { return m_result; }

    ImpulseResult m_result;
    bool m_bHaveResult = false;
    bool m_bPresent = true;
};
