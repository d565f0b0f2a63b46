#include "audio/WaveOutThread.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/afx/CString.h"

#include <string>

namespace {

// The waveform text buffer of the box, in characters.
constexpr UINT kErrorTextChars = 100;

std::u16string LowerHex(uint32_t nValue) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), u"0123456789abcdef"[nValue % 16]);
        nValue /= 16;
    } while (nValue != 0);
    return digits;
}

} // namespace

void CWaveOutThread::ReportError(MMRESULT nError, LPCWSTR pszContext) {
    QueueError(nError, pszContext);
    ShowQueuedErrors();
}

void CWaveOutThread::ShowQueuedErrors() {
    std::vector<CString> boxes;
    {
        std::lock_guard lock(m_errorMutex);
        boxes.swap(m_queuedErrors);
        m_nShowing += boxes.size();
    }
    for (const CString& strBox : boxes) {
        // One button: the answer says nothing.
        (void)AfxMessageBox(strBox, MB_ICONEXCLAMATION, 0);
        std::lock_guard lock(m_errorMutex);
        --m_nShowing;
    }
}

void CWaveOutThread::QueueError(MMRESULT nError, LPCWSTR pszContext) {
    WCHAR szText[kErrorTextChars] = {};
    // An unknown code has no text; the box still shows the code and context.
    (void)waveOutGetErrorText(nError, szText, kErrorTextChars);
    CString strBox(u"WAVEOUT:");
    strBox += LowerHex(nError);
    strBox += u":";
    strBox += szText;
    strBox += u" ";
    strBox += pszContext != nullptr ? pszContext : u"";
    std::lock_guard lock(m_errorMutex);
    m_queuedErrors.push_back(strBox);
}

bool CWaveOutThread::ErrorsPending() const {
    std::lock_guard lock(m_errorMutex);
    return !m_queuedErrors.empty() || m_nShowing > 0;
}
