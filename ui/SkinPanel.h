// The widget toolkit's panel: a skin bitmap from the program's resources
// with buttons and text items over it, in insertion order (drawing order
// and hit-test priority). It draws everything double-buffered into a
// window, finds the item under a tap, and refreshes its items on request.
//
// The tap protocol is the window's to drive: on tap down remember
// HitTest(point) and call its OnPress; on tap up call the remembered item's
// OnRelease, then, only if an item is remembered, OnClick on every item
// whose rectangle contains the point, in insertion order.
//
// Where the skin cannot be loaded the panel draws on a plain light grey
// (kNoSkinColour); where the window's client area is larger than the skin,
// the area beyond it takes the colour of the skin's bottom-right pixel, so
// that its frame seems to continue.
#pragma once

#include "platform/afx/CArray.h"
#include "platform/afx/CString.h"
#include "platform/afx/CWnd.h"
#include "ui/SkinButton.h"
#include "ui/SkinText.h"

class CSkinPanel {
public:
    static constexpr COLORREF kNoSkinColour = RGB(212, 208, 200);

    CSkinPanel(UINT nBitmapId, CWnd* pWnd);
    virtual ~CSkinPanel();
    CSkinPanel(const CSkinPanel&) = delete;
    CSkinPanel& operator=(const CSkinPanel&) = delete;

    // Null, and nothing added, when the id is taken.
    CSkinButton* AddButton(void* pUser, SkinItemCallback pfnCallback, int32_t nID, const RECT& rect,
                           int32_t nBitmapId);
    CSkinText* AddText(void* pUser, SkinItemCallback pfnCallback, int32_t nID, const RECT& rect,
                       const CString& strText);

    // Adds an item made elsewhere, which the panel then owns; false (and
    // the item deleted) when its id is taken.
    bool AddItem(CSkinItem* pItem);

    CSkinItem* FindItem(int32_t nID) const;
    CSkinItem* HitTest(POINT pt) const;
    void ActivateItems(BOOL bActive);

    // One double-buffered pass into pDC, a context for m_pWnd: skin and
    // items into a client-sized buffer, then one copy. Every drawing object
    // it uses is made and freed inside the call.
    virtual void Draw(CDC* pDC);
    virtual void Update();
    // Whether any item's look changed since the last call (every item's
    // change is taken): a draw is only worth making when one did.
    bool TakeChanged();

    CArray<CSkinItem*> m_items;
    CBitmap m_bmpSkin;
    CWnd* m_pWnd;

private:
    void PaintBackground(CDC* pBuffer, CDC* pSkin, const RECT& client);
};
