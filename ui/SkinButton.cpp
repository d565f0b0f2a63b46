#include "ui/SkinButton.h"

CSkinButton::CSkinButton(void* pUser, SkinItemCallback pfnCallback, int32_t nID, const RECT& rect,
                         int32_t nBitmapId)
    : CSkinItem(pUser, pfnCallback, nID, rect), m_bToggle(nBitmapId < 0 ? TRUE : FALSE),
      m_bHasBitmap(nBitmapId != 0) {
    if (m_bHasBitmap) {
        // The magnitude in 64 bits: the most negative id has no 32-bit one.
        const int64_t nMagnitude = nBitmapId < 0 ? -int64_t{nBitmapId} : nBitmapId;
        // An id that names no bitmap leaves the button without a pressed
        // look: it then draws nothing, pressed or not.
        if (nMagnitude <= 0xFFFF) {
            (void)m_bmpDown.LoadBitmap(static_cast<UINT>(nMagnitude));
        }
    }
}

CSkinButton::~CSkinButton() {
    m_bmpDown.DeleteObject();
}

void CSkinButton::Draw(CDC* pDC) {
    if (!m_bDown || !m_bHasBitmap || m_bmpDown.GetSafeHandle() == nullptr) {
        return;
    }
    CDC dcBitmap;
    if (!dcBitmap.CreateCompatibleDC(pDC)) {
        return;
    }
    CBitmap* pOld = dcBitmap.SelectObject(&m_bmpDown);
    BITMAP bm{};
    if (pOld != nullptr && m_bmpDown.GetBitmap(&bm) != 0) {
        pDC->BitBlt(m_rect.left, m_rect.top, bm.bmWidth, bm.bmHeight, &dcBitmap, 0, 0, SRCCOPY);
    }
    if (pOld != nullptr) {
        dcBitmap.SelectObject(pOld);
    }
    dcBitmap.DeleteDC();
}

void CSkinButton::OnClick() {
    if (m_bToggle) {
        m_bLatched = !m_bLatched;
    }
    SetDown(m_bLatched);
    if (m_pfnCallback != nullptr) {
        (void)m_pfnCallback(m_pUser, m_nID, m_bDown ? 1 : 0); // nobody reads the result
    }
}

void CSkinButton::OnPress() {
    SetDown(true);
}

void CSkinButton::OnRelease() {
    if (!m_bLatched) {
        SetDown(false); // a latched toggle stays shown pressed
    }
}

void CSkinButton::SetDown(bool bDown) {
    if ((m_bDown != FALSE) != bDown) {
        m_bDown = bDown ? TRUE : FALSE;
        MarkChanged();
    }
}
