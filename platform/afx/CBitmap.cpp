/*
 * Loads or creates a bitmap and attaches the resulting handle, finding resources in the
 * framework's resource module.
 */
#include "platform/afx/AfxResource.h"
#include "platform/afx/CDC.h"

BOOL CBitmap::LoadBitmap(UINT nId) {
    // An id must fit MAKEINTRESOURCEW's 16 bits, and 0 names no resource.
    if (nId == 0 || nId > 0xFFFF) {
        return FALSE;
    }
    return LoadBitmap(MAKEINTRESOURCEW(static_cast<WORD>(nId)));
}

BOOL CBitmap::LoadBitmap(LPCWSTR pName) {
    return Attach(LoadBitmapW(AfxGetResourceHandle(), pName));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
    return Attach(::CreateCompatibleBitmap(pDC != nullptr ? pDC->m_hDC : nullptr, nWidth, nHeight));
}
