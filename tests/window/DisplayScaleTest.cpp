// The window's integer scale: where it comes from, in which order, how a
// bad override is refused, how it yields to a small screen, and the
// nearest-neighbour enlargement that keeps every pixel a sharp square.
#include "drivers/sdl/DisplayScale.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(DisplayScale, TheOverrideIsAWholeNumberInRange) {
    struct Case {
        const char* pValue;
        bool bOk;
        int nScale;
    };
    const Case cases[] = {
        {nullptr, true, 0}, {"", true, 0},    {"1", true, 1},   {"2", true, 2},
        {"4", true, 4},     {"0", false, 0},  {"5", false, 0},  {"-2", false, 0},
        {"2.0", false, 0},  {" 2", false, 0}, {"2x", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pValue != nullptr ? c.pValue : "(unset)");
        int nScale = -1;
        std::string error;
        EXPECT_EQ(ParseScaleOverride(c.pValue, nScale, error), c.bOk);
        EXPECT_EQ(nScale, c.nScale);
        if (!c.bOk) {
            EXPECT_EQ(error.rfind("TARVO_SCALE='", 0), 0u) << error;
            EXPECT_NE(error.find("1 to 4"), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
    // A long or unprintable value is cut and made printable in the message.
    int nScale = 0;
    std::string error;
    const std::string longValue(500, 'x');
    EXPECT_FALSE(ParseScaleOverride(longValue.c_str(), nScale, error));
    EXPECT_LT(error.size(), 120u);
    EXPECT_FALSE(ParseScaleOverride("2\x1b[31m", nScale, error));
    EXPECT_EQ(error.find('\x1b'), std::string::npos);
    // A value that looks like a place in the message's text is shown as given.
    EXPECT_FALSE(ParseScaleOverride("{1}", nScale, error));
    EXPECT_EQ(error, "TARVO_SCALE='{1}': expected a whole number from 1 to 4");
}

TEST(DisplayScale, TheDesktopSaysItsScale) {
    EXPECT_EQ(ScaleFromGdk(nullptr), 0);
    EXPECT_EQ(ScaleFromGdk("2"), 2);
    EXPECT_EQ(ScaleFromGdk("1.5"), 0); // not a whole scale: left to the others
    EXPECT_EQ(ScaleFromGdk("9"), 0);
    struct Case {
        const char* pResources;
        int nScale;
    };
    const Case cases[] = {
        {"", 0},
        {"Xft.antialias:\t1\nXft.dpi:\t192\n", 2},
        {"Xft.dpi:\t96\n", 1},
        {"Xft.dpi:\t144\n", 1}, // one and a half: whole scales only
        {"Xft.dpi: 288", 3},
        {"Xft.dpi:\t72\n", 0},
        {"Xft.dpi:\tlots\n", 0},
        {"Xft.dpi:\t9600\n", 4},
        {"XXft.dpi:\t192\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pResources);
        EXPECT_EQ(ScaleFromXResources(c.pResources), c.nScale);
    }
}

TEST(DisplayScale, FirstSourceWinsAndTheWindowFitsTheScreen) {
    struct Case {
        const char* pName;
        int nOverride, nGdk, nXft, nFitWidth, nFitHeight;
        int nScale;
    };
    const Case cases[] = {
        {"nothing said", 0, 0, 0, 0, 0, 1},
        {"Xft.dpi alone", 0, 0, 2, 0, 0, 2},
        {"GDK_SCALE before Xft.dpi", 0, 3, 2, 0, 0, 3},
        {"the override before both", 1, 3, 2, 0, 0, 1},
        {"too tall for 3", 0, 3, 0, 3000, 1600, 2},
        {"too small for 2", 2, 0, 0, 800, 600, 1},
        {"exactly fits", 2, 0, 0, 960, 1152, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        EXPECT_EQ(ChooseScale(c.nOverride, c.nGdk, c.nXft, 480, 576, c.nFitWidth, c.nFitHeight),
                  c.nScale);
    }
}

TEST(DisplayScale, EachPixelBecomesASquare) {
    const std::vector<uint32_t> src = {1, 2, 3, 4, 5, 6}; // 3 x 2
    std::vector<uint32_t> dst;
    ScaleNearest(src.data(), 3, 2, 2, dst);
    const std::vector<uint32_t> expected = {1, 1, 2, 2, 3, 3, //
                                            1, 1, 2, 2, 3, 3, //
                                            4, 4, 5, 5, 6, 6, //
                                            4, 4, 5, 5, 6, 6};
    EXPECT_EQ(dst, expected);
    ScaleNearest(src.data(), 3, 2, 1, dst);
    EXPECT_EQ(dst, src);
}

} // namespace
