/*
 * Turns outside strings into printable text for one-line messages by escaping bytes and cutting
 * long values short, and decides when a path needs that treatment.
 */
#include "platform/text/Quote.h"

#include <algorithm>

namespace {

bool IsPrintableAscii(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

} // namespace

std::string Quote(std::string_view value, size_t nMaxShown) {
    constexpr const char* kHex = "0123456789abcdef";
    const size_t nShown = std::min(value.size(), nMaxShown);
    std::string out = "'";
    for (size_t i = 0; i < nShown; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        // Backslash and single quote are escaped too, so the quoted text cannot be misread: "it's"
        // shows as 'it\x27s'.
        if (IsPrintableAscii(c) && c != '\\' && c != '\'') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            // Two lowercase hex digits per byte: a newline (0x0A) becomes \x0a.
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    // The "..." goes after the closing quote: "abcdef" with nMaxShown 3 gives 'abc'....
    out += value.size() > nShown ? "'..." : "'";
    return out;
}

bool HasControlChars(std::string_view value) {
    return std::any_of(value.begin(), value.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
}

std::string PrintablePath(std::string_view path) {
    // Quoted with no limit, so the whole path is shown.
    return HasControlChars(path) ? Quote(path, path.size()) : std::string(path);
}
