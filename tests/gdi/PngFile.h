// PNG files for pixel tests: reading them (the program only writes PNGs,
// through platform/png), and the golden-image comparison.
#pragma once

#include "platform/gdi/GdiSurface.h"
#include "platform/png/Png.h"

#include <cstdint>
#include <string>
#include <vector>

struct PixelImage {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top-down
};

PixelImage CopyPixels(HBITMAP hBitmap);
bool WritePng(const std::string& path, const PixelImage& image);
bool ReadPng(const std::string& path, PixelImage* pImage);

struct PngHeader {
    int nWidth = 0;
    int nHeight = 0;
    bool bAlpha = false;
};
// The header of a PNG held in memory; false when it is not a PNG.
bool ReadPngHeader(const void* pData, size_t nBytes, PngHeader* pHeader);

// Compares an image with the reference PNG at path. On a mismatch writes
// the actual image and a difference image beside the reference (for x.png:
// x.actual.png and x.diff.png) and returns a message naming them; an empty
// string means equal. With TARVO_REGENERATE_GOLDEN=1 in the environment the
// reference is rewritten instead and the comparison passes.
std::string CompareWithGolden(const PixelImage& image, const std::string& path);
