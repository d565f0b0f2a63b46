// The framework's device context: owns (or borrows) one context handle of
// the drawing services and wraps the calls the product makes.
//
// SelectObject returns the previously selected object as a wrapper that
// the context keeps itself (one per kind, valid until the next selection
// of that kind or the context's end) rather than a temporary from a global
// map, so that selecting allocates nothing; selecting that wrapper back
// puts the previous object back, as the framework's pattern expects.
// Lacks: pens, brushes, regions, mapping modes, printing, attribute
// contexts.
#pragma once

#include "platform/afx/CGdiObject.h"
#include "platform/afx/CString.h"

class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    // Attach borrows: a context attached is not deleted with the wrapper
    // unless DeleteDC is called (the framework's CClientDC-like users
    // release their context themselves).
    BOOL Attach(HDC hdc);
    HDC Detach();

    // Made here, so deleted with the wrapper.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();

    CBitmap* SelectObject(CBitmap* pBitmap);
    CFont* SelectObject(CFont* pFont);

    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                DWORD dwRop);
    int SetBkMode(int nMode) { return ::SetBkMode(m_hDC, nMode); }
    COLORREF SetBkColor(COLORREF cr) { return ::SetBkColor(m_hDC, cr); }
    COLORREF SetTextColor(COLORREF cr) { return ::SetTextColor(m_hDC, cr); }
    int DrawText(LPCWSTR pText, int nCount, LPRECT pRect, UINT nFormat) {
        return ::DrawTextW(m_hDC, pText, nCount, pRect, nFormat);
    }
    int DrawText(const CString& str, LPRECT pRect, UINT nFormat) {
        return ::DrawTextW(m_hDC, str, str.GetLength(), pRect, nFormat);
    }
    void FillSolidRect(const RECT* pRect, COLORREF cr);
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

    HDC m_hDC = nullptr;

private:
    bool m_bOwned = false;
    CBitmap m_bmpPrevious; // the previous objects handed back by SelectObject;
    CFont m_fontPrevious;  // they never own their handles
};
