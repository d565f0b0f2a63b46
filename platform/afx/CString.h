// The framework's wide-character string, as far as the product uses it:
// UTF-16 text with a buffer that a driver or API can write into directly.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(LPCWSTR psz) : m_str(psz != nullptr ? psz : u"") {}
    CString(std::u16string_view str) : m_str(str) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    // A writable buffer of at least nMinLength characters plus a terminator.
    // The text keeps its characters; new ones are zero.
    LPWSTR GetBuffer(int nMinLength);
    // Ends buffer access. nNewLength < 0 takes the text up to the first zero
    // character, never beyond the buffer's end.
    void ReleaseBuffer(int nNewLength = -1);

    operator LPCWSTR() const { return m_str.c_str(); }
    const std::u16string& Str() const { return m_str; }
    // The text as UTF-8, for Linux output.
    std::string ToUtf8() const;
    // UTF-8 text as a CString; a malformed sequence becomes U+FFFD.
    static CString FromUtf8(std::string_view utf8);

    CString& operator+=(std::u16string_view str) {
        m_str += str;
        return *this;
    }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCWSTR b) { return a.m_str == (b ? b : u""); }

private:
    std::u16string m_str;
};
