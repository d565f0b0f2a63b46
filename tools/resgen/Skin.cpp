/*
 * Paints the measurement screen's skin one point at a time and turns it into a palette image.
 * SkinAt answers the display interior and the label strip directly. Every other point starts as
 * the frame colour and passes through a chain of layer functions, each returning the colour it was
 * given outside its own area, so a later layer paints over an earlier one. DrawSkin renders 480 x
 * 536 through SkinAt and maps each pixel to the nearest entry of SkinPalette, whose ramps come
 * from the same colour constants.
 */
#include "tools/resgen/Skin.h"

#include <algorithm>
#include <cmath>

namespace Art {
namespace {

const Rgb kBlack{0, 0, 0};
const Rgb kFrame{52, 46, 44};
const Rgb kFrameDark{12, 10, 9};
const Rgb kFrameLight{150, 138, 130};
const Rgb kStrip{40, 40, 42};
const Rgb kEngraving{206, 198, 188};
const Rgb kPrint{150, 140, 132};

double Clamp01(double t) {
    return std::clamp(t, 0.0, 1.0);
}

// Smoothstep of t clamped to [0, 1]: 0.5 stays 0.5, and 0.25 gives 0.15625.
double Smooth(double t) {
    t = Clamp01(t);
    return t * t * (3 - 2 * t);
}

// The recess the display glass sits in: walls in shadow above and to the
// left, lit below, with a fine highlight along the outer edge.
Rgb DisplayBezel(Rgb c, double x, double y) {
    // Each wall is four pixels deep and darkens from its outer edge towards the glass, so x = 75
    // gives depth 0.5; where both walls meet, the deeper one wins.
    const bool bLeftWall = x >= 73 && x < 77 && y >= 49 && y < 411;
    const bool bTopWall = y >= 49 && y < 53 && x >= 73;
    if (bLeftWall || bTopWall) {
        const double depth = std::max(bLeftWall ? (x - 73) / 4 : 0, bTopWall ? (y - 49) / 4 : 0);
        return Mix(Scale(kFrame, 0.72), kFrameDark, depth);
    }
    // The lit bottom lip stops at x = 153, where SkinAt hands over to the label strip.
    if (y >= 411 && y < 415 && x >= 73 && x < 153) {
        return Mix(Mix(kFrame, kFrameLight, 0.45), kFrame, (y - 411) / 4);
    }
    if ((x >= 72 && x < 73 && y >= 48 && y < 415) || (y >= 48 && y < 49 && x >= 72)) {
        return Mix(kFrame, kFrameLight, 0.18);
    }
    return c;
}

// The recessed label strip under the display.
Rgb Strip(double x, double y) {
    // Reached only for x >= 153 and 411 <= y < 459: the first row is the strip's shadowed top, x <
    // 154 its shadowed left side, and y >= 458 its lit bottom edge.
    if (y < 412) {
        return Scale(kStrip, 0.6);
    }
    if (x < 154) {
        return Scale(kStrip, 0.65);
    }
    if (y >= 458) {
        return Mix(kStrip, kFrameLight, 0.28);
    }
    return kStrip;
}

// A grey ramp from top at t = 0 to bottom at t = 1, with t clamped first; Metal(0.5, 214, 84)
// gives 149.
Rgb Metal(double t, double top, double bottom) {
    const double v = top + (bottom - top) * Clamp01(t);
    return Rgb{v, v, v};
}

// An input socket: a turned metal ring, a nut and the dark hole.
Rgb Socket(Rgb c, double x, double y, double cx, double cy) {
    const double r = std::hypot(x - cx, y - cy);
    if (r >= 16.5) {
        return c;
    }
    // t runs from cy - 14 to cy + 14, so the ring is light above and dark below, while the nut (70
    // to 150) is shaded the other way.
    const double t = (y - (cy - 14)) / 28;
    if (r >= 14.5) {
        return Mix(c, Scale(kFrame, 0.45), Inside(r - 16));
    }
    if (r >= 10.5) {
        return Metal(t, 214, 84);
    }
    if (r >= 6) {
        return Metal(t, 70, 150);
    }
    return Mix(Metal(t, 70, 150), Rgb{6, 6, 6}, Inside(r - 5.5));
}

// A cross-head screw.
Rgb Screw(Rgb c, double x, double y, double cx, double cy) {
    const double r = std::hypot(x - cx, y - cy);
    if (r >= 8) {
        return c;
    }
    const double dx = std::abs(x - cx);
    const double dy = std::abs(y - cy);
    // The slot is a cross two pixels wide, cut only within radius 5.5, so the head's rim stays
    // whole.
    if (r < 5.5 && (dx < 1 || dy < 1)) {
        return Rgb{40, 40, 40};
    }
    const Rgb metal = Metal((y - (cy - 7)) / 14, 190, 96);
    return Mix(Mix(c, Scale(kFrame, 0.5), Inside(r - 7.5)), metal, Inside(r - 6.8));
}

// The lit lamp has the centre (462, 25) and glass radius 5 of CPowerLight's constants, and the
// highlight offset and radius of UnlitGlass, so the unlit lamp painted over it covers the same
// glass.
Rgb Led(Rgb c, double x, double y, double cx, double cy) {
    const double r = std::hypot(x - cx, y - cy);
    if (r >= 7) {
        return c;
    }
    if (r >= 5) {
        return Mix(c, Rgb{20, 18, 17}, Inside(r - 6.5));
    }
    const double glow = 1 - r / 5;
    const Rgb core = Mix(Rgb{30, 150, 70}, Rgb{170, 255, 190}, glow * glow);
    return std::hypot(x - (cx - 1.5), y - (cy - 1.5)) < 1.3 ? Rgb{225, 255, 232} : core;
}

// A copy shifted one pixel down-right gives a dark shadow and one shifted up-left a light edge;
// where both copies cover a pixel, the shadow wins.
Rgb Engraved(Rgb c, std::string_view text, double x0, double y0, double scale, Rgb ink, double x,
             double y) {
    if (OnText(text, x0, y0, scale, x, y)) {
        return ink;
    }
    if (OnText(text, x0 - 1, y0 - 1, scale, x, y) || OnText(text, x0 + 1, y0 + 1, scale, x, y)) {
        return OnText(text, x0 + 1, y0 + 1, scale, x, y) ? Scale(kFrame, 0.45)
                                                         : Mix(kFrame, kFrameLight, 0.2);
    }
    return c;
}

Rgb Centred(Rgb c, std::string_view text, double cx, double y0, Rgb ink, double x, double y) {
    return OnText(text, cx - TextWidth(text, 1) / 2, y0, 1, x, y) ? ink : c;
}

Rgb Grille(Rgb c, double x, double y) {
    if (x < 296 || x >= 474 || y < 467 || y >= 528) {
        return c;
    }
    // Snaps to the nearest hole of a 10-pixel grid from (300, 472), so x = 306 goes to 310 and x =
    // 304 to 300; the kept holes run 300 to 470 across and 472 to 522 down.
    const double cx = 300 + 10 * std::round((x - 300) / 10);
    const double cy = 472 + 10 * std::round((y - 472) / 10);
    if (cx > 470 || cy > 522) {
        return c;
    }
    const double r = std::hypot(x - cx, y - cy);
    // The lip is the same hole shifted 0.7 pixel down-right and slightly wider, so a light
    // crescent shows below and right of each dark hole.
    const double lip = std::hypot(x - cx - 0.7, y - cy - 0.7);
    c = Mix(c, Mix(kFrame, kFrameLight, 0.3), Inside(lip - 3.1));
    return Mix(c, Rgb{10, 9, 8}, Inside(r - 2.7));
}

// The button: a light grey key with a soft shadow, a dark outline, a rim
// lit from above and a shallow dish.
Rgb Button(Rgb c, double x, double y) {
    // The shadow's rectangle is the key's (the rectangle AddItems gives the button) moved two
    // pixels right and three down; it darkens by 0.8 at d = -1 and fades through Smooth to nothing
    // at d = 3.
    const double dShadow = RoundRectDistance(x, y, 5, 429, 152, 538, 17);
    c = Mix(c, Scale(kFrame, 0.5), 0.8 * (1 - Smooth((dShadow + 1) / 4)));
    const double d = RoundRectDistance(x, y, 3, 426, 149, 535, 16);
    if (d >= 0.5) {
        return c;
    }
    const double t = (y - 426) / 109;
    Rgb body = Metal(t, 228, 176);
    const double dDish = RoundRectDistance(x, y, 12, 436, 140, 525, 11);
    if (dDish < 1) {
        const Rgb dish = Metal(t, 200, 214);
        body = Mix(body, dish, Inside(dDish));
        const double dDishRim = std::abs(dDish + 0.5);
        if (dDishRim < 1) {
            body = Mix(body, Metal(t, 176, 238), 0.6 * (1 - dDishRim));
        }
    }
    // Each later step overwrites the last: within 3.5 pixels of the edge lies the rim lit from
    // above, and within 1.5 the dark outline.
    if (d > -3.5) {
        body = Mix(body, Metal(t, 250, 112), 0.75);
    }
    if (d > -1.5) {
        body = Rgb{88, 86, 84};
    }
    return Mix(c, body, Inside(d));
}

Rgb CaseEdge(Rgb c, double x, double y) {
    if (y < 1 || x < 1) {
        return Mix(c, kFrameLight, 0.22);
    }
    // The bottom and right edges stay the plain frame colour, which a
    // window larger than the skin continues.
    return c;
}

Rgb SkinAt(double x, double y) {
    if (x >= 77 && y >= 53 && y < 411) {
        return kBlack;
    }
    if (x >= 153 && y >= 411 && y < 459) {
        return Strip(x, y);
    }
    // Layer order matters: each call sees what the one before left, so the "ON" lettering is drawn
    // after the LED.
    Rgb c = kFrame;
    c = DisplayBezel(c, x, y);
    c = Engraved(c, "TARVO", 80, 15, 3, kEngraving, x, y);
    c = Engraved(c, "ACOUSTIC LAG METER", 182, 29, 1, kPrint, x, y);
    c = Led(c, x, y, 462, 25);
    c = Engraved(c, "ON", 440, 22, 1, kPrint, x, y);
    c = Screw(c, x, y, 38, 26);
    c = Socket(c, x, y, 38, 112);
    c = Centred(c, "REF", 38, 134, kPrint, x, y);
    c = Socket(c, x, y, 38, 202);
    c = Centred(c, "MEAS", 38, 224, kPrint, x, y);
    c = Socket(c, x, y, 38, 330);
    c = Centred(c, "OUT", 38, 352, kPrint, x, y);
    c = Engraved(c, "MOVRANE", 168, 476, 2, kEngraving, x, y);
    c = Engraved(c, "MODEL LAG-1", 168, 500, 1, kPrint, x, y);
    c = Grille(c, x, y);
    c = Button(c, x, y);
    return CaseEdge(c, x, y);
}

} // namespace

// Builds 227 colours, namely black, the frame ramps, 95 greys, the strip tones, a frame-to-key
// ramp, the LED greens and a 4-level RGB cube, then pads with black to 256.
Palette SkinPalette() {
    Palette p;
    const auto add = [&p](Rgb c) {
        p.Add(static_cast<uint8_t>(std::lround(c.r)), static_cast<uint8_t>(std::lround(c.g)),
              static_cast<uint8_t>(std::lround(c.b)));
    };
    add(kBlack);
    for (int i = 0; i < 20; ++i) {
        // i / 19.0 reaches 1 at i = 19, so the next ramp starts from i = 1 and does not repeat the
        // frame colour.
        add(Mix(kFrameDark, kFrame, i / 19.0)); // ends on the frame colour itself
    }
    for (int i = 1; i <= 20; ++i) {
        add(Mix(kFrame, kFrameLight, i / 20.0));
    }
    for (int i = 1; i < 96; ++i) {
        // Grey i is round(i * 255 / 95), so i = 1 gives 3 and i = 95 gives 255.
        const double v = std::round(i * 255.0 / 95);
        add(Rgb{v, v, v});
    }
    add(kStrip);
    add(Scale(kStrip, 0.6));
    add(Scale(kStrip, 0.65));
    for (int i = 1; i <= 12; ++i) {
        add(Mix(kFrame, Rgb{200, 200, 200}, i / 13.0)); // frame into the grey key
    }
    for (int i = 0; i < 12; ++i) {
        add(Mix(Rgb{30, 150, 70}, Rgb{225, 255, 232}, i / 11.0));
    }
    for (int r = 0; r < 4; ++r) {
        for (int g = 0; g < 4; ++g) {
            for (int b = 0; b < 4; ++b) {
                add(Rgb{r * 85.0, g * 85.0, b * 85.0});
            }
        }
    }
    while (p.colours.size() < 256) {
        add(kBlack);
    }
    return p;
}

// The palette is set before the pixels are mapped, because each index is the nearest entry of this
// palette; indices keep the order of the rendered pixels.
IndexedImage DrawSkin() {
    IndexedImage image;
    image.nWidth = 480;
    image.nHeight = 536;
    image.palette = SkinPalette();
    const std::vector<Rgb> picture = Render(480, 536, 4, SkinAt);
    image.indices.reserve(picture.size());
    for (const Rgb& c : picture) {
        image.indices.push_back(static_cast<uint8_t>(image.palette.Nearest(c)));
    }
    return image;
}

} // namespace Art
