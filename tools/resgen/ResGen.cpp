// Draws the program's pictures and writes them as the files res/ holds:
//   skin132.bmp   the skin, 480 x 536, 8 bits per pixel, 256 colours
//   tarvo.ico     icon group 128: 32 x 32 and 16 x 16 in 16 colours,
//                 32 x 32 in 256 colours
//   tarvo-N.png   the icon for desktops, N = 48, 64, 128, 256
// Usage: tarvo_resgen <output folder>. The same build writes the same
// bytes every time; a test checks the stored files against a fresh run.
#include "platform/png/Png.h"
#include "tools/resgen/Skin.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

size_t Stride(int nWidth, int nBits) {
    return ((static_cast<size_t>(nWidth) * static_cast<size_t>(nBits) + 31) / 32) * 4;
}

// The header, palette and bottom-up rows of a device-independent bitmap.
// An icon image doubles the height and follows with its mask.
Bytes Dib(const Art::IndexedImage& image, int nBits, const Bytes* pMask) {
    Bytes out;
    const size_t nStride = Stride(image.nWidth, nBits);
    const auto nColours = static_cast<uint32_t>(image.palette.colours.size());
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(image.nWidth));
    Put32(out, static_cast<uint32_t>(pMask != nullptr ? 2 * image.nHeight : image.nHeight));
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(nBits));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(nStride * static_cast<size_t>(image.nHeight)));
    Put32(out, pMask != nullptr ? 0 : 2835); // 72 dots per inch
    Put32(out, pMask != nullptr ? 0 : 2835);
    Put32(out, nColours);
    Put32(out, 0);
    for (const auto& c : image.palette.colours) {
        out.insert(out.end(), {c[2], c[1], c[0], 0});
    }
    for (int y = image.nHeight - 1; y >= 0; --y) {
        Bytes row(nStride, 0);
        for (int x = 0; x < image.nWidth; ++x) {
            const uint8_t index = image.indices[static_cast<size_t>(y * image.nWidth + x)];
            if (nBits == 8) {
                row[static_cast<size_t>(x)] = index;
            } else {
                row[static_cast<size_t>(x / 2)] |=
                    static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    if (pMask != nullptr) {
        out.insert(out.end(), pMask->begin(), pMask->end());
    }
    return out;
}

// The icon's transparency mask: one bit a pixel, set where it is clear.
Bytes Mask(const Art::RgbaImage& rgba) {
    const size_t nStride = Stride(rgba.nWidth, 1);
    Bytes out;
    for (int y = rgba.nHeight - 1; y >= 0; --y) {
        Bytes row(nStride, 0);
        for (int x = 0; x < rgba.nWidth; ++x) {
            if (rgba.pixels[static_cast<size_t>((y * rgba.nWidth + x) * 4 + 3)] < 128) {
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Where the icon is clear its colour is irrelevant; black keeps the
// images tidy for viewers that ignore the mask.
Art::IndexedImage IconImage(int nSize, const Art::Palette& palette, Bytes* pMask) {
    const Art::RgbaImage rgba = Art::DrawIcon(nSize);
    Art::IndexedImage image = Art::DrawIconIndexed(nSize, palette);
    for (size_t i = 0; i < image.indices.size(); ++i) {
        if (rgba.pixels[i * 4 + 3] < 128) {
            image.indices[i] = static_cast<uint8_t>(palette.Nearest(Art::Rgb{0, 0, 0}));
        }
    }
    *pMask = Mask(rgba);
    return image;
}

Bytes IconFile() {
    struct Entry {
        int nSize;
        int nBits;
    };
    const Entry entries[] = {{32, 4}, {16, 4}, {32, 8}};
    std::vector<Bytes> images;
    for (const Entry& e : entries) {
        Bytes mask;
        const Art::Palette palette = e.nBits == 4 ? Art::IconPalette16() : Art::SkinPalette();
        images.push_back(Dib(IconImage(e.nSize, palette, &mask), e.nBits, &mask));
    }
    Bytes out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(std::size(entries)));
    uint32_t nOffset = 6 + 16 * static_cast<uint32_t>(std::size(entries));
    for (size_t i = 0; i < std::size(entries); ++i) {
        out.push_back(static_cast<uint8_t>(entries[i].nSize));
        out.push_back(static_cast<uint8_t>(entries[i].nSize));
        out.push_back(entries[i].nBits == 4 ? 16 : 0);
        out.push_back(0);
        Put16(out, 1);
        Put16(out, static_cast<unsigned>(entries[i].nBits));
        Put32(out, static_cast<uint32_t>(images[i].size()));
        Put32(out, nOffset);
        nOffset += static_cast<uint32_t>(images[i].size());
    }
    for (const Bytes& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

Bytes BitmapFile(const Art::IndexedImage& image) {
    const Bytes dib = Dib(image, 8, nullptr);
    const uint32_t nBitsOffset = 14 + 40 + 4 * static_cast<uint32_t>(image.palette.colours.size());
    Bytes out{'B', 'M'};
    Put32(out, static_cast<uint32_t>(14 + dib.size()));
    Put32(out, 0);
    Put32(out, nBitsOffset);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

bool WritePng(const std::string& path, const Art::RgbaImage& rgba) {
    std::string error;
    if (!WriteRgbaPng(path, rgba.pixels.data(), rgba.nWidth, rgba.nHeight, error)) {
        std::fprintf(stderr, "tarvo_resgen: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvo_resgen <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = WriteFile(dir + "/skin132.bmp", BitmapFile(Art::DrawSkin()));
    ok = WriteFile(dir + "/tarvo.ico", IconFile()) && ok;
    for (int nSize : {48, 64, 128, 256}) {
        ok = WritePng(dir + "/tarvo-" + std::to_string(nSize) + ".png", Art::DrawIcon(nSize)) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "tarvo_resgen: could not write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
