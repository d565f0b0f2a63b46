// The application icon: the instrument in miniature, with two arrival
// spikes on its display.
#include "tools/resgen/Skin.h"

#include <algorithm>
#include <cmath>

namespace Art {
namespace {

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

// The trace: flat, a tall spike, flat, a smaller later spike, flat.
double TraceDistance(double u, double v) {
    static const double kPoints[][2] = {{0.22, 0.50}, {0.34, 0.50}, {0.39, 0.18}, {0.44, 0.50},
                                        {0.58, 0.50}, {0.63, 0.30}, {0.68, 0.50}, {0.86, 0.50}};
    double d = 1e9;
    for (size_t i = 0; i + 1 < std::size(kPoints); ++i) {
        d = std::min(d, SegmentDistance(u, v, kPoints[i][0], kPoints[i][1], kPoints[i + 1][0],
                                        kPoints[i + 1][1]));
    }
    return d;
}

// Colour at (u, v) in the unit square, s the size of one pixel in units.
Rgb IconAt(double u, double v, double s) {
    const Rgb frame{52, 46, 44};
    Rgb c = Mix(Rgb{92, 84, 80}, frame, std::clamp((v - 0.04) / 0.2, 0.0, 1.0));
    const double dScreen = RoundRectDistance(u, v, 0.18, 0.12, 0.90, 0.64, 0.03) / s;
    c = Mix(c, Rgb{0, 0, 0}, Inside(dScreen));
    const double dTrace = TraceDistance(u, v) / s - std::max(0.6, 0.025 / s);
    if (dScreen < 0) {
        c = Mix(c, Rgb{90, 235, 130}, Inside(dTrace));
    }
    const double dStrip = RoundRectDistance(u, v, 0.50, 0.64, 0.90, 0.72, 0.0) / s;
    c = Mix(c, Rgb{40, 40, 42}, Inside(dStrip));
    const double dKey = RoundRectDistance(u, v, 0.12, 0.70, 0.44, 0.90, 0.05) / s;
    const double t = (v - 0.70) / 0.20;
    const double grey = 226 - 50 * t;
    c = Mix(c, Rgb{88, 86, 84}, Inside(dKey));
    c = Mix(c, Rgb{grey, grey, grey}, Inside(dKey + std::max(1.0, 0.012 / s)));
    return c;
}

double BodyDistance(double u, double v, double s) {
    return RoundRectDistance(u, v, 0.05, 0.03, 0.95, 0.97, 0.14) / s;
}

} // namespace

RgbaImage DrawIcon(int nSize) {
    const double s = 1.0 / nSize;
    const std::vector<Rgb> colours =
        Render(nSize, nSize, 4, [s](double x, double y) { return IconAt(x * s, y * s, s); });
    const std::vector<Rgb> cover = Render(nSize, nSize, 4, [s](double x, double y) {
        const double a = Inside(BodyDistance(x * s, y * s, s));
        return Rgb{a, a, a};
    });
    RgbaImage image;
    image.nWidth = nSize;
    image.nHeight = nSize;
    for (size_t i = 0; i < colours.size(); ++i) {
        const auto byte = [](double v) {
            return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        };
        image.pixels.push_back(byte(colours[i].r));
        image.pixels.push_back(byte(colours[i].g));
        image.pixels.push_back(byte(colours[i].b));
        image.pixels.push_back(byte(cover[i].r * 255));
    }
    return image;
}

IndexedImage DrawIconIndexed(int nSize, const Palette& palette) {
    const RgbaImage rgba = DrawIcon(nSize);
    IndexedImage image;
    image.nWidth = nSize;
    image.nHeight = nSize;
    image.palette = palette;
    for (size_t i = 0; i < rgba.pixels.size(); i += 4) {
        const Rgb c{static_cast<double>(rgba.pixels[i]), static_cast<double>(rgba.pixels[i + 1]),
                    static_cast<double>(rgba.pixels[i + 2])};
        image.indices.push_back(static_cast<uint8_t>(palette.Nearest(c)));
    }
    return image;
}

// Sixteen colours chosen for the icon itself: the frame's browns, the
// key's greys and the trace's greens, so that the small icons keep the
// large one's look.
Palette IconPalette16() {
    static const uint8_t kColours[16][3] = {
        {0, 0, 0},       {52, 46, 44},    {92, 84, 80},    {30, 27, 26},
        {40, 40, 42},    {88, 86, 84},    {150, 150, 150}, {190, 190, 190},
        {226, 226, 226}, {255, 255, 255}, {20, 90, 45},    {50, 160, 85},
        {90, 235, 130},  {160, 250, 190}, {120, 112, 106}, {70, 64, 60}};
    Palette p;
    for (const auto& c : kColours) {
        p.Add(c[0], c[1], c[2]);
    }
    return p;
}

} // namespace Art
