#include "platform/text/Unicode.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Walking UTF-16 by code point: a pair is one, a lone surrogate of either
// kind (at the end, before a non-low unit, a low one first) is itself.
TEST(Utf16, WalksByCodePointAndLeavesLoneSurrogatesAlone) {
    struct Case {
        std::u16string_view text;
        std::vector<char32_t> expected;
    };
    const Case cases[] = {
        {u"", {}},
        {u"A\u00E9\u20AC", {U'A', 0xE9, 0x20AC}},
        {u"\U0001F50A!", {0x1F50A, U'!'}},
        {std::u16string_view(u"\xD83D", 1), {0xD83D}},
        {std::u16string_view(u"\xD83D"
                             u"A",
                             2),
         {0xD83D, U'A'}},
        {std::u16string_view(u"\xDD0A\xD83D", 2), {0xDD0A, 0xD83D}},
        {std::u16string_view(u"\xD83D\xD83D\xDD0A", 3), {0xD83D, 0x1F50A}},
    };
    for (const Case& c : cases) {
        std::vector<char32_t> walked;
        for (size_t i = 0; i < c.text.size();) {
            walked.push_back(NextCodePoint(c.text, i));
        }
        EXPECT_EQ(walked, c.expected) << "case " << (&c - cases);
    }
}

// Printed as UTF-8, a lone surrogate is U+FFFD (whose bytes are EF BF BD)
// and a pair one four-byte sequence; read back, well-formed text is
// unchanged.
TEST(Utf16, BecomesUtf8WithLoneSurrogatesReplaced) {
    struct Case {
        std::u16string_view text;
        std::string_view utf8;
    };
    const Case cases[] = {
        {u"Done", "Done"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F50A", "\xF0\x9F\x94\x8A"},
        {std::u16string_view(u"a\xD83D"
                             u"b",
                             3),
         "a\xEF\xBF\xBD"
         "b"},
        {std::u16string_view(u"\xDD0A", 1), "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(c.text), c.utf8) << "case " << (&c - cases);
    }
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(u"x\U0001F50A\u00E9")), u"x\U0001F50A\u00E9");
}

} // namespace
