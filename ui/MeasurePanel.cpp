#include "ui/MeasurePanel.h"

#include "measure/LagText.h"
#include "measure/ResultText.h"

#include <cstdio>

namespace {

// The lines are ASCII: formatted narrow, widened character by character.
CString Format(const char* pszFormat, double dValue) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, pszFormat, dValue);
    std::u16string text;
    for (int i = 0; i < n && i < static_cast<int>(sizeof buffer) - 1; ++i) {
        text += static_cast<char16_t>(static_cast<unsigned char>(buffer[i]));
    }
    return CString(text);
}

} // namespace

ResultLines FormatResultLines(double dLagSeconds) {
    return ResultLines{Format("Milliseconds: %.1lf", dLagSeconds * 1000.0),
                       Format("Feet: %.2lf", LagFeet(dLagSeconds)),
                       Format("Meters: %.2lf", LagMeters(dLagSeconds))};
}

CString ReasonLine(const CMeasureSource& source) {
    if (source.AnalyserMissing()) {
        return CString::FromUtf8(NoAnalyserText());
    }
    const ImpulseResult* pResult = source.LastResult();
    return pResult != nullptr ? CString::FromUtf8(ReasonText(*pResult)) : CString();
}

CMeasurePanel::CMeasurePanel(CWnd* pView, CMeasureSource* pSource)
    : CSkinPanel(kSkinBitmap, pView), m_pSource(pSource) {}

void CMeasurePanel::AddReasonLine(void* pUser) {
    auto* pReason =
        new CSkinWrapText(pUser, nullptr, kReasonId, kReasonRect, u"", kReasonFontHeight);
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
    const ResultLines lines =
        FormatResultLines(m_pSource != nullptr ? m_pSource->LagSeconds() : 0.0);
    m_pMilliseconds->SetText(lines.strMilliseconds);
    m_pFeet->SetText(lines.strFeet);
    m_pMeters->SetText(lines.strMeters);
    if (m_pSource == nullptr) {
        return;
    }
    if (m_pReason != nullptr) {
        m_pReason->SetText(ReasonLine(*m_pSource));
    }
    if (m_pPowerLight != nullptr) {
        m_pPowerLight->m_bLit = m_pSource->AnalyserPresent();
    }
}
