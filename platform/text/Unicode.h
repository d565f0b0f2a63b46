// Conversions between the UTF-16 the windowing and drawing code hold and
// the UTF-8 that Linux reads and prints, in one place, so that a surrogate
// pair or a malformed byte means the same thing on every path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementChar = 0xFFFD;

inline constexpr bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c < 0xE000;
}

// The code point at text[i], moving i past it (i < text.size()). A pair of
// surrogates is one code point; a lone surrogate is returned as it is, for
// the caller to draw or replace.
inline char32_t NextCodePoint(std::u16string_view text, size_t& i) {
    const char32_t c = text[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000) {
        return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    }
    return c;
}

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-8 as UTF-16; a byte that starts no well-formed sequence (overlong,
// beyond Unicode, a surrogate, cut short) becomes U+FFFD and alone is
// skipped.
std::u16string Utf8ToUtf16(std::string_view text);
