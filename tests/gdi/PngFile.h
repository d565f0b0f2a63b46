// Reading and writing PNG files for pixel tests, through libpng's
// simplified interface, and the golden-image comparison built on them.
#pragma once

#include "platform/gdi/GdiSurface.h"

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

// Compares an image with the reference PNG at path. On a mismatch writes
// the actual image and a difference image beside the reference (for x.png:
// x.actual.png and x.diff.png) and returns a message naming them; an empty
// string means equal. With TARVO_REGENERATE_GOLDEN=1 in the environment the
// reference is rewritten instead and the comparison passes.
std::string CompareWithGolden(const PixelImage& image, const std::string& path);
