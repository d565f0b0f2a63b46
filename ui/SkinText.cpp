#include "ui/SkinText.h"

#include <algorithm>

CSkinText::CSkinText(void* pUser, SkinItemCallback pfnCallback, int32_t nID, const RECT& rect,
                     const CString& strText, int32_t nFontHeight)
    : CSkinItem(pUser, pfnCallback, nID, rect), m_strText(strText) {
    // A character (em) height equal to the rectangle's height, unless asked.
    LOGFONTW logFont{};
    logFont.lfHeight = nFontHeight > 0 ? -nFontHeight : rect.top - rect.bottom;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfPitchAndFamily = FF_SWISS | DEFAULT_PITCH;
    constexpr std::u16string_view kFace = u"Tahoma";
    std::copy(kFace.begin(), kFace.end(), logFont.lfFaceName);
    (void)m_font.CreateFontIndirect(&logFont); // without a font the text draws in the default one
}

CSkinText::~CSkinText() {
    m_font.DeleteObject();
    m_strText.Empty();
}

void CSkinText::Draw(CDC* pDC) {
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_crText);
    // The previous font is not put back: the buffer context that draws the
    // items is deleted after the draw.
    (void)pDC->SelectObject(&m_font);
    RECT rect = m_rect;
    pDC->DrawText(m_strText, &rect, DT_CENTER | DT_VCENTER | DT_NOCLIP);
}
