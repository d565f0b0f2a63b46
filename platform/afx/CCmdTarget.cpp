/*
 * Dispatches commands by searching a class's message map and then each base map in turn; the root
 * map has no entries and no base.
 */
#include "platform/afx/CCmdTarget.h"

constinit const AFX_MSGMAP CCmdTarget::messageMap{nullptr, {}};

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return &messageMap;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nID) const {
    // The most derived map is searched first, so its entry for a message and id hides a base
    // class's entry.
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != nullptr; pMap = pMap->pBaseMap) {
        for (const AFX_MSGMAP_ENTRY& entry : pMap->entries) {
            if (entry.nMessage == nMessage && entry.nID == nID) {
                return &entry;
            }
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID) {
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(WM_COMMAND, nID);
    if (pEntry == nullptr) {
        return FALSE;
    }
    (void)pEntry->pfn(this, nID, 0);
    return TRUE;
}
