// What the toolkit's tests share: the program's resources, a window of a
// chosen client size, a 32-bit target standing for the window's context,
// the tap protocol as a window drives it, and the screen's six items.
#pragma once

#include "measure/ImpulseResult.h"
#include "platform/afx/AfxResource.h"
#include "res/TarvoResources.h"
#include "tests/gdi/GdiTestSupport.h"
#include "tests/gdi/PngFile.h"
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

// The measurement screen's items, in its order, rectangles and colours.
inline void AddScreenItems(CSkinPanel& panel, const ScreenTexts& t) {
    const COLORREF grey = RGB(128, 128, 128);
    panel.AddText(nullptr, nullptr, 1, RECT{14, 448, 134, 503}, t.pCaption);
    panel.AddButton(&panel, nullptr, 2, RECT{3, 426, 149, 535}, 0);
    panel.AddText(nullptr, nullptr, 3, RECT{200, 373, 360, 393}, t.pStatus);
    panel.AddText(nullptr, nullptr, 4, RECT{70, 130, 430, 165}, t.pMilliseconds);
    panel.AddText(nullptr, nullptr, 5, RECT{70, 185, 430, 220}, t.pFeet);
    panel.AddText(nullptr, nullptr, 6, RECT{70, 240, 430, 274}, t.pMeters);
    for (int32_t nID = 3; nID <= 6; ++nID) {
        static_cast<CSkinText*>(panel.FindItem(nID))->m_crText = grey;
    }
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
