#include "app/MeasureReport.h"

#include "measure/LagText.h"
#include "measure/ResultText.h"
#include "measure/TextCatalog.h"
#include "platform/text/Quote.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace {

constexpr double kFullScale = 32768.0;
constexpr double kSamplesPerMs = kResultSampleRate / 1000.0;
// The machine formats' precision, the same in JSON and CSV.
constexpr int kLagDecimals = kMachinePrecision.nMilliseconds; // the summary's ms
constexpr int kLevelDecimals = 1;                             // dBFS
constexpr int kSummaryDecimals = 1; // the summary's mean and median in samples

// Every figure is rounded as the lag is, "10.000" and never "-0.0".
std::string Fixed(double dValue, int nDecimals) {
    return FixedFigure(dValue, nDecimals);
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

// --- text ---

// A level as the text gives it: "-6.0 dBFS", or "silent".
std::string LevelText(double dAmplitude) {
    const std::optional<double> level = Level(dAmplitude);
    return level ? FillText(TextId::ReportLevel, {Fixed(*level, kLevelDecimals)})
                 : std::string(UserText(TextId::ReportSilent));
}

// How many characters a UTF-8 text shows, for aligning the inputs' names.
size_t Columns(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string ChannelText(TextId name, const ChannelFigures& figures) {
    // The two names end in one column, whatever the language makes them.
    const std::string_view one = UserText(TextId::ReportInput1);
    const std::string_view two = UserText(TextId::ReportInput2);
    const std::string_view own = UserText(name);
    const size_t nWidth = std::max(Columns(one), Columns(two));
    std::string line = "   " + std::string(own) + std::string(nWidth - Columns(own) + 1, ' ');
    line += figures.arrival > 0 ? FillText(TextId::ReportArrival, {std::to_string(figures.arrival)})
                                : std::string(UserText(TextId::ReportNoArrival));
    line += ", " + FillText(TextId::ReportPeak, {LevelText(figures.peak)});
    line += ", " + FillText(TextId::ReportNoiseFloor, {LevelText(figures.noiseRms)});
    if (figures.clipped) {
        line += std::string(", ") + UserText(TextId::ReportClipping);
    }
    return line + "\n";
}

std::string TextMeasurement(int nNumber, const ImpulseResult& result,
                            const std::string& windowFile) {
    const std::string number = std::to_string(nNumber);
    const std::string why = ReasonText(result);
    std::string line;
    if (result.found) {
        line = FillText(TextId::ReportLag,
                        {number, std::to_string(result.lagSamples), LagLine(result.lagSeconds)});
        if (result.warning != MeasureWarning::None) {
            line += FillText(TextId::ReportWarning, {why, WarningWord(result.warning)});
        }
    } else {
        line = FillText(TextId::ReportNoLag, {number, why.empty() ? StatusText(result) : why,
                                              ReasonWord(result.reason)});
    }
    line += "\n" + ChannelText(TextId::ReportInput1, result.channel1) +
            ChannelText(TextId::ReportInput2, result.channel2);
    return windowFile.empty()
               ? line
               : line + "   " + FillText(TextId::ReportWindowSaved, {windowFile}) + "\n";
}

std::string TextSummary(const LagSummary& summary) {
    std::string line = FillText(TextId::ReportFoundOf,
                                {std::to_string(summary.nFound), std::to_string(summary.nCount)});
    if (summary.nFound == 0) {
        return line + "\n";
    }
    line += "; " +
            FillText(TextId::ReportSummarySamples,
                     {Fixed(summary.dMean, kSummaryDecimals),
                      Fixed(summary.dMedian, kSummaryDecimals), std::to_string(summary.nMin),
                      std::to_string(summary.nMax), std::to_string(summary.nSpread)}) +
            "\n";
    const auto ms = [](double dSamples) { return Fixed(dSamples / kSamplesPerMs, kLagDecimals); };
    return line +
           FillText(TextId::ReportSummaryMs,
                    {ms(summary.dMean), ms(summary.dMedian), ms(summary.nMin), ms(summary.nMax),
                     ms(summary.nSpread)}) +
           "\n";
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
        const LagFigures lag = FormatLag(result.lagSeconds, kMachinePrecision);
        row += std::to_string(result.lagSamples) + "," + lag.milliseconds + "," + lag.feet + "," +
               lag.meters + ",";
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
    // JSON text: the figure as the machine formats round it, or null.
    const LagFigures figures = FormatLag(result.lagSeconds, kMachinePrecision);
    const auto lag = [&](const std::string& figure) {
        return result.found ? figure : std::string("null");
    };
    JsonObject entry = {
        Leaf("measurement", std::to_string(nNumber)),
        Leaf("found", JsonBool(result.found)),
        Leaf("reason", JsonString(ReasonWord(result.reason))),
        Leaf("warning", JsonString(WarningWord(result.warning))),
        Leaf("text", JsonString(ReasonText(result))),
        Leaf("lag_samples", result.found ? std::to_string(result.lagSamples) : "null"),
        Leaf("lag_ms", lag(figures.milliseconds)),
        Leaf("lag_ft", lag(figures.feet)),
        Leaf("lag_m", lag(figures.meters)),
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
        return FillText(TextId::ReportDevices,
                        {PrintablePath(setting.inputDevice), PrintablePath(setting.outputDevice)}) +
               "\n";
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
