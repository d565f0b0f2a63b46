// CString's conversions to and from UTF-8, which carry the screen's texts
// from the narrow strings they are made as.
#include "platform/afx/CString.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// As the cases show, each byte of an ill-formed sequence becomes its own U+FFFD. Examples: a
// cut-short E2 80 gives two, an encoded surrogate gives three, and a code point beyond U+10FFFF
// gives four.
TEST(CStringUtf8, ReadsWellFormedTextAndReplacesWhatIsNot) {
    struct Case {
        const char* pName;
        std::string utf8;
        std::u16string expected;
    };
    const Case cases[] = {
        {"empty", "", u""},
        {"ASCII", "Input 1: swap", u"Input 1: swap"},
        {"two bytes", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"three bytes", "\xE2\x80\x93", u"\u2013"},
        {"four bytes, a surrogate pair", "\xF0\x9F\x94\x8A", u"\U0001F50A"},
        {"a lone continuation byte",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"a sequence cut short", "a\xE2\x80", u"a\uFFFD\uFFFD"},
        {"an overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond Unicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        EXPECT_EQ(CString::FromUtf8(c.utf8).Str(), c.expected);
    }
}

// Only well-formed text can survive the round trip, since replaced bytes cannot come back.
TEST(CStringUtf8, WellFormedTextSurvivesTheRoundTrip) {
    const std::string text = "Lag \xE2\x89\xA4 20 ms \xF0\x9F\x94\x8A caf\xC3\xA9";
    EXPECT_EQ(CString::FromUtf8(text).ToUtf8(), text);
}

} // namespace
