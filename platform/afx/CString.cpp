#include "platform/afx/CString.h"

#include <algorithm>

LPWSTR CString::GetBuffer(int nMinLength) {
    if (nMinLength > GetLength()) {
        m_str.resize(static_cast<size_t>(nMinLength), u'\0');
    }
    return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength) {
    size_t nLength = m_str.size();
    if (nNewLength < 0) {
        nLength = static_cast<size_t>(std::find(m_str.begin(), m_str.end(), u'\0') - m_str.begin());
    } else {
        nLength = std::min(nLength, static_cast<size_t>(nNewLength));
    }
    m_str.resize(nLength);
}

std::string CString::ToUtf8() const {
    std::string out;
    out.reserve(m_str.size());
    for (size_t i = 0; i < m_str.size(); ++i) {
        char32_t c = m_str[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < m_str.size() && m_str[i + 1] >= 0xDC00 &&
            m_str[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (m_str[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate
        }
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
    return out;
}

namespace {

// The code point starting at utf8[i], advancing i past it; U+FFFD for a
// byte that starts no well-formed sequence (it alone is skipped).
char32_t DecodeUtf8(std::string_view utf8, size_t& i) {
    const auto lead = static_cast<unsigned char>(utf8[i++]);
    if (lead < 0x80) {
        return lead;
    }
    const int nTrail = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (nTrail < 0 || lead >= 0xF5 || i + static_cast<size_t>(nTrail) > utf8.size()) {
        return 0xFFFD;
    }
    char32_t c = lead & (0x3F >> nTrail);
    for (int k = 0; k < nTrail; ++k) {
        const auto trail = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
        if ((trail & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        c = (c << 6) | (trail & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[nTrail] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
        return 0xFFFD; // overlong, beyond Unicode, or a surrogate
    }
    i += static_cast<size_t>(nTrail);
    return c;
}

} // namespace

CString CString::FromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = DecodeUtf8(utf8, i);
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return CString(out);
}
