/*
 * Implements CString's buffer access and its UTF-8 conversions, all working on the one
 * std::u16string member.
 */
#include "platform/afx/CString.h"

#include "platform/text/Unicode.h"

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
        // GetBuffer(5) on "ab" leaves "ab\0\0\0"; the scan stops at the first zero, index 2, so
        // the text shrinks back to length 2.
        nLength = static_cast<size_t>(std::find(m_str.begin(), m_str.end(), u'\0') - m_str.begin());
    } else {
        nLength = std::min(nLength, static_cast<size_t>(nNewLength));
    }
    m_str.resize(nLength);
}

std::string CString::ToUtf8() const {
    return Utf16ToUtf8(m_str);
}

CString CString::FromUtf8(std::string_view utf8) {
    return CString(Utf8ToUtf16(utf8));
}
