// The measurement screen's panel: the toolkit panel on skin 132 with the
// button's caption, the three result lines, the status line, the reason
// line and the power light. Its Update refreshes the caption, the result
// lines, the reason line and the light from the engine's values; the
// status line is set by the measurement itself.
#pragma once

#include "ui/MeasureSource.h"
#include "ui/PowerLight.h"
#include "ui/SkinPanel.h"
#include "ui/SkinWrapText.h"

// The three result lines for a lag, exactly as the screen shows them.
struct ResultLines {
    CString strMilliseconds;
    CString strFeet;
    CString strMeters;
};
ResultLines FormatResultLines(double dLagSeconds);

// The reason line: that the analyser is missing, while it is; otherwise
// why the last measurement gave no lag, or what to beware of in the lag it
// gave; empty before the first measurement and after a clean one.
CString ReasonLine(const CMeasureSource& source);

class CMeasurePanel : public CSkinPanel {
public:
    static constexpr UINT kSkinBitmap = 132;
    // The reason line: two lines of 20-pixel text across the display,
    // between the meters line (down to 274) and the status line (from 373),
    // in amber, apart from the grey values.
    static constexpr int32_t kReasonId = 7;
    static constexpr RECT kReasonRect{84, 296, 474, 346};
    static constexpr int32_t kReasonFontHeight = 20;
    static constexpr COLORREF kReasonColour = RGB(224, 168, 64);
    static constexpr int32_t kPowerLightId = 8;

    // pSource may be null (tests of the screen alone): the lag reads 0.0.
    CMeasurePanel(CWnd* pView, CMeasureSource* pSource);

    void Update() override;

    // Add the reason line (empty, pUser as its user pointer) and the power
    // light (lit), and set m_pReason and m_pPowerLight.
    void AddReasonLine(void* pUser);
    void AddPowerLight();

    // What the panel shows and its button measures with; may be null.
    CMeasureSource* Source() const { return m_pSource; }

    CSkinText* m_pLabel = nullptr;
    CSkinText* m_pMilliseconds = nullptr;
    CSkinText* m_pFeet = nullptr;
    CSkinText* m_pMeters = nullptr;
    CSkinText* m_pStatus = nullptr;
    CSkinWrapText* m_pReason = nullptr;   // may be null: a screen without it
    CPowerLight* m_pPowerLight = nullptr; // likewise

private:
    CMeasureSource* m_pSource;
};
