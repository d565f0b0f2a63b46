#include "PngFile.h"

#include <cstdlib>
#include <cstring>
#include <png.h>

PixelImage CopyPixels(HBITMAP hBitmap) {
    PixelImage image;
    GDI_PIXELS p{};
    if (GetBitmapPixels(hBitmap, &p)) {
        image.nWidth = p.nWidth;
        image.nHeight = p.nHeight;
        for (int y = 0; y < p.nHeight; ++y) {
            image.pixels.insert(image.pixels.end(), p.pPixels + y * p.nStride,
                                p.pPixels + y * p.nStride + p.nWidth);
        }
    }
    return image;
}

bool WritePng(const std::string& path, const PixelImage& image) {
    std::vector<uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (uint32_t px : image.pixels) {
        rgb.push_back(static_cast<uint8_t>(px >> 16));
        rgb.push_back(static_cast<uint8_t>(px >> 8));
        rgb.push_back(static_cast<uint8_t>(px));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.nWidth);
    png.height = static_cast<png_uint_32>(image.nHeight);
    png.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr);
    png_image_free(&png);
    return ok != 0;
}

bool ReadPng(const std::string& path, PixelImage* pImage) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    pImage->nWidth = static_cast<int>(png.width);
    pImage->nHeight = static_cast<int>(png.height);
    pImage->pixels.clear();
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        pImage->pixels.push_back((uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) |
                                 rgb[i + 2]);
    }
    return true;
}

std::string CompareWithGolden(const PixelImage& image, const std::string& path) {
    const char* pRegenerate = std::getenv("TARVO_REGENERATE_GOLDEN");
    if (pRegenerate != nullptr && std::strcmp(pRegenerate, "1") == 0) {
        return WritePng(path, image) ? "" : "could not write " + path;
    }
    PixelImage golden;
    if (!ReadPng(path, &golden)) {
        return "no reference image " + path +
               " (run the test with TARVO_REGENERATE_GOLDEN=1 to create it)";
    }
    if (golden.nWidth == image.nWidth && golden.nHeight == image.nHeight &&
        golden.pixels == image.pixels) {
        return "";
    }
    // The difference: unchanged pixels dimmed, differing ones in red.
    PixelImage diff = image;
    size_t nDiffering = 0;
    for (size_t i = 0; i < diff.pixels.size(); ++i) {
        const bool bSame = i < golden.pixels.size() && golden.nWidth == image.nWidth &&
                           golden.pixels[i] == image.pixels[i];
        nDiffering += bSame ? 0 : 1;
        diff.pixels[i] = bSame ? (image.pixels[i] >> 2) & 0x3F3F3F : 0xFF0000;
    }
    const std::string stem =
        path.size() > 4 && path.ends_with(".png") ? path.substr(0, path.size() - 4) : path;
    const std::string actualPath = stem + ".actual.png";
    const std::string diffPath = stem + ".diff.png";
    WritePng(actualPath, image);
    WritePng(diffPath, diff);
    return "image differs from " + path + " in " + std::to_string(nDiffering) +
           " pixels; actual: " + actualPath + ", difference: " + diffPath +
           " (TARVO_REGENERATE_GOLDEN=1 rewrites the reference)";
}
