/*
 * Tests the report formatter through its pieces: ReportHead opens the output, ReportMeasurement
 * adds one measurement as it completes, and ReportTail closes it with a summary from
 * SummariseLags. The text, CSV and JSON formats are checked against exact strings built from fixed
 * results, so that a change in rounding, escaping or field order shows up. JSON output is also
 * parsed back with nlohmann::json. Level figures come from LevelDbfs, whose full-scale reference
 * is tested last.
 */
#include "app/MeasureReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// A found lag at 44100 samples per second. The channel figures are chosen to print round: arrival
// 5431, a peak of 16384 for -6.0 dBFS and a noise floor of 32.768 for -60.0 dBFS on input 1.
ImpulseResult Found(int32_t nLagSamples) {
    ImpulseResult r;
    r.found = true;
    r.lagSamples = nLagSamples;
    r.lagSeconds = nLagSamples / 44100.0;
    r.channel1 = {5431, 16384, 32.768, 100, true, true, false};
    // Input 2 peaks at 32767, which rounds to 0.0 dBFS, and has a noise floor of zero, which has
    // no level: it prints as "silent", as an empty CSV field or as JSON null, and this input is
    // flagged clipping.
    r.channel2 = {4990, 32767, 0.0, 0, true, true, true};
    return r;
}

// Only the reason is set; every other field keeps its default, so nothing counts as measured.
ImpulseResult NotFound(MeasureReason reason) {
    ImpulseResult r;
    r.reason = reason;
    return r;
}

// The three settings differ only in format, so the same results can be compared across text, CSV
// and JSON.
const ReportSetting kText{MeasureFormat::Text, "simulated analyser", "simulated output"};
const ReportSetting kCsv{MeasureFormat::Csv, "simulated analyser", "simulated output"};
const ReportSetting kJson{MeasureFormat::Json, "simulated analyser", "simulated output"};

// What a run prints for these results: the head, each measurement as it
// completes, and the tail.
std::string Output(const ReportSetting& setting, const std::vector<ImpulseResult>& results) {
    // Concatenates the pieces in the order a run writes them; every prefix of measurements must
    // still give a whole document.
    std::string text = ReportHead(setting);
    for (size_t i = 0; i < results.size(); ++i) {
        text += ReportMeasurement(setting, static_cast<int>(i + 1), results[i]);
    }
    return text + ReportTail(setting, results);
}

TEST(MeasureReport, TextGivesTheLagInTheScreensUnitsAndEachInputsFigures) {
    ImpulseResult clipped = Found(441);
    clipped.warning = MeasureWarning::Clipping2;
    EXPECT_EQ(ReportHead(kText), "input: simulated analyser; output: simulated output\n");
    // A name from the environment stays on its line.
    EXPECT_EQ(ReportHead({MeasureFormat::Text, "hw:0\nfound 9 of 9", "null output"}),
              "input: 'hw:0\\x0afound 9 of 9'; output: null output\n");
    // 441 samples at 44100 Hz is 10.0 ms, and 3.45 m of path at that lag; the warning's key is
    // printed in brackets after its text.
    EXPECT_EQ(ReportMeasurement(kText, 1, clipped),
              "1: 441 samples, 10.0 ms, 11.32 ft, 3.45 m; Input 2 (reference) clipping: turn its "
              "gain down [clipping_2]\n"
              "   input 1 (measured):  arrival at sample 5431, peak -6.0 dBFS, noise floor -60.0 "
              "dBFS\n"
              "   input 2 (reference): arrival at sample 4990, peak 0.0 dBFS, noise floor "
              "silent, clipping\n");
    EXPECT_EQ(ReportMeasurement(kText, 2, NotFound(MeasureReason::Swapped)),
              "2: no lag: Input 2 must hear the click first: swap the microphones [swapped]\n"
              "   input 1 (measured):  no arrival, peak silent, noise floor silent\n"
              "   input 2 (reference): no arrival, peak silent, noise floor silent\n");
    // One measurement has no summary.
    EXPECT_EQ(ReportTail(kText, {clipped}), "");
    // The mean, median and range use only the found lag, so two measurements with one lag give 441
    // throughout and a spread of 0.
    EXPECT_EQ(ReportTail(kText, {clipped, NotFound(MeasureReason::NoClick1)}),
              "found 1 of 2; lag in samples: mean 441.0, median 441.0, min 441, max 441, "
              "spread 0\n"
              "lag in ms: mean 10.000, median 10.000, min 10.000, max 10.000, spread 0.000\n");
    // A saved window is named under its measurement.
    EXPECT_NE(ReportMeasurement(kText, 3, clipped, "tarvo-20261217-173000-0003.wav")
                  .find("\n   window saved as tarvo-20261217-173000-0003.wav\n"),
              std::string::npos);
}

TEST(MeasureReport, CsvIsAHeaderAndOneRowPerMeasurementWithEmptyFieldsForNone) {
    const std::string header = ReportHead(kCsv);
    // Nineteen fields and eighteen commas; every row must have the same count.
    EXPECT_EQ(header, "measurement,found,reason,warning,lag_samples,lag_ms,lag_ft,lag_m,"
                      "input1_arrival,input1_peak_dbfs,input1_noise_dbfs,input1_clipping,"
                      "input2_arrival,input2_peak_dbfs,input2_noise_dbfs,input2_clipping,"
                      "input_device,output_device,window_file\n");
    const std::string found = ReportMeasurement(kCsv, 1, Found(441));
    const std::string none =
        ReportMeasurement(kCsv, 2, NotFound(MeasureReason::NoAnalyser), "w.wav");
    // Input 2's noise floor field is empty because zero has no level. The window file field is
    // last and empty when nothing was saved.
    EXPECT_EQ(found,
              "1,true,none,none,441,10.000,11.317,3.450,5431,-6.0,-60.0,false,4990,0.0,,true,"
              "simulated analyser,simulated output,\n");
    EXPECT_EQ(none, "2,false,no_analyser,none,,,,,,,,false,,,,false,"
                    "simulated analyser,simulated output,w.wav\n");
    // Counts separators without parsing quotes, so it is used only on rows whose device names hold
    // no comma.
    const auto fields = [](const std::string& line) {
        return std::count(line.begin(), line.end(), ',');
    };
    EXPECT_EQ(fields(found), fields(header));
    EXPECT_EQ(fields(none), fields(header));
    EXPECT_EQ(ReportTail(kCsv, {Found(441), Found(442)}), "") << "rows only";
    // A device's name may hold the separator or a quote: the field is quoted.
    const ReportSetting odd{MeasureFormat::Csv, "USB Audio (hw:CARD=USB,DEV=0)", "say \"hi\""};
    // Each field holding a comma or a quote is enclosed in quotes, and each quote inside it is
    // doubled.
    const std::string row = ReportMeasurement(odd, 1, Found(441));
    EXPECT_NE(row.find(",\"USB Audio (hw:CARD=USB,DEV=0)\",\"say \"\"hi\"\"\",\n"),
              std::string::npos)
        << row;
}

TEST(MeasureReport, JsonIsOneDocumentWithNullForWhatWasNotMeasured) {
    ImpulseResult beyond = NotFound(MeasureReason::BeyondWindow);
    // 37485 samples / 44100 Hz = 0.85 s, which the reason's text gives as 850 ms.
    beyond.longestLagSamples = 37485; // 850 ms
    const std::string text = Output(kJson, {Found(441), beyond, Found(444)});
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << text;
    ASSERT_EQ(doc["measurements"].size(), 3u);
    const nlohmann::json& first = doc["measurements"][0];
    EXPECT_EQ(first["measurement"], 1);
    EXPECT_EQ(first["found"], true);
    EXPECT_EQ(first["lag_samples"], 441);
    EXPECT_DOUBLE_EQ(first["lag_ms"].get<double>(), 10.0);
    EXPECT_DOUBLE_EQ(first["lag_ft"].get<double>(), 11.317);
    EXPECT_DOUBLE_EQ(first["lag_m"].get<double>(), 3.45);
    EXPECT_EQ(first["input1"]["role"], "measured");
    EXPECT_EQ(first["input1"]["arrival_sample"], 5431);
    EXPECT_DOUBLE_EQ(first["input1"]["peak_dbfs"].get<double>(), -6.0);
    EXPECT_DOUBLE_EQ(first["input1"]["noise_floor_dbfs"].get<double>(), -60.0);
    EXPECT_TRUE(first["input2"]["noise_floor_dbfs"].is_null());
    EXPECT_EQ(first["input2"]["clipping"], true);
    EXPECT_EQ(first["input_device"], "simulated analyser");
    EXPECT_EQ(first["output_device"], "simulated output");
    EXPECT_FALSE(first.contains("window_file")) << "nothing saved";
    const nlohmann::json& second = doc["measurements"][1];
    EXPECT_EQ(second["found"], false);
    EXPECT_EQ(second["reason"], "beyond_window");
    EXPECT_EQ(second["text"],
              "Lag beyond the window (850 ms at most): move input 1's microphone closer");
    for (const char* key : {"lag_samples", "lag_ms", "lag_ft", "lag_m"}) {
        EXPECT_TRUE(second[key].is_null()) << key;
    }
    EXPECT_TRUE(second["input1"]["arrival_sample"].is_null());
    EXPECT_TRUE(second["input1"]["peak_dbfs"].is_null());
    const nlohmann::json& summary = doc["summary"];
    EXPECT_EQ(summary["count"], 3);
    EXPECT_EQ(summary["found"], 2);
    // Only the found lags 441 and 444 count: mean and median are both 442.5, and the spread is 3.
    EXPECT_DOUBLE_EQ(summary["mean_samples"].get<double>(), 442.5);
    EXPECT_DOUBLE_EQ(summary["median_samples"].get<double>(), 442.5);
    EXPECT_EQ(summary["min_samples"], 441);
    EXPECT_EQ(summary["max_samples"], 444);
    EXPECT_EQ(summary["spread_samples"], 3);
    // One measurement: no summary.
    EXPECT_DOUBLE_EQ(summary["mean_ms"].get<double>(), 10.034);
    EXPECT_DOUBLE_EQ(summary["spread_ms"].get<double>(), 0.068);
    // One measurement: no summary.
    const nlohmann::json single = nlohmann::json::parse(Output(kJson, {beyond}));
    EXPECT_FALSE(single.contains("summary"));
}

TEST(MeasureReport, TheSummaryCountsOnlyFoundLags) {
    struct Case {
        std::vector<int32_t> lags; // -1: not found
        int nFound;
        double dMean, dMedian;
        int32_t nMin, nMax;
    };
    // The second case's mean is 1336 / 3. The third's found lags sort to 441, 444, 446, 450: their
    // mean is 1781 / 4 = 445.25 and their median is (444 + 446) / 2 = 445. With nothing found,
    // every figure is zero.
    const Case cases[] = {
        {{441, 441, 441}, 3, 441.0, 441.0, 441, 441},
        {{450, 441, 445}, 3, 445.3333333333333, 445.0, 441, 450}, // median of the sorted
        {{450, -1, 441, 444, 446}, 4, 445.25, 445.0, 441, 450},   // even: between the middle two
        {{-1, -1}, 0, 0.0, 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<ImpulseResult> results;
        for (int32_t nLag : c.lags) {
            results.push_back(nLag < 0 ? NotFound(MeasureReason::NoClick2) : Found(nLag));
        }
        const LagSummary summary = SummariseLags(results);
        // nCount counts every measurement, found or not, while nFound counts only those with a
        // lag.
        EXPECT_EQ(summary.nCount, static_cast<int>(c.lags.size()));
        EXPECT_EQ(summary.nFound, c.nFound);
        EXPECT_DOUBLE_EQ(summary.dMean, c.dMean);
        EXPECT_DOUBLE_EQ(summary.dMedian, c.dMedian);
        EXPECT_EQ(summary.nMin, c.nMin);
        EXPECT_EQ(summary.nMax, c.nMax);
        EXPECT_EQ(summary.nSpread, c.nMax - c.nMin);
    }
    // Two measurements produce a summary even with no lag found; its figures are null rather than
    // zero.
    const std::string none =
        Output(kJson, {NotFound(MeasureReason::NoClick1), NotFound(MeasureReason::NoClick1)});
    const nlohmann::json doc = nlohmann::json::parse(none);
    EXPECT_EQ(doc["summary"]["found"], 0);
    EXPECT_TRUE(doc["summary"]["mean_samples"].is_null());
    EXPECT_TRUE(doc["summary"]["mean_ms"].is_null());
    EXPECT_EQ(
        ReportTail(kText, {NotFound(MeasureReason::NoClick1), NotFound(MeasureReason::NoClick1)}),
        "found 0 of 2\n");
}

// A run stopped after any measurement (a signal, a reader gone) closes what
// it printed with the tail of what it has: every such prefix is a whole
// document of those measurements, a summary from two on.
TEST(MeasureReport, JsonWrittenAMeasurementAtATimeIsWholeWhereverItStops) {
    const std::vector<ImpulseResult> all = {Found(441), NotFound(MeasureReason::Noisy1),
                                            Found(443)};
    // nDone runs from 0, so a run stopped before its first measurement must still give a parseable
    // document with an empty array.
    for (size_t nDone = 0; nDone <= all.size(); ++nDone) {
        const std::vector<ImpulseResult> done(all.begin(), all.begin() + static_cast<long>(nDone));
        const std::string text = Output(kJson, done);
        const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << text;
        EXPECT_EQ(doc["measurements"].size(), nDone);
        EXPECT_EQ(doc.contains("summary"), nDone > 1) << text;
        // Each piece is written whole: the head opens, the tail closes.
        EXPECT_EQ(text.back(), '\n');
    }
    // The layout is the indented document's own: the shape scripts read.
    const std::string one = Output(kJson, {Found(441)});
    // Two spaces of indentation per level, as the test expects from the first measurement's
    // opening and from the closing of the array and document.
    const std::string head = "{\n  \"measurements\": [\n    {\n      \"measurement\": 1,\n";
    const std::string tail = "\n    }\n  ]\n}\n";
    EXPECT_EQ(one.substr(0, head.size()), head) << one;
    EXPECT_EQ(one.substr(one.size() - tail.size()), tail) << one;
}

// The machine formats give the same figure the same way: ms, feet and
// meters with three decimals, levels with one, in JSON as in CSV.
TEST(MeasureReport, JsonAndCsvPrintEveryFigureWithTheSamePrecision) {
    ImpulseResult r = Found(441);
    r.channel1.peak = 16384; // -6.0 dBFS exactly: the zero decimal must show
    const std::string json = ReportMeasurement(kJson, 1, r);
    const std::string csv = ReportMeasurement(kCsv, 1, r);
    // The figures are 10.000 ms, 11.317 ft and 3.450 m, input 1's peak and noise floor and input
    // 2's peak. Each search needs the figure followed by another field, so none of these may be an
    // object's last member.
    for (const char* figure : {"10.000", "11.317", "3.450", "-6.0", "0.0", "-60.0"}) {
        EXPECT_NE(json.find(std::string(": ") + figure + ",\n"), std::string::npos)
            << figure << " in " << json;
        EXPECT_NE(csv.find(std::string(",") + figure + ","), std::string::npos)
            << figure << " in " << csv;
    }
}

TEST(MeasureReport, LevelsAreRelativeToFullScale) {
    // Starts at 1.0 so that a written result of 0.0 is visible.
    double dDbfs = 1.0;
    ASSERT_TRUE(LevelDbfs(32768.0, dDbfs));
    EXPECT_DOUBLE_EQ(dDbfs, 0.0);
    // One tenth of full scale is -20 dB, since 20 * log10(0.1) = -20.
    ASSERT_TRUE(LevelDbfs(3276.8, dDbfs));
    EXPECT_NEAR(dDbfs, -20.0, 1e-9);
    // A zero or negative amplitude has no logarithm: the call reports false, and the report prints
    // "silent" or null instead of a level.
    EXPECT_FALSE(LevelDbfs(0.0, dDbfs)); // silence has no level
    EXPECT_FALSE(LevelDbfs(-1.0, dDbfs));
}

} // namespace
