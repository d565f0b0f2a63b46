// A text item of the widget toolkit: a line (or lines) of text drawn
// transparently over the skin, centred across its rectangle and starting
// at its top, in a "Tahoma" font as high as the rectangle (or as asked),
// made once.
// The text is not clipped to the rectangle; an item told to fit its width
// draws a text too wide for it (a wide fallback font's) in a smaller font
// that leaves the margin free on both sides. Changing the text or its
// colour changes only the item; the picture follows at the panel's next
// draw.
#pragma once

#include "platform/afx/CString.h"
#include "ui/SkinItem.h"

class CSkinText : public CSkinItem {
public:
    // nFontHeight: the character height in pixels; 0 for the rectangle's.
    CSkinText(void* pUser, SkinItemCallback pfnCallback, int32_t nID, const RECT& rect,
              const CString& strText, int32_t nFontHeight = 0);
    ~CSkinText() override;

    void Draw(CDC* pDC) override;
    // From now on the text keeps nMargin pixels from each side.
    void FitToWidth(int32_t nMargin) { m_nFitMargin = nMargin; }
    void SetText(const CString& strText) {
        if (strText != m_strText) {
            m_strText = strText;
            MarkChanged();
        }
    }

    CString m_strText;
    COLORREF m_crText = RGB(0, 0, 0);
    CFont m_font;

private:
    // Makes m_font, selected into pDC, the largest up to the asked height
    // in which the text fits; done once for each text.
    void FitFont(CDC* pDC);
    void UseFont(CDC* pDC, LONG nHeight);

    LOGFONTW m_logFont{};
    LONG m_nFontHeight = 0;    // of m_font: the character height in pixels
    int32_t m_nFitMargin = -1; // negative: the text is never fitted
    CString m_strFitted;       // the text m_font was fitted to
    bool m_bFitted = false;
};
