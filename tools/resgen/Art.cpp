/*
 * Implements the arithmetic behind the generator's pictures. It provides linear colour mixing, a
 * signed distance to a rounded rectangle together with a one-unit coverage ramp, hit-testing
 * against the 5 x 7 dot font, and a palette with weighted nearest-colour lookup. A scene passed to
 * Render divides distances by the pixel size and feeds them to Inside, so supersampling smooths
 * the edges. OnText lets the same scene light font dots point by point, and Nearest turns the
 * averaged colours into palette indices.
 */
#include "tools/resgen/Art.h"

#include <algorithm>
#include <cmath>

namespace Art {

// t is not clamped, so values outside 0..1 extrapolate. Example: Mix({0,0,0}, {100,200,50}, 0.25)
// gives {25, 50, 12.5}.
Rgb Mix(Rgb a, Rgb b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb a, double k) {
    return Rgb{a.r * k, a.g * k, a.b * k};
}

double RoundRectDistance(double x, double y, double x0, double y0, double x1, double y1,
                         double rad) {
    const double cx = (x0 + x1) / 2;
    const double cy = (y0 + y1) / 2;
    // Half-sizes are shrunk by the radius. The result only makes sense while rad is at most half
    // the width and half the height.
    const double hx = (x1 - x0) / 2 - rad;
    const double hy = (y1 - y0) / 2 - rad;
    const double qx = std::abs(x - cx) - hx;
    const double qy = std::abs(y - cy) - hy;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    // Example with a rect from 0 to 10 on both axes and rad 2: the centre (5, 5) gives -5, the
    // point (12, 5) gives 2, and the corner (10, 10) gives about 0.83, outside the rounded corner.
    return outside + std::min(std::max(qx, qy), 0.0) - rad;
}

double Inside(double d) {
    // A linear ramp: -0.5 gives 1, 0 gives 0.5, 0.25 gives 0.25, and 0.5 gives 0.
    return d <= -0.5 ? 1.0 : d >= 0.5 ? 0.0 : 0.5 - d;
}

namespace {

// rows runs from top to bottom, and each row is five characters with '#' marking a lit dot.
struct FontGlyph {
    char c;
    const char* rows[7];
};

// Capitals, digits and a few marks, five dots wide and seven high.
constexpr FontGlyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'-', {".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
};

// This is a linear search. Any character missing from the table, lower case included, yields
// nullptr.
const FontGlyph* GlyphOf(char c) {
    for (const FontGlyph& g : kGlyphs) {
        if (g.c == c) {
            return &g;
        }
    }
    return nullptr; // a space
}

constexpr double kAdvance = 6; // five dots and a gap

} // namespace

double TextWidth(std::string_view text, double scale) {
    // Each cell is six dots wide, and the last cell's gap is dropped. Example: "AB" at scale 2
    // gives (12 - 1) * 2 = 22.
    return text.empty() ? 0 : (static_cast<double>(text.size()) * kAdvance - 1) * scale;
}

bool OnText(std::string_view text, double x0, double y0, double scale, double x, double y) {
    // u and v are in font dots relative to the text's top-left corner.
    const double u = (x - x0) / scale;
    const double v = (y - y0) / scale;
    if (u < 0 || v < 0 || v >= 7) {
        return false;
    }
    // Truncation is sound here because u is at least 0. Example: u = 7.5 falls in cell 1, column
    // 1.
    const auto nCell = static_cast<size_t>(u / kAdvance);
    if (nCell >= text.size()) {
        return false;
    }
    // Column 5 is the gap between glyphs and is never lit.
    const int col = static_cast<int>(u - static_cast<double>(nCell) * kAdvance);
    const FontGlyph* pGlyph = GlyphOf(text[nCell]);
    // v lies in [0, 7), so the row index is between 0 and 6. Unknown characters render blank.
    return pGlyph != nullptr && col < 5 && pGlyph->rows[static_cast<int>(v)][col] == '#';
}

int Palette::Add(uint8_t r, uint8_t g, uint8_t b) {
    colours.push_back({r, g, b});
    // Returns the new colour's index. Nothing here enforces the 256-colour limit.
    return static_cast<int>(colours.size()) - 1;
}

int Palette::Nearest(Rgb c) const {
    // Components are rounded and clamped to 0..255 before comparing. For example, 300.4 becomes
    // 255.
    const auto clamp8 = [](double v) { return std::clamp(std::lround(v), 0L, 255L); };
    const long r = clamp8(c.r);
    const long g = clamp8(c.g);
    const long b = clamp8(c.b);
    int best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < colours.size(); ++i) {
        const long dr = r - colours[i][0];
        const long dg = g - colours[i][1];
        const long db = b - colours[i][2];
        // The squared differences are weighted 3, 4 and 2, so a difference in green costs the
        // most.
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // The strict < keeps the first of equally near colours. An empty palette returns 0.
        if (bestDistance < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

} // namespace Art
