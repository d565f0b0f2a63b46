#include "ui/SkinText.h"

#include <algorithm>

CSkinText::CSkinText(void* pUser, SkinItemCallback pfnCallback, int32_t nID, const RECT& rect,
                     const CString& strText, int32_t nFontHeight)
    : CSkinItem(pUser, pfnCallback, nID, rect), m_strText(strText) {
    // A character (em) height equal to the rectangle's height, unless asked.
    LOGFONTW& logFont = m_logFont;
    logFont.lfHeight = nFontHeight > 0 ? -nFontHeight : rect.top - rect.bottom;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfPitchAndFamily = FF_SWISS | DEFAULT_PITCH;
    constexpr std::u16string_view kFace = u"Tahoma";
    std::copy(kFace.begin(), kFace.end(), logFont.lfFaceName);
    m_nFontHeight = -logFont.lfHeight;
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
    if (m_nFitMargin >= 0 && (!m_bFitted || !(m_strFitted == m_strText))) {
        FitFont(pDC);
    }
    RECT rect = m_rect;
    pDC->DrawText(m_strText, &rect, DT_CENTER | DT_VCENTER | DT_NOCLIP);
}

void CSkinText::UseFont(CDC* pDC, LONG nHeight) {
    LOGFONTW logFont = m_logFont;
    logFont.lfHeight = -nHeight;
    const HFONT hFont = CreateFontIndirectW(&logFont);
    if (hFont == nullptr) {
        return; // the font in use stays
    }
    // The new font is selected first: a selected font cannot be freed.
    (void)::SelectObject(pDC->GetSafeHdc(), hFont);
    m_font.DeleteObject();
    (void)m_font.Attach(hFont);
    m_nFontHeight = nHeight;
}

void CSkinText::FitFont(CDC* pDC) {
    constexpr LONG kSmallest = 8; // below this a text is no longer read
    m_strFitted = m_strText;
    m_bFitted = true;
    const LONG nAsked = -m_logFont.lfHeight;
    if (m_nFontHeight != nAsked) {
        UseFont(pDC, nAsked); // a new text starts from the asked height
    }
    const LONG nRoom = (m_rect.right - m_rect.left) - 2 * m_nFitMargin;
    // Each try shrinks the font in proportion, then by a pixel more, so a
    // few tries reach a fit whatever the font's widths.
    for (int nTry = 0; nTry < 8 && nRoom > 0; ++nTry) {
        SIZE size{};
        if (!GetTextExtentPoint32W(pDC->GetSafeHdc(), m_strText, m_strText.GetLength(), &size) ||
            size.cx <= nRoom) {
            return;
        }
        if (m_nFontHeight <= kSmallest) {
            return; // drawn as small as is still read, wider than its box
        }
        UseFont(pDC, std::clamp(m_nFontHeight * nRoom / size.cx, kSmallest, m_nFontHeight - 1));
    }
}
