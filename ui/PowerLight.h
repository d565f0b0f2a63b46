// The power light on the skin's frame, beside "ON". The skin shows it lit;
// while the light is off, this item paints an unlit lamp over it, in the
// lamp's own socket, so that the skin needs no second picture. The unlit
// lamp is worked out once, when the item is made: drawing it allocates
// nothing.
#pragma once

#include "ui/SkinItem.h"

#include <array>

class CPowerLight : public CSkinItem {
public:
    // The lamp's centre on the skin and the radius of its glass.
    static constexpr int kCentreX = 462;
    static constexpr int kCentreY = 25;
    static constexpr int kGlassRadius = 5;
    // The square of pixels the glass touches.
    static constexpr int kSide = 2 * kGlassRadius + 2;
    static constexpr RECT kRect{kCentreX - kGlassRadius - 1, kCentreY - kGlassRadius - 1,
                                kCentreX + kGlassRadius + 1, kCentreY + kGlassRadius + 1};

    explicit CPowerLight(int32_t nID);

    void Draw(CDC* pDC) override;

    void SetLit(bool bLit) {
        if (bLit != m_bLit) {
            m_bLit = bLit;
            MarkChanged();
        }
    }

    bool m_bLit = true;

private:
    // The unlit lamp, row by row over kRect; 0xFFFFFFFF where the glass
    // does not reach and the skin stays.
    std::array<COLORREF, kSide * kSide> m_unlit{};
};
