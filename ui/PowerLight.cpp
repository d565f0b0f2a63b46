#include "ui/PowerLight.h"

#include <cmath>

namespace {

constexpr COLORREF kLeaveAlone = 0xFFFFFFFF;
constexpr int kSamples = 4; // per pixel side, as the skin was drawn

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Dark green glass, a little lighter towards its centre, with a faint
// reflection where the lit lamp has its bright spot.
Rgb UnlitGlass(double dx, double dy) {
    const double glow = 1 - std::hypot(dx, dy) / CPowerLight::kGlassRadius;
    const Rgb glass = Mix(Rgb{10, 30, 17}, Rgb{30, 62, 40}, glow * glow);
    return std::hypot(dx + 1.5, dy + 1.5) < 1.3 ? Rgb{78, 98, 84} : glass;
}

// The glass's dark rim in the skin, which the lit and unlit lamps share.
constexpr Rgb kRim{20, 18, 17};

BYTE Channel(double v) {
    return static_cast<BYTE>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

} // namespace

CPowerLight::CPowerLight(int32_t nID) : CSkinItem(nullptr, nullptr, nID, kRect) {
    for (int py = 0; py < kSide; ++py) {
        for (int px = 0; px < kSide; ++px) {
            Rgb sum{0, 0, 0};
            int nOnGlass = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double dx = kRect.left + px + (sx + 0.5) / kSamples - kCentreX;
                    const double dy = kRect.top + py + (sy + 0.5) / kSamples - kCentreY;
                    const bool bGlass = std::hypot(dx, dy) < kGlassRadius;
                    const Rgb c = bGlass ? UnlitGlass(dx, dy) : kRim;
                    nOnGlass += bGlass ? 1 : 0;
                    sum = Rgb{sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            }
            constexpr double kPerPixel = kSamples * kSamples;
            m_unlit[static_cast<size_t>(py * kSide + px)] =
                nOnGlass == 0 ? kLeaveAlone
                              : RGB(Channel(sum.r / kPerPixel), Channel(sum.g / kPerPixel),
                                    Channel(sum.b / kPerPixel));
        }
    }
}

void CPowerLight::Draw(CDC* pDC) {
    if (m_bLit) {
        return; // the skin's own lamp
    }
    const HDC hdc = pDC->GetSafeHdc();
    for (int py = 0; py < kSide; ++py) {
        for (int px = 0; px < kSide; ++px) {
            const COLORREF cr = m_unlit[static_cast<size_t>(py * kSide + px)];
            if (cr != kLeaveAlone) {
                (void)SetPixel(hdc, kRect.left + px, kRect.top + py, cr);
            }
        }
    }
}
