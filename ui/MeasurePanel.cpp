#include "ui/MeasurePanel.h"

#include "measure/LagText.h"
#include "measure/ResultText.h"
#include "ui/ShownAnalyser.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

constexpr COLORREF kGrey = RGB(128, 128, 128);
// The reason line: two lines of 20-pixel text across the display, between
// the meters line (down to 274) and the status line (from 373), in amber,
// apart from the grey values.
constexpr int32_t kReasonId = 7;
constexpr RECT kReasonRect{84, 296, 474, 346};
constexpr int32_t kReasonFontHeight = 20;
constexpr COLORREF kReasonColour = RGB(224, 168, 64);
constexpr int32_t kPowerLightId = 8;
// Free pixels between the caption and the sides of its box.
constexpr int32_t kCaptionMargin = 6;

// Formatted narrow, then widened; a line cut short by the buffer keeps what
// fits.
CString Format(const char* pszFormat, double dValue) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, pszFormat, dValue);
    const size_t nLength = std::min(static_cast<size_t>(std::max(n, 0)), sizeof buffer - 1);
    return CString::FromUtf8(std::string_view(buffer, nLength));
}

} // namespace

ResultLines FormatResultLines(double dLagSeconds) {
    return ResultLines{Format("Milliseconds: %.1lf", dLagSeconds * 1000.0),
                       Format("Feet: %.2lf", LagFeet(dLagSeconds)),
                       Format("Meters: %.2lf", LagMeters(dLagSeconds))};
}

namespace {

CString ReasonFor(bool bMissing, const ImpulseResult* pResult, bool bSimulated) {
    if (bMissing) {
        return CString::FromUtf8(NoAnalyserText());
    }
    if (pResult != nullptr) {
        return CString::FromUtf8(ReasonText(*pResult));
    }
    return CString::FromUtf8(bSimulated ? kSimulatedText : kTapToMeasureText);
}

} // namespace

CString ReasonLine(const CMeasureSource& source, bool bSimulated) {
    return ReasonFor(source.AnalyserMissing(), source.LastResult(), bSimulated);
}

CMeasurePanel::CMeasurePanel(CWnd* pView, CMeasureSource* pSource)
    : CSkinPanel(kSkinBitmap, pView), m_pSource(pSource),
      m_bHideOldResult(pSource != nullptr && pSource->LastResult() != nullptr) {}

std::string CopyText(const CMeasurePanel& panel) {
    const CMeasureSource* pSource = panel.Source();
    if (pSource == nullptr || panel.HidesOldResult()) {
        return {};
    }
    // A found lag is never zero: zero is what the screen shows before the
    // first lag and after a failed measurement.
    if (const double dLag = pSource->LagSeconds(); dLag > 0.0) {
        return LagLine(dLag);
    }
    const ImpulseResult* pResult = pSource->LastResult();
    if (pResult == nullptr || pResult->found) {
        return {};
    }
    // A refusal: what the screen says, as it says it.
    const CString reason =
        ReasonFor(pSource->AnalyserMissing(), pResult, GetShownAnalyser().bSimulated);
    return std::string(StatusText(*pResult)) + "\n" + reason.ToUtf8();
}

void CMeasurePanel::AddItems(SkinItemCallback pfnStartStop) {
    m_pLabel = AddText(m_pWnd, nullptr, 1, RECT{14, 448, 134, 503}, u"");
    if (m_pLabel != nullptr) {
        // Clear of the button's edges in whatever font draws it.
        m_pLabel->FitToWidth(kCaptionMargin);
    }
    (void)AddButton(this, pfnStartStop, kStartStopId, RECT{3, 426, 149, 535}, 0);
    m_pStatus = AddGreyText(3, RECT{200, 373, 360, 393});
    m_pMilliseconds = AddGreyText(4, RECT{70, 130, 430, 165});
    m_pFeet = AddGreyText(5, RECT{70, 185, 430, 220});
    m_pMeters = AddGreyText(6, RECT{70, 240, 430, 274});
    // Under the results, in a smaller font wrapped to the display's width:
    // why there is no lag, or what to beware of in the one shown.
    AddReasonLine();
    AddPowerLight();
}

CSkinText* CMeasurePanel::AddGreyText(int32_t nID, const RECT& rect) {
    CSkinText* pText = AddText(m_pWnd, nullptr, nID, rect, u"");
    if (pText != nullptr) {
        pText->m_crText = kGrey;
    }
    return pText;
}

void CMeasurePanel::AddReasonLine() {
    auto* pReason =
        new CSkinWrapText(m_pWnd, nullptr, kReasonId, kReasonRect, u"", kReasonFontHeight);
    pReason->m_crText = kReasonColour;
    if (AddItem(pReason)) {
        m_pReason = pReason;
    }
}

void CMeasurePanel::AddPowerLight() {
    auto* pLight = new CPowerLight(kPowerLightId);
    if (AddItem(pLight)) {
        m_pPowerLight = pLight;
    }
}

void CMeasurePanel::Update() {
    CSkinPanel::Update();
    const bool bMeasuring = m_pSource != nullptr && m_pSource->IsMeasuring();
    m_pLabel->SetText(bMeasuring ? u"Stop" : u"Start");
    const bool bShowsResult = m_pSource != nullptr && !m_bHideOldResult;
    const ResultLines lines = FormatResultLines(bShowsResult ? m_pSource->LagSeconds() : 0.0);
    m_pMilliseconds->SetText(lines.strMilliseconds);
    m_pFeet->SetText(lines.strFeet);
    m_pMeters->SetText(lines.strMeters);
    if (m_pSource == nullptr) {
        return;
    }
    if (m_pReason != nullptr) {
        m_pReason->SetText(ReasonFor(m_pSource->AnalyserMissing(),
                                     bShowsResult ? m_pSource->LastResult() : nullptr,
                                     GetShownAnalyser().bSimulated));
    }
    if (m_pPowerLight != nullptr) {
        m_pPowerLight->SetLit(m_pSource->AnalyserPresent());
    }
}
