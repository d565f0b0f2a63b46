// The framework's drawing-object wrappers: CGdiObject owns one handle of
// the drawing services and frees it with itself; CBitmap and CFont add the
// calls the product makes.
//
// Lacks: the framework's map of temporary objects (FromHandle); a context's
// SelectObject hands back a wrapper that the context itself keeps (CDC.h),
// pens, brushes, palettes and regions.
#pragma once

#include "platform/gdi/Gdi.h"

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }

    BOOL Attach(HGDIOBJ hObject) {
        if (hObject == nullptr || m_hObject != nullptr) {
            return FALSE;
        }
        m_hObject = hObject;
        return TRUE;
    }
    HGDIOBJ Detach() {
        HGDIOBJ hObject = m_hObject;
        m_hObject = nullptr;
        return hObject;
    }
    // Frees the handle. FALSE when there is none or it cannot be freed (it
    // is still selected into a context); the wrapper lets go of it anyway,
    // as the framework's does.
    BOOL DeleteObject() {
        if (m_hObject == nullptr) {
            return FALSE;
        }
        return ::DeleteObject(Detach());
    }
    int GetObject(int nCount, LPVOID pObject) const {
        return GetObjectW(m_hObject, nCount, pObject);
    }

    HGDIOBJ m_hObject = nullptr;
};

class CDC;

class CBitmap : public CGdiObject {
public:
    // Loads bitmap nId from the application's resources
    // (AfxGetResourceHandle).
    BOOL LoadBitmap(UINT nId);
    BOOL LoadBitmap(LPCWSTR pName);
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    int GetBitmap(BITMAP* pBitmap) const { return GetObject(sizeof(BITMAP), pBitmap); }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTW* pLogFont) {
        return Attach(CreateFontIndirectW(pLogFont));
    }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};
