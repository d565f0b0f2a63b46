#include "app/MeasureReport.h"

#include "measure/LagText.h"
#include "measure/ResultText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

constexpr double kFullScale = 32768.0;

double Rounded(double dValue, int nDecimals) {
    const double dScale = std::pow(10.0, nDecimals);
    return std::round(dValue * dScale) / dScale;
}

// An amplitude's level in dBFS to a tenth of a dB, none for silence; a level
// just under full scale is 0.0, not -0.0.
std::optional<double> LevelTenths(double dAmplitude) {
    double dDbfs = 0.0;
    if (!LevelDbfs(dAmplitude, dDbfs)) {
        return std::nullopt;
    }
    return Rounded(dDbfs, 1) + 0.0;
}

std::string Printf(const char* pszFormat, double dValue) {
    char buffer[48];
    const int n = std::snprintf(buffer, sizeof buffer, pszFormat, dValue);
    return n > 0 ? std::string(buffer) : std::string();
}

// --- text ---

std::string LevelText(double dAmplitude, const char* pszNone) {
    const std::optional<double> level = LevelTenths(dAmplitude);
    return level ? Printf("%.1f dBFS", *level) : pszNone;
}

std::string ChannelText(const char* pszName, const ChannelFigures& figures) {
    std::string line = std::string("   ") + pszName + " ";
    line +=
        figures.arrival > 0 ? "arrival at sample " + std::to_string(figures.arrival) : "no arrival";
    line += ", peak " + LevelText(figures.peak, "silent");
    line += ", noise floor " + LevelText(figures.noiseRms, "silent");
    return line + (figures.clipped ? ", clipping\n" : "\n");
}

std::string TextMeasurement(int nNumber, const ImpulseResult& result) {
    std::string line = std::to_string(nNumber) + ": ";
    const std::string why = ReasonText(result);
    if (result.found) {
        line += std::to_string(result.lagSamples) + " samples, " + LagLine(result.lagSeconds);
        if (result.warning != MeasureWarning::None) {
            line += "; " + why + " [" + WarningWord(result.warning) + "]";
        }
    } else {
        line += std::string("no lag: ") + (why.empty() ? StatusText(result) : why) + " [" +
                ReasonWord(result.reason) + "]";
    }
    return line + "\n" + ChannelText("input 1 (measured): ", result.channel1) +
           ChannelText("input 2 (reference):", result.channel2);
}

std::string TextSummary(const LagSummary& summary) {
    std::string line =
        "found " + std::to_string(summary.nFound) + " of " + std::to_string(summary.nCount);
    if (summary.nFound > 0) {
        line += "; lag in samples: mean " + Printf("%.1f", summary.dMean) + ", median " +
                Printf("%.1f", summary.dMedian) + ", min " + std::to_string(summary.nMin) +
                ", max " + std::to_string(summary.nMax) + ", spread " +
                std::to_string(summary.nSpread);
    }
    return line + "\n";
}

// --- CSV ---

constexpr const char* kCsvHeader =
    "measurement,found,reason,warning,lag_samples,lag_ms,lag_ft,lag_m,"
    "input1_arrival,input1_peak_dbfs,input1_noise_dbfs,input1_clipping,"
    "input2_arrival,input2_peak_dbfs,input2_noise_dbfs,input2_clipping\n";

std::string CsvLevel(double dAmplitude) {
    const std::optional<double> level = LevelTenths(dAmplitude);
    return level ? Printf("%.1f", *level) : std::string();
}

std::string CsvChannel(const ChannelFigures& figures) {
    return (figures.arrival > 0 ? std::to_string(figures.arrival) : std::string()) + "," +
           CsvLevel(figures.peak) + "," + CsvLevel(figures.noiseRms) + "," +
           (figures.clipped ? "true" : "false");
}

// Every field is a number, a boolean or one of the fixed words, none of
// which holds a comma or a quote: no field needs quoting.
std::string CsvMeasurement(int nNumber, const ImpulseResult& result) {
    std::string row = std::to_string(nNumber) + "," + (result.found ? "true" : "false") + "," +
                      ReasonWord(result.reason) + "," + WarningWord(result.warning) + ",";
    if (result.found) {
        row += std::to_string(result.lagSamples) + "," +
               Printf("%.3f", result.lagSeconds * 1000.0) + "," +
               Printf("%.3f", LagFeet(result.lagSeconds)) + "," +
               Printf("%.3f", LagMeters(result.lagSeconds)) + ",";
    } else {
        row += ",,,,";
    }
    return row + CsvChannel(result.channel1) + "," + CsvChannel(result.channel2) + "\n";
}

// --- JSON ---

nlohmann::ordered_json JsonLevel(double dAmplitude) {
    const std::optional<double> level = LevelTenths(dAmplitude);
    return level ? nlohmann::ordered_json(*level) : nlohmann::ordered_json();
}

nlohmann::ordered_json JsonChannel(const char* pszRole, const ChannelFigures& figures) {
    return {{"role", pszRole},
            {"arrival_sample", figures.arrival > 0 ? nlohmann::ordered_json(figures.arrival)
                                                   : nlohmann::ordered_json()},
            {"peak_dbfs", JsonLevel(figures.peak)},
            {"noise_floor_dbfs", JsonLevel(figures.noiseRms)},
            {"clipping", figures.clipped}};
}

nlohmann::ordered_json JsonMeasurement(int nNumber, const ImpulseResult& result) {
    const auto orNull = [&](double dValue) {
        return result.found ? nlohmann::ordered_json(Rounded(dValue, 3)) : nlohmann::ordered_json();
    };
    return {{"measurement", nNumber},
            {"found", result.found},
            {"reason", ReasonWord(result.reason)},
            {"warning", WarningWord(result.warning)},
            {"text", ReasonText(result)},
            {"lag_samples",
             result.found ? nlohmann::ordered_json(result.lagSamples) : nlohmann::ordered_json()},
            {"lag_ms", orNull(result.lagSeconds * 1000.0)},
            {"lag_ft", orNull(LagFeet(result.lagSeconds))},
            {"lag_m", orNull(LagMeters(result.lagSeconds))},
            {"input1", JsonChannel("measured", result.channel1)},
            {"input2", JsonChannel("reference", result.channel2)}};
}

nlohmann::ordered_json JsonSummary(const LagSummary& summary) {
    const bool bAny = summary.nFound > 0;
    const auto orNull = [&](auto value) {
        return bAny ? nlohmann::ordered_json(value) : nlohmann::ordered_json();
    };
    return {{"count", summary.nCount},
            {"found", summary.nFound},
            {"mean_samples", orNull(Rounded(summary.dMean, 3))},
            {"median_samples", orNull(summary.dMedian)},
            {"min_samples", orNull(summary.nMin)},
            {"max_samples", orNull(summary.nMax)},
            {"spread_samples", orNull(summary.nSpread)}};
}

std::string JsonReport(const std::vector<ImpulseResult>& results) {
    nlohmann::ordered_json measurements = nlohmann::ordered_json::array();
    for (size_t i = 0; i < results.size(); ++i) {
        measurements.push_back(JsonMeasurement(static_cast<int>(i + 1), results[i]));
    }
    nlohmann::ordered_json document = {{"measurements", std::move(measurements)}};
    if (results.size() > 1) {
        document["summary"] = JsonSummary(SummariseLags(results));
    }
    // A byte that is not UTF-8 is replaced: the alternative is an exception.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace

LagSummary SummariseLags(const std::vector<ImpulseResult>& results) {
    LagSummary summary;
    summary.nCount = static_cast<int>(results.size());
    std::vector<int32_t> lags;
    for (const ImpulseResult& result : results) {
        if (result.found) {
            lags.push_back(result.lagSamples);
        }
    }
    summary.nFound = static_cast<int>(lags.size());
    if (lags.empty()) {
        return summary;
    }
    std::sort(lags.begin(), lags.end());
    double dSum = 0.0;
    for (int32_t nLag : lags) {
        dSum += nLag;
    }
    const size_t nMiddle = lags.size() / 2;
    summary.dMean = dSum / static_cast<double>(lags.size());
    summary.dMedian =
        lags.size() % 2 == 1
            ? lags[nMiddle]
            : (static_cast<double>(lags[nMiddle - 1]) + static_cast<double>(lags[nMiddle])) / 2.0;
    summary.nMin = lags.front();
    summary.nMax = lags.back();
    summary.nSpread = summary.nMax - summary.nMin;
    return summary;
}

bool LevelDbfs(double dAmplitude, double& dDbfs) {
    if (!(dAmplitude > 0.0)) {
        return false;
    }
    dDbfs = 20.0 * std::log10(dAmplitude / kFullScale);
    return true;
}

std::string ReportHead(MeasureFormat format) {
    return format == MeasureFormat::Csv ? kCsvHeader : "";
}

std::string ReportMeasurement(MeasureFormat format, int nNumber, const ImpulseResult& result) {
    switch (format) {
    case MeasureFormat::Text:
        return TextMeasurement(nNumber, result);
    case MeasureFormat::Csv:
        return CsvMeasurement(nNumber, result);
    case MeasureFormat::Json:
        return ""; // one document at the end
    }
    return "";
}

std::string ReportTail(MeasureFormat format, const std::vector<ImpulseResult>& results) {
    switch (format) {
    case MeasureFormat::Text:
        return results.size() > 1 ? TextSummary(SummariseLags(results)) : "";
    case MeasureFormat::Csv:
        return "";
    case MeasureFormat::Json:
        return JsonReport(results);
    }
    return "";
}
