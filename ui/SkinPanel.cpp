/*
 * Owns a skin bitmap and a list of items, kept in the order they were added. That order is the
 * drawing order, so later items paint over earlier ones, and it is also the hit-test order. The
 * add functions refuse an id already in the list: AddButton and AddText then return null, and
 * AddItem deletes the item it was handed. Draw composes the skin and the items off screen and
 * copies the result in one go.
 */
#include "ui/SkinPanel.h"

#include "platform/afx/AfxResource.h"

CSkinPanel::CSkinPanel(UINT nBitmapId, CWnd* pWnd) : m_pWnd(pWnd) {
    // A skin that cannot be loaded leaves the panel on its plain background.
    (void)m_bmpSkin.LoadBitmap(nBitmapId);
}

// Items are deleted newest first, and the list is emptied afterwards.
CSkinPanel::~CSkinPanel() {
    for (intptr_t i = m_items.GetSize() - 1; i >= 0; --i) {
        delete m_items[i];
    }
    m_bmpSkin.DeleteObject();
    m_items.RemoveAll();
}

CSkinButton* CSkinPanel::AddButton(void* pUser, SkinItemCallback pfnCallback, int32_t nID,
                                   const RECT& rect, int32_t nBitmapId) {
    if (FindItem(nID) != nullptr) {
        return nullptr;
    }
    auto* pButton = new CSkinButton(pUser, pfnCallback, nID, rect, nBitmapId);
    m_items.Add(pButton);
    return pButton;
}

CSkinText* CSkinPanel::AddText(void* pUser, SkinItemCallback pfnCallback, int32_t nID,
                               const RECT& rect, const CString& strText) {
    if (FindItem(nID) != nullptr) {
        return nullptr;
    }
    auto* pText = new CSkinText(pUser, pfnCallback, nID, rect, strText);
    m_items.Add(pText);
    return pText;
}

// On false the panel does not keep pItem, and it has been deleted if it was not null, so callers
// must not use it again.
bool CSkinPanel::AddItem(CSkinItem* pItem) {
    if (pItem == nullptr) {
        return false;
    }
    if (FindItem(pItem->m_nID) != nullptr) {
        delete pItem;
        return false;
    }
    m_items.Add(pItem);
    return true;
}

CSkinItem* CSkinPanel::FindItem(int32_t nID) const {
    for (intptr_t i = 0; i < m_items.GetSize(); ++i) {
        if (m_items[i]->m_nID == nID) {
            return m_items[i];
        }
    }
    return nullptr;
}

// The first item added whose rectangle holds the point wins, even though a later overlapping item
// is drawn on top; PtInRect leaves out the right and bottom edges.
CSkinItem* CSkinPanel::HitTest(POINT pt) const {
    for (intptr_t i = 0; i < m_items.GetSize(); ++i) {
        if (PtInRect(&m_items[i]->m_rect, pt)) {
            return m_items[i];
        }
    }
    return nullptr;
}

void CSkinPanel::ActivateItems(BOOL bActive) {
    for (intptr_t i = 0; i < m_items.GetSize(); ++i) {
        m_items[i]->OnActivate(bActive);
    }
}

void CSkinPanel::Update() {
    for (intptr_t i = 0; i < m_items.GetSize(); ++i) {
        m_items[i]->Update();
    }
}

bool CSkinPanel::TakeChanged() {
    bool bChanged = false;
    for (intptr_t i = 0; i < m_items.GetSize(); ++i) {
        // The item's TakeChanged is called before the ||, so every flag is cleared; with the
        // operands swapped, the first change would short-circuit and leave later items marked.
        bChanged = m_items[i]->TakeChanged() || bChanged; // each item's change is taken
    }
    return bChanged;
}

void CSkinPanel::Draw(CDC* pDC) {
    CDC dcSkin;
    CDC dcBuffer;
    if (!dcSkin.CreateCompatibleDC(pDC) || !dcBuffer.CreateCompatibleDC(pDC)) {
        return; // the contexts that were made go with their wrappers
    }
    CBitmap* pOldSkin = dcSkin.SelectObject(&m_bmpSkin);

    RECT client{};
    m_pWnd->GetClientRect(&client);
    const int nWidth = client.right - client.left;
    const int nHeight = client.bottom - client.top;
    CBitmap bmpBuffer;
    if (!bmpBuffer.CreateCompatibleBitmap(pDC, nWidth, nHeight)) {
        return;
    }
    CBitmap* pOldBuffer = dcBuffer.SelectObject(&bmpBuffer);

    // A skin that could not be selected is passed as null, which gets the solid background.
    PaintBackground(&dcBuffer, pOldSkin != nullptr ? &dcSkin : nullptr, client);
    if (pOldSkin != nullptr) {
        dcSkin.SelectObject(pOldSkin);
    }
    for (intptr_t i = 0; i < m_items.GetSize(); ++i) {
        m_items[i]->Draw(&dcBuffer);
    }
    // One copy, so the window never shows a half-drawn picture.
    pDC->BitBlt(0, 0, nWidth, nHeight, &dcBuffer, 0, 0, SRCCOPY);

    if (pOldBuffer != nullptr) {
        dcBuffer.SelectObject(pOldBuffer);
    }
    bmpBuffer.DeleteObject();
    dcBuffer.DeleteDC();
    dcSkin.DeleteDC();
}

void CSkinPanel::PaintBackground(CDC* pBuffer, CDC* pSkin, const RECT& client) {
    BITMAP bm{};
    if (pSkin == nullptr || m_bmpSkin.GetBitmap(&bm) == 0) {
        pBuffer->FillSolidRect(&client, kNoSkinColour);
        return;
    }
    pBuffer->BitBlt(0, 0, bm.bmWidth, bm.bmHeight, pSkin, 0, 0, SRCCOPY);
    // GetClientRect's rectangle starts at 0, 0, so right and bottom are its size. Past the skin,
    // the client area is filled with the skin's bottom-right pixel: a 600-wide client over the
    // 480-wide skin gets {480, 0, 600, bottom}, and the strip below is empty when the heights
    // match.
    if (client.right <= bm.bmWidth && client.bottom <= bm.bmHeight) {
        return;
    }
    const COLORREF crEdge = pSkin->GetPixel(bm.bmWidth - 1, bm.bmHeight - 1);
    const RECT right{bm.bmWidth, 0, client.right, client.bottom};
    const RECT below{0, bm.bmHeight, bm.bmWidth, client.bottom};
    pBuffer->FillSolidRect(&right, crEdge);
    pBuffer->FillSolidRect(&below, crEdge);
}
