// The widget toolkit's item: a rectangle on a skinned panel with an id, a
// user pointer and an optional callback. The kinds of item (SkinButton.h,
// SkinText.h) override what they react to; the base does nothing.
#pragma once

#include "platform/afx/CDC.h"

#include <cstdint>

// Called by a button on click with the item's user pointer, its id and its
// state (0 or 1). The result is not read.
using SkinItemCallback = int32_t (*)(void* pUser, int32_t nID, int32_t nState);

class CSkinItem {
public:
    CSkinItem(void* pUser, SkinItemCallback pfnCallback, int32_t nID, const RECT& rect)
        : m_rect(rect), m_pfnCallback(pfnCallback), m_nID(nID), m_pUser(pUser) {}
    virtual ~CSkinItem() = default;
    CSkinItem(const CSkinItem&) = delete;
    CSkinItem& operator=(const CSkinItem&) = delete;

    // Paints the item into the panel's off-screen buffer.
    virtual void Draw(CDC* /*pDC*/) {}
    // A tap was lifted inside the item's rectangle.
    virtual void OnClick() {}
    // A tap went down on this item.
    virtual void OnPress() {}
    // The tap that went down on this item was lifted.
    virtual void OnRelease() {}
    virtual void OnActivate(BOOL /*bActive*/) {}
    virtual void Update() {}

    // Whether the item's look changed since the panel last took the
    // changes: a tick with nothing changed draws and presents nothing.
    void MarkChanged() { m_bChanged = true; }
    bool TakeChanged() {
        const bool bChanged = m_bChanged;
        m_bChanged = false;
        return bChanged;
    }

    RECT m_rect; // as given at creation, not normalised
    SkinItemCallback m_pfnCallback;
    int32_t m_nID; // unique within its panel
    void* m_pUser;

private:
    bool m_bChanged = true; // a new item has never been drawn
};
