// A button of the widget toolkit: shown pressed while a tap holds it, and
// latched by a click when it is a toggle. Unpressed it draws nothing (the
// skin shows its picture); pressed, it draws its pressed-look bitmap, if
// it has one, at its rectangle's top-left at the bitmap's own size.
#pragma once

#include "ui/SkinItem.h"

class CSkinButton : public CSkinItem {
public:
    // nBitmapId: the pressed-look bitmap resource is its absolute value (0:
    // none); a negative id makes a toggle button.
    CSkinButton(void* pUser, SkinItemCallback pfnCallback, int32_t nID, const RECT& rect,
                int32_t nBitmapId);
    ~CSkinButton() override;

    void Draw(CDC* pDC) override;
    void OnClick() override;
    void OnPress() override;
    void OnRelease() override;

    // Shown pressed or not; the change is drawn at the next tick.
    void SetDown(bool bDown);

    BOOL m_bDown = FALSE;
    CBitmap m_bmpDown;
    BOOL m_bToggle = FALSE;
    bool m_bLatched = false;
    bool m_bHasBitmap = false;
};
