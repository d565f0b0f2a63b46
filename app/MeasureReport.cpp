#include "app/MeasureReport.h"

#include "measure/LagText.h"
#include "measure/ResultText.h"
#include "platform/text/Quote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

constexpr double kFullScale = 32768.0;
constexpr double kSamplesPerMs = 44.1;
// The machine formats' precision, the same in JSON and CSV.
constexpr int kLagDecimals = 3;     // ms, feet, meters
constexpr int kLevelDecimals = 1;   // dBFS
constexpr int kSummaryDecimals = 1; // the summary's mean and median in samples

double Rounded(double dValue, int nDecimals) {
    const double dScale = std::pow(10.0, nDecimals);
    return std::round(dValue * dScale) / dScale + 0.0; // never -0.0
}

// The value with exactly nDecimals decimals ("10.000").
std::string Fixed(double dValue, int nDecimals) {
    char buffer[48];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%.*f", nDecimals, Rounded(dValue, nDecimals));
    return n > 0 ? std::string(buffer) : std::string();
}

// An amplitude's level in dBFS, none for silence.
std::optional<double> Level(double dAmplitude) {
    double dDbfs = 0.0;
    if (!LevelDbfs(dAmplitude, dDbfs)) {
        return std::nullopt;
    }
    return dDbfs;
}

std::string LevelFixed(double dAmplitude, const std::string& none) {
    const std::optional<double> level = Level(dAmplitude);
    return level ? Fixed(*level, kLevelDecimals) : none;
}

double LagMs(double dLagSeconds) {
    return dLagSeconds * 1000.0;
}

// --- text ---

std::string ChannelText(const char* pszName, const ChannelFigures& figures) {
    std::string line = std::string("   ") + pszName + " ";
    line +=
        figures.arrival > 0 ? "arrival at sample " + std::to_string(figures.arrival) : "no arrival";
    line += ", peak " + LevelFixed(figures.peak, "silent") + (Level(figures.peak) ? " dBFS" : "");
    line += ", noise floor " + LevelFixed(figures.noiseRms, "silent") +
            (Level(figures.noiseRms) ? " dBFS" : "");
    return line + (figures.clipped ? ", clipping\n" : "\n");
}

std::string TextMeasurement(int nNumber, const ImpulseResult& result,
                            const std::string& windowFile) {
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
    line += "\n" + ChannelText("input 1 (measured): ", result.channel1) +
            ChannelText("input 2 (reference):", result.channel2);
    return windowFile.empty() ? line : line + "   window saved as " + windowFile + "\n";
}

std::string TextSummary(const LagSummary& summary) {
    std::string line =
        "found " + std::to_string(summary.nFound) + " of " + std::to_string(summary.nCount);
    if (summary.nFound == 0) {
        return line + "\n";
    }
    line += "; lag in samples: mean " + Fixed(summary.dMean, kSummaryDecimals) + ", median " +
            Fixed(summary.dMedian, kSummaryDecimals) + ", min " + std::to_string(summary.nMin) +
            ", max " + std::to_string(summary.nMax) + ", spread " +
            std::to_string(summary.nSpread) + "\n";
    const auto ms = [](double dSamples) { return Fixed(dSamples / kSamplesPerMs, kLagDecimals); };
    return line + "lag in ms: mean " + ms(summary.dMean) + ", median " + ms(summary.dMedian) +
           ", min " + ms(summary.nMin) + ", max " + ms(summary.nMax) + ", spread " +
           ms(summary.nSpread) + "\n";
}

// --- CSV ---

constexpr const char* kCsvHeader =
    "measurement,found,reason,warning,lag_samples,lag_ms,lag_ft,lag_m,"
    "input1_arrival,input1_peak_dbfs,input1_noise_dbfs,input1_clipping,"
    "input2_arrival,input2_peak_dbfs,input2_noise_dbfs,input2_clipping,"
    "input_device,output_device,window_file\n";

// A field as RFC 4180 has it: quoted, with its quotes doubled, when it
// holds a separator, a quote or a line break. Only the device names and the
// file name can.
std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (const char c : value) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

std::string CsvChannel(const ChannelFigures& figures) {
    return (figures.arrival > 0 ? std::to_string(figures.arrival) : std::string()) + "," +
           LevelFixed(figures.peak, "") + "," + LevelFixed(figures.noiseRms, "") + "," +
           (figures.clipped ? "true" : "false");
}

std::string CsvMeasurement(const ReportSetting& setting, int nNumber, const ImpulseResult& result,
                           const std::string& windowFile) {
    std::string row = std::to_string(nNumber) + "," + (result.found ? "true" : "false") + "," +
                      ReasonWord(result.reason) + "," + WarningWord(result.warning) + ",";
    if (result.found) {
        row += std::to_string(result.lagSamples) + "," +
               Fixed(LagMs(result.lagSeconds), kLagDecimals) + "," +
               Fixed(LagFeet(result.lagSeconds), kLagDecimals) + "," +
               Fixed(LagMeters(result.lagSeconds), kLagDecimals) + ",";
    } else {
        row += ",,,,";
    }
    return row + CsvChannel(result.channel1) + "," + CsvChannel(result.channel2) + "," +
           CsvField(setting.inputDevice) + "," + CsvField(setting.outputDevice) + "," +
           CsvField(windowFile) + "\n";
}

// --- JSON ---

// An object's members in order, each a value already in JSON or an object.
// Written by hand rather than dumped whole, so that numbers keep their
// fixed decimals and the document can be written a measurement at a time.
struct JsonField {
    std::string key;
    std::string value;             // JSON text, for a leaf
    std::vector<JsonField> object; // the members, for an object
    bool bObject = false;
};
using JsonObject = std::vector<JsonField>;

JsonField Leaf(std::string key, std::string value) {
    return {std::move(key), std::move(value), {}, false};
}

JsonField Object(std::string key, JsonObject members) {
    return {std::move(key), {}, std::move(members), true};
}

std::string JsonString(const std::string& text) {
    // A byte that is not UTF-8 is replaced: the alternative is an exception.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonNumber(std::optional<double> value, int nDecimals) {
    return value ? Fixed(*value, nDecimals) : "null";
}

const char* JsonBool(bool b) {
    return b ? "true" : "false";
}

// The object as an indented document prints it at nDepth (2 spaces a level).
std::string Dump(const JsonObject& object, int nDepth) {
    if (object.empty()) {
        return "{}";
    }
    const std::string indent(static_cast<size_t>(2 * (nDepth + 1)), ' ');
    std::string text = "{\n";
    for (size_t i = 0; i < object.size(); ++i) {
        const JsonField& field = object[i];
        text += indent + JsonString(field.key) + ": " +
                (field.bObject ? Dump(field.object, nDepth + 1) : field.value) +
                (i + 1 < object.size() ? ",\n" : "\n");
    }
    return text + std::string(static_cast<size_t>(2 * nDepth), ' ') + "}";
}

JsonObject JsonChannel(const char* pszRole, const ChannelFigures& figures) {
    return {Leaf("role", JsonString(pszRole)),
            Leaf("arrival_sample",
                 figures.arrival > 0 ? std::to_string(figures.arrival) : std::string("null")),
            Leaf("peak_dbfs", JsonNumber(Level(figures.peak), kLevelDecimals)),
            Leaf("noise_floor_dbfs", JsonNumber(Level(figures.noiseRms), kLevelDecimals)),
            Leaf("clipping", JsonBool(figures.clipped))};
}

JsonObject JsonMeasurement(const ReportSetting& setting, int nNumber, const ImpulseResult& result,
                           const std::string& windowFile) {
    const auto lag = [&](double dValue) {
        return JsonNumber(result.found ? std::optional<double>(dValue) : std::nullopt,
                          kLagDecimals);
    };
    JsonObject entry = {
        Leaf("measurement", std::to_string(nNumber)),
        Leaf("found", JsonBool(result.found)),
        Leaf("reason", JsonString(ReasonWord(result.reason))),
        Leaf("warning", JsonString(WarningWord(result.warning))),
        Leaf("text", JsonString(ReasonText(result))),
        Leaf("lag_samples", result.found ? std::to_string(result.lagSamples) : "null"),
        Leaf("lag_ms", lag(LagMs(result.lagSeconds))),
        Leaf("lag_ft", lag(LagFeet(result.lagSeconds))),
        Leaf("lag_m", lag(LagMeters(result.lagSeconds))),
        Leaf("input_device", JsonString(setting.inputDevice)),
        Leaf("output_device", JsonString(setting.outputDevice))};
    if (!windowFile.empty()) {
        entry.push_back(Leaf("window_file", JsonString(windowFile)));
    }
    entry.push_back(Object("input1", JsonChannel("measured", result.channel1)));
    entry.push_back(Object("input2", JsonChannel("reference", result.channel2)));
    return entry;
}

JsonObject JsonSummary(const LagSummary& summary) {
    const bool bAny = summary.nFound > 0;
    const auto samples = [&](double dValue, int nDecimals) {
        return JsonNumber(bAny ? std::optional<double>(dValue) : std::nullopt, nDecimals);
    };
    const auto ms = [&](double dSamples) {
        return samples(dSamples / kSamplesPerMs, kLagDecimals);
    };
    return {Leaf("count", std::to_string(summary.nCount)),
            Leaf("found", std::to_string(summary.nFound)),
            Leaf("mean_samples", samples(summary.dMean, kSummaryDecimals)),
            Leaf("median_samples", samples(summary.dMedian, kSummaryDecimals)),
            Leaf("min_samples", samples(summary.nMin, 0)),
            Leaf("max_samples", samples(summary.nMax, 0)),
            Leaf("spread_samples", samples(summary.nSpread, 0)),
            Leaf("mean_ms", ms(summary.dMean)),
            Leaf("median_ms", ms(summary.dMedian)),
            Leaf("min_ms", ms(summary.nMin)),
            Leaf("max_ms", ms(summary.nMax)),
            Leaf("spread_ms", ms(summary.nSpread))};
}

// The document's entries sit in the "measurements" array, two levels down.
constexpr int kEntryDepth = 2;

std::string JsonTail(const std::vector<ImpulseResult>& results) {
    std::string text = results.empty() ? "  ]" : "\n  ]";
    if (results.size() > 1) {
        text += ",\n  \"summary\": " + Dump(JsonSummary(SummariseLags(results)), 1);
    }
    return text + "\n}\n";
}

void FieldNames(const JsonObject& object, const std::string& prefix,
                std::vector<std::string>& names) {
    for (const JsonField& field : object) {
        if (field.bObject) {
            FieldNames(field.object, prefix + field.key + ".", names);
        } else {
            names.push_back(prefix + field.key);
        }
    }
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

std::string ReportHead(const ReportSetting& setting) {
    switch (setting.format) {
    case MeasureFormat::Text:
        // A name from the environment may hold a line break: it stays one line.
        return "input: " + PrintablePath(setting.inputDevice) +
               "; output: " + PrintablePath(setting.outputDevice) + "\n";
    case MeasureFormat::Csv:
        return kCsvHeader;
    case MeasureFormat::Json:
        return "{\n  \"measurements\": [\n";
    }
    return "";
}

std::string ReportMeasurement(const ReportSetting& setting, int nNumber,
                              const ImpulseResult& result, const std::string& windowFile) {
    switch (setting.format) {
    case MeasureFormat::Text:
        return TextMeasurement(nNumber, result, windowFile);
    case MeasureFormat::Csv:
        return CsvMeasurement(setting, nNumber, result, windowFile);
    case MeasureFormat::Json:
        // The comma that separates it from the one before comes first, so
        // that the tail can close the array after any entry.
        return (nNumber > 1 ? ",\n" : "") + std::string(2 * kEntryDepth, ' ') +
               Dump(JsonMeasurement(setting, nNumber, result, windowFile), kEntryDepth);
    }
    return "";
}

std::string ReportTail(const ReportSetting& setting, const std::vector<ImpulseResult>& results) {
    switch (setting.format) {
    case MeasureFormat::Text:
        return results.size() > 1 ? TextSummary(SummariseLags(results)) : "";
    case MeasureFormat::Csv:
        return "";
    case MeasureFormat::Json:
        return JsonTail(results);
    }
    return "";
}

std::string JsonEntryDocument(const ReportSetting& setting, int nNumber,
                              const ImpulseResult& result, const std::string& windowFile) {
    return Dump(JsonMeasurement(setting, nNumber, result, windowFile), 0) + "\n";
}

std::vector<std::string> CsvColumns() {
    std::vector<std::string> columns;
    std::string header = kCsvHeader;
    header.pop_back(); // the line's end
    size_t nStart = 0;
    for (size_t nComma = header.find(','); nComma != std::string::npos;
         nStart = nComma + 1, nComma = header.find(',', nStart)) {
        columns.push_back(header.substr(nStart, nComma - nStart));
    }
    columns.push_back(header.substr(nStart));
    return columns;
}

std::vector<std::string> JsonEntryFields() {
    std::vector<std::string> names;
    FieldNames(JsonMeasurement(ReportSetting{}, 1, ImpulseResult{}, "window.wav"), "", names);
    return names;
}

std::vector<std::string> JsonSummaryFields() {
    std::vector<std::string> names;
    FieldNames(JsonSummary(LagSummary{}), "", names);
    return names;
}
