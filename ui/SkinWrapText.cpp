#include "ui/SkinWrapText.h"

namespace {

bool IsBreak(char16_t c) {
    return c == u' ' || c == u'\n';
}

// How many of the nCount characters at pText go on the next line: the
// longest run of whole words that fits nWidth, at least one word, and never
// past a line break or a word that ends with a colon. nHeight: the height
// of that line, as measured.
int LineLength(HDC hdc, const char16_t* pText, int nCount, LONG nWidth, LONG& nHeight) {
    int nFit = 0;
    for (int i = 1; i <= nCount; ++i) {
        if (i < nCount && !IsBreak(pText[i])) {
            continue;
        }
        SIZE size{};
        const bool bFits = GetTextExtentPoint32W(hdc, pText, i, &size) && size.cx <= nWidth;
        if (!bFits && nFit > 0) {
            break;
        }
        nFit = i;
        nHeight = size.cy;
        if (!bFits || (i < nCount && pText[i] == u'\n') || pText[i - 1] == u':') {
            break;
        }
    }
    return nFit;
}

} // namespace

CSkinWrapText::CSkinWrapText(void* pUser, SkinItemCallback pfnCallback, int32_t nID,
                             const RECT& rect, const CString& strText, int32_t nFontHeight)
    : CSkinText(pUser, pfnCallback, nID, rect, strText, nFontHeight) {}

void CSkinWrapText::Draw(CDC* pDC) {
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_crText);
    (void)pDC->SelectObject(&m_font);
    const HDC hdc = pDC->GetSafeHdc();
    const LONG nWidth = m_rect.right - m_rect.left;
    const char16_t* pText = m_strText;
    int nLeft = m_strText.GetLength();
    LONG nTop = m_rect.top;
    while (nLeft > 0) {
        while (nLeft > 0 && IsBreak(*pText)) {
            ++pText;
            --nLeft;
        }
        LONG nHeight = 0;
        const int nLine = LineLength(hdc, pText, nLeft, nWidth, nHeight);
        if (nLine == 0) {
            break;
        }
        RECT line{m_rect.left, nTop, m_rect.right, nTop + nHeight};
        pDC->DrawText(pText, nLine, &line, DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
        nTop += nHeight;
        pText += nLine;
        nLeft -= nLine;
    }
}
