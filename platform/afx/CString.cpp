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
