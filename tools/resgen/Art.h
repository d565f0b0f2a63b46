// Drawing helpers of the resource generator: colours, an 8-bit palette
// with nearest-colour lookup, anti-aliased shapes evaluated by
// supersampling, and a small 5 x 7 engraving font. Everything is plain
// arithmetic in a fixed order, so the output is the same byte for byte on
// every run.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Art {

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

Rgb Mix(Rgb a, Rgb b, double t);
Rgb Scale(Rgb a, double k);

// Signed distance to a rounded rectangle [x0, x1) x [y0, y1) with corner
// radius rad (negative inside).
double RoundRectDistance(double x, double y, double x0, double y0, double x1, double y1,
                         double rad);
// Coverage 0..1 of a point at signed distance d for a one-pixel soft edge
// (used with supersampling, so the edge stays crisp).
double Inside(double d);

// Whether (x, y) lies on a lit dot of the engraving font, for text drawn
// at (x0, y0) with each font dot scale pixels square.
bool OnText(std::string_view text, double x0, double y0, double scale, double x, double y);
double TextWidth(std::string_view text, double scale);

struct Palette {
    std::vector<std::array<uint8_t, 3>> colours; // at most 256
    int Add(uint8_t r, uint8_t g, uint8_t b);
    int Nearest(Rgb c) const;
};

// A picture evaluated by a scene function at sub-pixel positions and
// averaged: n x n samples per pixel.
template <class Scene> std::vector<Rgb> Render(int w, int h, int n, Scene scene) {
    std::vector<Rgb> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb sum;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    const Rgb c = scene(x + (i + 0.5) / n, y + (j + 0.5) / n);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            }
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                Scale(sum, 1.0 / (n * n));
        }
    }
    return out;
}

} // namespace Art
