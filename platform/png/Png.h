// Writing PNG files, 8 bits a sample. The file is written beside its
// target and renamed over it only when whole: a failed write leaves the
// target as it was, and nothing that the call did not create is removed.
#pragma once

#include <cstdint>
#include <string>

// Writes 0x00RRGGBB pixels, top-down rows of nWidth, as an RGB PNG; false
// with a one-line reason.
bool WritePng(const std::string& path, const uint32_t* pPixels, int nWidth, int nHeight,
              std::string& error);
// Writes top-down rows of R, G, B, A bytes as an RGBA PNG; false with a
// one-line reason.
bool WriteRgbaPng(const std::string& path, const uint8_t* pRgba, int nWidth, int nHeight,
                  std::string& error);
