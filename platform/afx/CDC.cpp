/*
 * Wraps one device context handle, and m_bOwned decides whether the destructor deletes it:
 * CreateCompatibleDC sets it, while Attach and Detach clear it. SelectObject hands back the
 * previously selected object in a wrapper held by this context, one per kind. That wrapper is
 * detached before each reuse and again at the end.
 */
#include "platform/afx/CDC.h"

CDC::~CDC() {
    if (m_bOwned) {
        (void)DeleteDC(); // nothing to report from a destructor
    }
    // Detached so the wrappers hold no handle when they are destroyed.
    m_bmpPrevious.Detach();
    m_fontPrevious.Detach();
}

BOOL CDC::Attach(HDC hdc) {
    // Refuses null and a second handle; a refused call leaves the context as it was.
    if (hdc == nullptr || m_hDC != nullptr) {
        return FALSE;
    }
    m_hDC = hdc;
    m_bOwned = false;
    return TRUE;
}

HDC CDC::Detach() {
    HDC hdc = m_hDC;
    m_hDC = nullptr;
    m_bOwned = false;
    return hdc;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) {
    if (m_hDC != nullptr) {
        return FALSE;
    }
    // A null pDC gives a context compatible with the screen.
    m_hDC = ::CreateCompatibleDC(pDC != nullptr ? pDC->m_hDC : nullptr);
    m_bOwned = m_hDC != nullptr;
    return m_bOwned ? TRUE : FALSE;
}

BOOL CDC::DeleteDC() {
    if (m_hDC == nullptr) {
        return FALSE;
    }
    m_bOwned = false;
    // Deletes even a borrowed handle; Detach empties the wrapper before the handle is deleted.
    return ::DeleteDC(Detach());
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
    if (pBitmap == nullptr) {
        return nullptr;
    }
    HGDIOBJ hPrevious = ::SelectObject(m_hDC, pBitmap->m_hObject);
    if (hPrevious == nullptr) {
        return nullptr;
    }
    // The one wrapper is reused: the old handle is let go before the new previous one is taken.
    // Selecting the returned wrapper back restores it.
    m_bmpPrevious.Detach();
    m_bmpPrevious.Attach(hPrevious);
    return &m_bmpPrevious;
}

CFont* CDC::SelectObject(CFont* pFont) {
    if (pFont == nullptr) {
        return nullptr;
    }
    HGDIOBJ hPrevious = ::SelectObject(m_hDC, pFont->m_hObject);
    if (hPrevious == nullptr) {
        return nullptr;
    }
    m_fontPrevious.Detach();
    m_fontPrevious.Attach(hPrevious);
    return &m_fontPrevious;
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                 DWORD dwRop) {
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc,
                    ySrc, dwRop);
}

// The background colour is cr only for the opaque fill and is then restored, so later text keeps
// its own background.
void CDC::FillSolidRect(const RECT* pRect, COLORREF cr) {
    // The framework's way: an opaque text call with no text fills the box.
    const COLORREF crPrevious = ::SetBkColor(m_hDC, cr);
    (void)::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, pRect, nullptr, 0, nullptr); // as the framework's
    (void)::SetBkColor(m_hDC, crPrevious);
}
