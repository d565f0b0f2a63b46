// The lag as every output gives it: the screen's three lines (which the
// headless run prints), the clipboard, and the measure report's text, CSV
// and JSON. They round through one function, so awkward lags (halves,
// negatives, -0, the window's ends) must come out the same in each; and the
// text catalog they are worded from.
#include "measure/LagText.h"

#include "PanelFixture.h"
#include "app/MeasureReport.h"
#include "measure/TextCatalog.h"
#include "ui/MeasurePanel.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

TEST(FixedFigure, RoundsHalvesAwayFromZeroAndNeverShowsMinusZero) {
    struct Case {
        double dValue;
        int nDecimals;
        const char* expected;
    };
    const Case cases[] = {
        {1.25, 1, "1.3"}, // printf alone gives 1.2: halves to even
        {-1.25, 1, "-1.3"},  {0.125, 2, "0.13"},   {2.5, 0, "3"},
        {-0.0, 1, "0.0"},    {-0.04, 1, "0.0"}, // rounds to zero: no sign left to show
        {-0.05, 1, "-0.1"},  {9.96, 1, "10.0"}, // carries into a new digit
        {10.0, 3, "10.000"}, {-6.0206, 1, "-6.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedFigure(c.dValue, c.nDecimals), c.expected)
            << c.dValue << " to " << c.nDecimals;
    }
    // A value past any lag is written whole, not cut at a buffer's end.
    const std::string huge = FixedFigure(1e300, 1);
    EXPECT_EQ(huge.size(), 303u) << huge;
    EXPECT_EQ(huge.substr(0, 4), "1000");
    EXPECT_EQ(huge.substr(huge.size() - 2), ".0");
}

// A found lag of these seconds, as the engine hands it on.
ImpulseResult Lag(double dSeconds) {
    ImpulseResult r;
    r.found = true;
    r.lagSeconds = dSeconds;
    r.lagSamples = static_cast<int32_t>(dSeconds * kResultSampleRate);
    return r;
}

struct ScreenPanel {
    explicit ScreenPanel(CMeasureSource* pSource) : panel(&w.window, pSource) {
        panel.AddItems(nullptr);
    }
    PanelWindow w{480, 536};
    CMeasurePanel panel;
};

TEST(LagText, EveryOutputGivesTheSameFigures) {
    struct Case {
        const char* pName;
        double dSeconds;
        // The screen's precision (screen, headless run, clipboard, text).
        const char* ms;
        const char* feet;
        const char* meters;
        // The machine formats' (CSV, JSON).
        const char* ms3;
        const char* feet3;
        const char* meters3;
    };
    const Case cases[] = {
        {"no lag", 0.0, "0.0", "0.00", "0.00", "0.000", "0.000", "0.000"},
        {"minus zero", -0.0, "0.0", "0.00", "0.00", "0.000", "0.000", "0.000"},
        {"one sample", 1.0 / 44100, "0.0", "0.03", "0.01", "0.023", "0.026", "0.008"},
        {"one sample early", -1.0 / 44100, "0.0", "-0.03", "-0.01", "-0.023", "-0.026", "-0.008"},
        // 1.25 ms exactly: a half at the screen's one decimal.
        {"a half", 0.00125, "1.3", "1.41", "0.43", "1.250", "1.415", "0.431"},
        {"a half, negative", -0.00125, "-1.3", "-1.41", "-0.43", "-1.250", "-1.415", "-0.431"},
        {"rounds up a digit", 0.00999, "10.0", "11.31", "3.45", "9.990", "11.306", "3.446"},
        {"the simulator's", 441.0 / 44100, "10.0", "11.32", "3.45", "10.000", "11.317", "3.450"},
        // The window is one second: its last sample and its end.
        {"the window's last sample", 44099.0 / 44100, "1000.0", "1131.67", "344.95", "999.977",
         "1131.674", "344.952"},
        {"the window's end", 1.0, "1000.0", "1131.70", "344.96", "1000.000", "1131.700", "344.960"},
    };
    const ReportSetting text{MeasureFormat::Text, "in", "out"};
    const ReportSetting csv{MeasureFormat::Csv, "in", "out"};
    const ReportSetting json{MeasureFormat::Json, "in", "out"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        const ImpulseResult result = Lag(c.dSeconds);
        const std::string line = std::string(c.ms) + " ms, " + c.feet + " ft, " + c.meters + " m";

        // The screen, as the tick shows the engine's lag; the headless run
        // prints these lines as they are.
        CFakeMeasureSource source;
        ScreenPanel screen(&source);
        source.m_bHaveResult = true;
        source.m_result = result;
        screen.panel.Update();
        EXPECT_EQ(screen.panel.m_pMilliseconds->m_strText.ToUtf8(),
                  std::string("Milliseconds: ") + c.ms);
        EXPECT_EQ(screen.panel.m_pFeet->m_strText.ToUtf8(), std::string("Feet: ") + c.feet);
        EXPECT_EQ(screen.panel.m_pMeters->m_strText.ToUtf8(), std::string("Meters: ") + c.meters);
        // The clipboard holds a lag only when one was found: never zero
        // nor negative.
        if (c.dSeconds > 0.0) {
            EXPECT_EQ(CopyText(screen.panel), line);
        }

        EXPECT_NE(ReportMeasurement(text, 1, result).find(" samples, " + line + "\n"),
                  std::string::npos)
            << ReportMeasurement(text, 1, result);
        const std::string row = ReportMeasurement(csv, 1, result);
        EXPECT_NE(row.find(std::string(",") + c.ms3 + "," + c.feet3 + "," + c.meters3 + ","),
                  std::string::npos)
            << row;
        // As written, not only as parsed: the decimals are part of the format.
        const std::string document = JsonEntryDocument(json, 1, result, "");
        const nlohmann::json entry = nlohmann::json::parse(document, nullptr, false);
        ASSERT_FALSE(entry.is_discarded()) << document;
        for (const auto& [key, figure] :
             {std::pair{"lag_ms", c.ms3}, {"lag_ft", c.feet3}, {"lag_m", c.meters3}}) {
            EXPECT_NE(document.find(std::string("\"") + key + "\": " + figure + ",\n"),
                      std::string::npos)
                << key << " in " << document;
            EXPECT_EQ(entry[key], nlohmann::json::parse(figure)) << key;
        }
    }
}

TEST(TextCatalog, EveryTextIsThereAndOutsideTheTableIsEmpty) {
    for (size_t i = 0; i < static_cast<size_t>(TextId::Count); ++i) {
        EXPECT_STRNE(UserText(static_cast<TextId>(i)), "") << "text " << i;
    }
    EXPECT_STREQ(UserText(TextId::Count), "");
    EXPECT_STREQ(UserText(static_cast<TextId>(60000)), "");
}

TEST(TextCatalog, FillsEachPlaceOnceAndLeavesSlipsVisible) {
    struct Case {
        const char* pText;
        std::initializer_list<std::string_view> args;
        const char* expected;
    };
    const Case cases[] = {
        {"{0} ms, {1} ft", {"10.0", "11.32"}, "10.0 ms, 11.32 ft"},
        // A language may put the places in another order, or use one twice.
        {"{1} / {0} / {1}", {"a", "b"}, "b / a / b"},
        // An argument's own braces are not places.
        {"{0} {1}", {"{1}", "b"}, "{1} b"},
        // A place without an argument, and braces that are no place.
        {"{0} and {2}", {"x"}, "x and {2}"},
        {"{x} {10} { {", {"a", "b"}, "{x} {10} { {"},
        {"{", {"a"}, "{"},
        {"ends with {0}", {"it"}, "ends with it"},
        {"", {"a"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FillPlaces(c.pText, c.args), c.expected) << c.pText;
    }
    EXPECT_EQ(FillText(TextId::LagLine, {"1.0", "1.13", "0.34"}), "1.0 ms, 1.13 ft, 0.34 m");
}

// A slip in the table (a brace that opens no place, a place numbered past
// a gap) would show in the user's line rather than fail anywhere else: the
// places of each text run from {0} up without a gap, and every brace is one.
// The program's name goes before its lines, so no text starts with it.
TEST(TextCatalog, EachTextsPlacesRunFromZeroAndNoTextNamesTheProgram) {
    for (size_t i = 0; i < static_cast<size_t>(TextId::Count); ++i) {
        const std::string_view text = UserText(static_cast<TextId>(i));
        bool bUsed[10] = {};
        for (size_t n = 0; n < text.size(); ++n) {
            if (text[n] != '{' && text[n] != '}') {
                continue;
            }
            const bool bPlace = text[n] == '{' && n + 2 < text.size() && text[n + 1] >= '0' &&
                                text[n + 1] <= '9' && text[n + 2] == '}';
            ASSERT_TRUE(bPlace) << "text " << i << " has a stray brace: " << text;
            bUsed[text[n + 1] - '0'] = true;
            n += 2;
        }
        bool* pFirstUnused = std::find(std::begin(bUsed), std::end(bUsed), false);
        EXPECT_EQ(std::find(pFirstUnused, std::end(bUsed), true), std::end(bUsed))
            << "text " << i << " skips a place: " << text;
        EXPECT_NE(text.substr(0, 7), "tarvo: ") << "text " << i;
    }
}

} // namespace
