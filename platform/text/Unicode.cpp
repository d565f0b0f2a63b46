/*
 * Converts between UTF-16 and UTF-8 one code point at a time. Each direction reads a code point
 * (NextCodePoint for UTF-16, DecodeUtf8 for UTF-8) and writes it, so malformed input reaches the
 * output as U+FFFD rather than as ill-formed bytes or units.
 */
#include "platform/text/Unicode.h"

namespace {

// Encodes one code point in 1 to 4 bytes, chosen by its size. It checks nothing, so callers pass
// only values up to 0x10FFFF that are not surrogates.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point starting at utf8[i], advancing i past it; U+FFFD for a
// byte that starts no well-formed sequence (it alone is skipped).
char32_t DecodeUtf8(std::string_view utf8, size_t& i) {
    const auto lead = static_cast<unsigned char>(utf8[i++]);
    if (lead < 0x80) {
        return lead;
    }
    // Leads 0x80 to 0xC1 give -1: continuation bytes, and C0 and C1, which could only start
    // overlong two-byte forms. Leads from 0xF5 up fall into the 2 branch and are refused on the
    // next line.
    const int nTrail = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (nTrail < 0 || lead >= 0xF5 || i + static_cast<size_t>(nTrail) > utf8.size()) {
        return kReplacementChar;
    }
    char32_t c = lead & (0x3F >> nTrail);
    for (int k = 0; k < nTrail; ++k) {
        const auto trail = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
        if ((trail & 0xC0) != 0x80) {
            return kReplacementChar;
        }
        c = (c << 6) | (trail & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[nTrail] || c > 0x10FFFF || IsSurrogate(c)) {
        return kReplacementChar; // overlong, beyond Unicode, or a surrogate
    }
    // Only a complete, valid sequence moves i past its trail bytes. Each refusal above has moved i
    // past the lead alone; for example E0 80 80 decodes to 0, below 0x800, and decoding resumes at
    // the first 80.
    i += static_cast<size_t>(nTrail);
    return c;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        AppendUtf8(out, IsSurrogate(c) ? kReplacementChar : c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // One UTF-8 byte never yields more than one UTF-16 unit, so text.size() is an upper bound on
    // the output length.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = DecodeUtf8(text, i);
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D and its
            // low ten bits 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}
