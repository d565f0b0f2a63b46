/*
 * Writes 8-bit RGB or RGBA PNG files. The image is encoded into memory with libpng's simplified
 * API and then written to a CReplacingFile, which is committed only after every byte was written.
 * Every failure becomes one line that starts with the quoted path.
 */
#include "platform/png/Png.h"

#include "platform/file/ReplacingFile.h"
#include "platform/text/Quote.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

namespace {

// Encodes into memory first: libpng's own writer reports a failed write
// as "Write Error" and loses its cause, while a plain write of the bytes
// keeps errno for the message ("No space left on device").
bool Encode(png_image& image, const uint8_t* pSamples, std::vector<uint8_t>& bytes,
            std::string& why) {
    // The first call passes a null buffer and only asks for the size that the encoded image needs.
    png_alloc_size_t nSize = 0;
    if (png_image_write_to_memory(&image, nullptr, &nSize, 0, pSamples, 0, nullptr) == 0) {
        why = image.message;
        return false;
    }
    bytes.resize(nSize);
    if (png_image_write_to_memory(&image, bytes.data(), &nSize, 0, pSamples, 0, nullptr) == 0) {
        why = image.message;
        return false;
    }
    // Trimmed to the size that the second call reports having written.
    bytes.resize(nSize);
    return true;
}

bool WriteSamples(const std::string& path, const uint8_t* pSamples, int nWidth, int nHeight,
                  png_uint_32 nFormat, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(nWidth);
    image.height = static_cast<png_uint_32>(nHeight);
    image.format = nFormat;
    const std::string prefix = "cannot write " + Quote(path, kMaxQuotedPathChars) + ": ";
    std::vector<uint8_t> bytes;
    std::string why;
    const bool bEncoded = Encode(image, pSamples, bytes, why);
    // Freed whether or not encoding succeeded, and before why is used, since why already holds a
    // copy of image.message.
    png_image_free(&image);
    if (!bEncoded) {
        error = prefix + why;
        return false;
    }
    CReplacingFile file;
    if (!file.Open(path, why)) {
        error = prefix + why;
        return false;
    }
    // The bytes go out in one fwrite. A short count is the only check, and the file is left
    // uncommitted on that path.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size()) {
        // errno is read right after the failed fwrite, so the reason names the system's cause.
        error = prefix + "cannot write: " + std::strerror(errno);
        return false; // the new file goes with file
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
    // Three bytes per pixel, reserved up front, so the loop's push_back calls do not reallocate.
    rgb.reserve(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3);
    // The pixel count is computed in ptrdiff_t, so width times height is not limited to int.
    for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(nWidth) * nHeight; ++i) {
        // 0x00336699 gives the bytes 0x33, 0x66, 0x99; the top byte is dropped.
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
