#include "ui/MeasureControl.h"

#include "measure/ResultText.h"
#include "measure/TextCatalog.h"
#include "ui/MeasurePanel.h"

namespace {

struct MeasuringScreen {
    CMeasurePanel* pPanel;
    CDC* pDC;
};

// The UI thread is about to block for the whole capture window, so no tick
// could show the new status: the panel is drawn once, here.
void ShowMeasuring(void* pContext) {
    auto* pScreen = static_cast<MeasuringScreen*>(pContext);
    pScreen->pPanel->m_pStatus->SetText(CString::FromUtf8(UserText(TextId::StatusMeasuring)));
    // The last measurement's reason is no longer the news; a missing
    // analyser still is.
    if (pScreen->pPanel->m_pReason != nullptr) {
        pScreen->pPanel->m_pReason->SetText(pScreen->pPanel->Source()->AnalyserMissing()
                                                ? CString::FromUtf8(NoAnalyserText())
                                                : CString());
    }
    if (pScreen->pDC != nullptr) {
        pScreen->pPanel->Draw(pScreen->pDC);
    }
}

} // namespace

int32_t OnStartStop(void* pUser, int32_t, int32_t) {
    auto* pPanel = static_cast<CMeasurePanel*>(pUser);
    CMeasureSource* pSource = pPanel != nullptr ? pPanel->Source() : nullptr;
    if (pSource == nullptr || pPanel->m_pWnd == nullptr) {
        return 0;
    }
    pPanel->BeginMeasurement();
    MeasuringScreen screen{pPanel, pPanel->m_pWnd->GetDC()};
    // Resets the click, shows "Measuring", opens the capture window, plays
    // the click, closes the window, analyses and stores the lag.
    const ImpulseResult result = pSource->MeasureLag(&ShowMeasuring, &screen);
    // The reason line follows at the next tick, from the stored result.
    pPanel->m_pStatus->SetText(CString::FromUtf8(StatusText(result)));
    if (screen.pDC != nullptr) {
        (void)pPanel->m_pWnd->ReleaseDC(screen.pDC);
    }
    return 0;
}
