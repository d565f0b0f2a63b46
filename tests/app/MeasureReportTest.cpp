#include "app/MeasureReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

ImpulseResult Found(int32_t nLagSamples) {
    ImpulseResult r;
    r.found = true;
    r.lagSamples = nLagSamples;
    r.lagSeconds = nLagSamples / 44100.0;
    r.channel1 = {5431, 16384, 32.768, 100, true, true, false};
    r.channel2 = {4990, 32767, 0.0, 0, true, true, true};
    return r;
}

ImpulseResult NotFound(MeasureReason reason) {
    ImpulseResult r;
    r.reason = reason;
    return r;
}

TEST(MeasureReport, TextGivesTheLagInTheScreensUnitsAndEachInputsFigures) {
    ImpulseResult clipped = Found(441);
    clipped.warning = MeasureWarning::Clipping2;
    EXPECT_EQ(ReportHead(MeasureFormat::Text), "");
    EXPECT_EQ(ReportMeasurement(MeasureFormat::Text, 1, clipped),
              "1: 441 samples, 10.0 ms, 11.32 ft, 3.45 m; Input 2 (reference) clipping: turn its "
              "gain down [clipping_2]\n"
              "   input 1 (measured):  arrival at sample 5431, peak -6.0 dBFS, noise floor -60.0 "
              "dBFS\n"
              "   input 2 (reference): arrival at sample 4990, peak 0.0 dBFS, noise floor "
              "silent, clipping\n");
    EXPECT_EQ(ReportMeasurement(MeasureFormat::Text, 2, NotFound(MeasureReason::Swapped)),
              "2: no lag: Input 2 must hear the click first: swap the microphones [swapped]\n"
              "   input 1 (measured):  no arrival, peak silent, noise floor silent\n"
              "   input 2 (reference): no arrival, peak silent, noise floor silent\n");
    // One measurement has no summary.
    EXPECT_EQ(ReportTail(MeasureFormat::Text, {clipped}), "");
    EXPECT_EQ(ReportTail(MeasureFormat::Text, {clipped, NotFound(MeasureReason::NoClick1)}),
              "found 1 of 2; lag in samples: mean 441.0, median 441.0, min 441, max 441, "
              "spread 0\n");
}

TEST(MeasureReport, CsvIsAHeaderAndOneRowPerMeasurementWithEmptyFieldsForNone) {
    const std::string header = ReportHead(MeasureFormat::Csv);
    EXPECT_EQ(header, "measurement,found,reason,warning,lag_samples,lag_ms,lag_ft,lag_m,"
                      "input1_arrival,input1_peak_dbfs,input1_noise_dbfs,input1_clipping,"
                      "input2_arrival,input2_peak_dbfs,input2_noise_dbfs,input2_clipping\n");
    const std::string found = ReportMeasurement(MeasureFormat::Csv, 1, Found(441));
    const std::string none =
        ReportMeasurement(MeasureFormat::Csv, 2, NotFound(MeasureReason::NoAnalyser));
    EXPECT_EQ(found,
              "1,true,none,none,441,10.000,11.317,3.450,5431,-6.0,-60.0,false,4990,0.0,,true\n");
    EXPECT_EQ(none, "2,false,no_analyser,none,,,,,,,,false,,,,false\n");
    const auto fields = [](const std::string& line) {
        return std::count(line.begin(), line.end(), ',');
    };
    EXPECT_EQ(fields(found), fields(header));
    EXPECT_EQ(fields(none), fields(header));
    EXPECT_EQ(ReportTail(MeasureFormat::Csv, {Found(441), Found(442)}), "") << "rows only";
}

TEST(MeasureReport, JsonIsOneDocumentWithNullForWhatWasNotMeasured) {
    ImpulseResult beyond = NotFound(MeasureReason::BeyondWindow);
    beyond.longestLagSamples = 37485; // 850 ms
    EXPECT_EQ(ReportMeasurement(MeasureFormat::Json, 1, Found(441)), "") << "printed at the end";
    const std::string text = ReportTail(MeasureFormat::Json, {Found(441), beyond, Found(444)});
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
    EXPECT_DOUBLE_EQ(summary["mean_samples"].get<double>(), 442.5);
    EXPECT_DOUBLE_EQ(summary["median_samples"].get<double>(), 442.5);
    EXPECT_EQ(summary["min_samples"], 441);
    EXPECT_EQ(summary["max_samples"], 444);
    EXPECT_EQ(summary["spread_samples"], 3);
    // One measurement: no summary.
    const nlohmann::json single = nlohmann::json::parse(ReportTail(MeasureFormat::Json, {beyond}));
    EXPECT_FALSE(single.contains("summary"));
}

TEST(MeasureReport, TheSummaryCountsOnlyFoundLags) {
    struct Case {
        std::vector<int32_t> lags; // -1: not found
        int nFound;
        double dMean, dMedian;
        int32_t nMin, nMax;
    };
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
        EXPECT_EQ(summary.nCount, static_cast<int>(c.lags.size()));
        EXPECT_EQ(summary.nFound, c.nFound);
        EXPECT_DOUBLE_EQ(summary.dMean, c.dMean);
        EXPECT_DOUBLE_EQ(summary.dMedian, c.dMedian);
        EXPECT_EQ(summary.nMin, c.nMin);
        EXPECT_EQ(summary.nMax, c.nMax);
        EXPECT_EQ(summary.nSpread, c.nMax - c.nMin);
    }
    const std::string none = ReportTail(MeasureFormat::Json, {NotFound(MeasureReason::NoClick1),
                                                              NotFound(MeasureReason::NoClick1)});
    const nlohmann::json doc = nlohmann::json::parse(none);
    EXPECT_EQ(doc["summary"]["found"], 0);
    EXPECT_TRUE(doc["summary"]["mean_samples"].is_null());
    EXPECT_EQ(ReportTail(MeasureFormat::Text,
                         {NotFound(MeasureReason::NoClick1), NotFound(MeasureReason::NoClick1)}),
              "found 0 of 2\n");
}

TEST(MeasureReport, LevelsAreRelativeToFullScale) {
    double dDbfs = 1.0;
    ASSERT_TRUE(LevelDbfs(32768.0, dDbfs));
    EXPECT_DOUBLE_EQ(dDbfs, 0.0);
    ASSERT_TRUE(LevelDbfs(3276.8, dDbfs));
    EXPECT_NEAR(dDbfs, -20.0, 1e-9);
    EXPECT_FALSE(LevelDbfs(0.0, dDbfs)); // silence has no level
    EXPECT_FALSE(LevelDbfs(-1.0, dDbfs));
}

} // namespace
