#include "platform/png/Png.h"

#include "platform/file/ReplacingFile.h"
#include "platform/text/Quote.h"

#include <png.h>
#include <vector>

namespace {

bool WriteSamples(const std::string& path, const uint8_t* pSamples, int nWidth, int nHeight,
                  png_uint_32 nFormat, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(nWidth);
    image.height = static_cast<png_uint_32>(nHeight);
    image.format = nFormat;
    const std::string prefix = "cannot write " + Quote(path, kMaxQuotedPathChars) + ": ";
    CReplacingFile file;
    std::string why;
    if (!file.Open(path, why)) {
        error = prefix + why;
        return false;
    }
    const int ok = png_image_write_to_stdio(&image, file.Stream(), 0, pSamples, 0, nullptr);
    png_image_free(&image);
    if (ok == 0) {
        error = prefix + image.message;
        return false;
    }
    if (!file.Commit(why)) {
        error = prefix + why;
        return false;
    }
    return true;
}

} // namespace

bool WritePng(const std::string& path, const uint32_t* pPixels, int nWidth, int nHeight,
              std::string& error) {
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3);
    for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(nWidth) * nHeight; ++i) {
        rgb.push_back(static_cast<uint8_t>(pPixels[i] >> 16));
        rgb.push_back(static_cast<uint8_t>(pPixels[i] >> 8));
        rgb.push_back(static_cast<uint8_t>(pPixels[i]));
    }
    return WriteSamples(path, rgb.data(), nWidth, nHeight, PNG_FORMAT_RGB, error);
}

bool WriteRgbaPng(const std::string& path, const uint8_t* pRgba, int nWidth, int nHeight,
                  std::string& error) {
    return WriteSamples(path, pRgba, nWidth, nHeight, PNG_FORMAT_RGBA, error);
}
