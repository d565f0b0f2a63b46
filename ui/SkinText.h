// A text item of the widget toolkit: a line (or lines) of text drawn
// transparently over the skin, centred across its rectangle and starting
// at its top, in a "Tahoma" font as high as the rectangle (or as asked),
// made once.
// The text is not clipped to the rectangle. Changing the text or its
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
    void SetText(const CString& strText) { m_strText = strText; }

    CString m_strText;
    COLORREF m_crText = RGB(0, 0, 0);
    CFont m_font;
};
