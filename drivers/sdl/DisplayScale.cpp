/*
 * Turns the scale sources into one whole window scale and enlarges pictures by it. The sources are
 * a user's override string, a GDK integer and the Xft.dpi line of an X resource string. Each
 * parser yields 0 for "not given". ChooseScale takes the first non-zero source and lowers it until
 * the window fits. ScaleNearest then repeats every pixel into a square of that size.
 */
#include "drivers/sdl/DisplayScale.h"

#include "measure/TextCatalog.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

namespace {

// A whole number 1..kMaxWindowScale, the whole text; 0 otherwise.
int WholeScale(std::string_view text) {
    int nValue = 0;
    // from_chars takes no leading blanks or '+', and the end check refuses trailing text, so "2x",
    // " 2" and "+2" all give 0, as do "0" and "5".
    const auto [pEnd, ec] = std::from_chars(text.data(), text.data() + text.size(), nValue);
    if (ec != std::errc() || pEnd != text.data() + text.size() || nValue < 1 ||
        nValue > kMaxWindowScale) {
        return 0;
    }
    return nValue;
}

std::string_view Trim(std::string_view text) {
    // Leading space and tab are cut, and at the end a carriage return too; " 2\r" becomes "2" and
    // an all-blank text becomes empty.
    const size_t nFirst = text.find_first_not_of(" \t");
    if (nFirst == std::string_view::npos) {
        return {};
    }
    const size_t nLast = text.find_last_not_of(" \t\r");
    return text.substr(nFirst, nLast - nFirst + 1);
}

} // namespace

bool ParseScaleOverride(const char* pszValue, int& nScale, std::string& error) {
    nScale = 0;
    if (pszValue == nullptr || *pszValue == 0) {
        return true;
    }
    constexpr size_t kShown = 32; // a long value is cut, not echoed whole
    // Reading at most kShown + 1 characters bounds the scan and still shows whether the value was
    // longer than what is echoed.
    const std::string_view value(pszValue, strnlen(pszValue, kShown + 1));
    nScale = WholeScale(value);
    if (nScale == 0) {
        std::string shown(value.substr(0, kShown));
        for (char& c : shown) {
            // Control characters become '?' so that the message stays on one line.
            c = static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
        }
        error = FillText(TextId::WindowScaleExpected,
                         {"TARVO_SCALE='" + shown + (value.size() > kShown ? "...'" : "'"),
                          std::to_string(kMaxWindowScale)});
        return false;
    }
    return true;
}

int ScaleFromGdk(const char* pszValue) {
    return pszValue != nullptr ? WholeScale(Trim(pszValue)) : 0;
}

int ScaleFromXResources(std::string_view resources) {
    constexpr std::string_view kKey = "Xft.dpi:";
    while (!resources.empty()) {
        const size_t nEnd = resources.find('\n');
        const std::string_view line = resources.substr(0, nEnd);
        resources =
            nEnd == std::string_view::npos ? std::string_view() : resources.substr(nEnd + 1);
        // The key must begin the line, with no blanks before it.
        if (line.substr(0, kKey.size()) != kKey) {
            continue;
        }
        const std::string_view value = Trim(line.substr(kKey.size()));
        double dDpi = 0.0;
        const auto [pEnd, ec] = std::from_chars(value.data(), value.data() + value.size(), dDpi);
        // The negated comparison also refuses a NaN, which from_chars can parse.
        if (ec != std::errc() || pEnd != value.data() + value.size() || !(dDpi >= 96.0)) {
            return 0; // below 96 (or no number) is no reason to scale
        }
        // Only whole scales: 144 dots an inch stays at 1, 192 is 2.
        return std::min(kMaxWindowScale, static_cast<int>(dDpi / 96.0));
    }
    return 0;
}

int ChooseScale(int nOverride, int nGdk, int nXft, int nWidth, int nHeight, int nFitWidth,
                int nFitHeight) {
    // Precedence is override, then GDK, then Xft, then 1; the clamp bounds any value a caller
    // passes in.
    int nScale = nOverride > 0 ? nOverride : nGdk > 0 ? nGdk : nXft > 0 ? nXft : 1;
    nScale = std::clamp(nScale, 1, kMaxWindowScale);
    // A fit dimension of 0 or less sets no limit. For 320x240 in 1280x700 from scale 4: 960 and
    // 720 are too tall, while 480 fits, so the result is 2.
    const auto fits = [&](int n) {
        return (nFitWidth <= 0 || nWidth * n <= nFitWidth) &&
               (nFitHeight <= 0 || nHeight * n <= nFitHeight);
    };
    // The scale stops at 1 even when one-to-one does not fit.
    while (nScale > 1 && !fits(nScale)) {
        --nScale;
    }
    return nScale;
}

void ScaleNearest(const uint32_t* pSrc, int nWidth, int nHeight, int nScale,
                  std::vector<uint32_t>& dst) {
    // The sizes are multiplied as size_t, not int.
    const size_t nOutWidth = static_cast<size_t>(nWidth) * static_cast<size_t>(nScale);
    dst.resize(nOutWidth * static_cast<size_t>(nHeight) * static_cast<size_t>(nScale));
    uint32_t* pOut = dst.data();
    for (int y = 0; y < nHeight; ++y) {
        const uint32_t* pRow = pSrc + static_cast<std::ptrdiff_t>(y) * nWidth;
        uint32_t* pFirst = pOut;
        for (int x = 0; x < nWidth; ++x) {
            // Each source pixel becomes nScale copies along the output row.
            std::fill_n(pOut, nScale, pRow[x]);
            pOut += nScale;
        }
        // The widened row is copied nScale - 1 more times below itself. At width 2 and scale 3, 6
        // values are written three times, 18 per source row. Source rows are read at a stride of
        // nWidth.
        for (int i = 1; i < nScale; ++i) {
            pOut = std::copy(pFirst, pFirst + nOutWidth, pOut);
        }
    }
}
