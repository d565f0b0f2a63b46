/*
 * Moves pixels between bitmaps, PNG files and reference images for the drawing tests. CopyPixels
 * flattens a bitmap's rows into a PixelImage of 0xRRGGBB values. ReadPng decodes a file through
 * libpng's simplified API into that same layout, so CompareWithGolden can compare the two vectors
 * directly. ReadPngHeader reads only the size and the alpha flag from memory. CompareWithGolden
 * returns an empty string on a match; otherwise it writes the actual and difference images beside
 * the reference and returns a message naming them.
 */
#include "PngFile.h"

#include <cstdlib>
#include <cstring>
#include <png.h>

// When GetBitmapPixels fails, the PixelImage is returned just as it was default-constructed.
PixelImage CopyPixels(HBITMAP hBitmap) {
    PixelImage image;
    GDI_PIXELS p{};
    if (GetBitmapPixels(hBitmap, &p)) {
        image.nWidth = p.nWidth;
        image.nHeight = p.nHeight;
        for (int y = 0; y < p.nHeight; ++y) {
            // Only nWidth values are taken from each row, so any padding between nWidth and
            // nStride is left out of the flat image.
            image.pixels.insert(image.pixels.end(), p.pPixels + y * p.nStride,
                                p.pPixels + y * p.nStride + p.nWidth);
        }
    }
    return image;
}

bool WritePng(const std::string& path, const PixelImage& image) {
    std::string error;
    // The error text is dropped, so callers learn only whether the write succeeded.
    return WritePng(path, image.pixels.data(), image.nWidth, image.nHeight, error);
}

bool ReadPng(const std::string& path, PixelImage* pImage) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return false;
    }
    // With PNG_FORMAT_RGB set, libpng converts every input to three bytes a pixel with no alpha,
    // which is the step the packing loop below assumes.
    png.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on the format, so it must be computed after the format is set; the
    // row stride of 0 passed below means packed rows.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    pImage->nWidth = static_cast<int>(png.width);
    pImage->nHeight = static_cast<int>(png.height);
    pImage->pixels.clear();
    // Each R, G, B triple becomes one 0xRRGGBB value, the layout CopyPixels produces; the i + 2
    // bound stops short of a trailing partial triple.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        pImage->pixels.push_back((uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) |
                                 rgb[i + 2]);
    }
    return true;
}

bool ReadPngHeader(const void* pData, size_t nBytes, PngHeader* pHeader) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, pData, nBytes)) {
        return false;
    }
    *pHeader = PngHeader{static_cast<int>(png.width), static_cast<int>(png.height),
                         (png.format & PNG_FORMAT_FLAG_ALPHA) != 0};
    // Only the header was read, so the state opened by begin_read is freed here rather than by a
    // finish call.
    png_image_free(&png);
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
        // When the widths differ, every pixel counts as differing, and pixels past the end of the
        // golden image always do.
        const bool bSame = i < golden.pixels.size() && golden.nWidth == image.nWidth &&
                           golden.pixels[i] == image.pixels[i];
        nDiffering += bSame ? 0 : 1;
        // Shifting right by two and masking with 0x3F3F3F quarters each channel without bits
        // spilling across channels: 0xFFFFFF becomes 0x3F3F3F.
        diff.pixels[i] = bSame ? (image.pixels[i] >> 2) & 0x3F3F3F : 0xFF0000;
    }
    // For a path such as "a/b.png" the stem is "a/b", so the outputs are "a/b.actual.png" and
    // "a/b.diff.png".
    const std::string stem =
        path.size() > 4 && path.ends_with(".png") ? path.substr(0, path.size() - 4) : path;
    const std::string actualPath = stem + ".actual.png";
    const std::string diffPath = stem + ".diff.png";
    // Write failures are ignored; the message names the paths either way.
    WritePng(actualPath, image);
    WritePng(diffPath, diff);
    return "image differs from " + path + " in " + std::to_string(nDiffering) +
           " pixels; actual: " + actualPath + ", difference: " + diffPath +
           " (TARVO_REGENERATE_GOLDEN=1 rewrites the reference)";
}
