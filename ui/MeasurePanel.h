// The measurement screen's panel: the toolkit panel on skin 132 with the
// button's caption, the three result lines, the status line, the reason
// line and the power light. Its Update refreshes the caption, the result
// lines, the reason line and the light from the engine's values; the
// status line is set by the measurement itself.
#pragma once

#include "measure/MeasureSource.h"
#include "ui/PowerLight.h"
#include "ui/SkinPanel.h"
#include "ui/SkinWrapText.h"

#include <string>

// The three result lines for a lag, exactly as the screen shows them.
struct ResultLines {
    CString strMilliseconds;
    CString strFeet;
    CString strMeters;
};
ResultLines FormatResultLines(double dLagSeconds);

// The reason line: that the analyser is missing, while it is; otherwise
// why the last measurement gave no lag, or what to beware of in the lag it
// gave, empty after a clean one; before the first measurement, how to
// measure, and on a simulated analyser how to choose a real one.
CString ReasonLine(const CMeasureSource& source, bool bSimulated = false);

class CMeasurePanel : public CSkinPanel {
public:
    static constexpr UINT kSkinBitmap = 132;
    static constexpr int32_t kStartStopId = 2;

    // pSource may be null (tests of the screen alone): the lag reads 0.0.
    CMeasurePanel(CWnd* pView, CMeasureSource* pSource);

    void Update() override;

    // Adds the screen's items in their drawing order, empty, with the
    // light lit, and sets the pointers below: the caption, the Start/Stop
    // button (the panel as its user pointer, pfnStartStop as its callback),
    // the status line, the three result lines, the reason line and the
    // power light.
    void AddItems(SkinItemCallback pfnStartStop);

    // What the panel shows and its button measures with; may be null.
    CMeasureSource* Source() const { return m_pSource; }

    // What the screen shows, as text, one a line: the status, the three
    // result lines and, when it is not empty, the reason line.
    std::string ShownLines() const {
        std::string lines;
        for (const CSkinText* pText : {m_pStatus, m_pMilliseconds, m_pFeet, m_pMeters}) {
            lines += pText->m_strText.ToUtf8() + "\n";
        }
        if (m_pReason != nullptr && !m_pReason->m_strText.IsEmpty()) {
            lines += m_pReason->m_strText.ToUtf8() + "\n";
        }
        return lines;
    }

    // A panel made over an older result (a fresh screen) shows none of it
    // until its own first measurement begins.
    bool HidesOldResult() const { return m_bHideOldResult; }
    void BeginMeasurement() { m_bHideOldResult = false; }

    CSkinText* m_pLabel = nullptr;
    CSkinText* m_pMilliseconds = nullptr;
    CSkinText* m_pFeet = nullptr;
    CSkinText* m_pMeters = nullptr;
    CSkinText* m_pStatus = nullptr;
    CSkinWrapText* m_pReason = nullptr;   // null when it could not be added
    CPowerLight* m_pPowerLight = nullptr; // likewise

private:
    CSkinText* AddGreyText(int32_t nID, const RECT& rect);
    void AddReasonLine();
    void AddPowerLight();

    CMeasureSource* m_pSource;
    bool m_bHideOldResult;
};

// What the copy command puts on the clipboard: the shown lag as one line
// ("10.0 ms, 11.32 ft, 3.45 m"); after a refusal the status and the reason
// line, one per line; empty when the screen shows no result.
std::string CopyText(const CMeasurePanel& panel);
