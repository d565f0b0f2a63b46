// JSON: one document, {"measurements": [...]} with a "summary" after more
// than one, written a measurement at a time so that it is whole wherever
// the run stops.
#include "app/report/ReportFigures.h"
#include "app/report/ReportWriters.h"
#include "measure/ResultText.h"

#include <nlohmann/json.hpp>

namespace {

using namespace report;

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

std::string JsonTail(const ReportSetting& /*setting*/, const std::vector<ImpulseResult>& results) {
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

std::string JsonHead(const ReportSetting& /*setting*/) {
    return "{\n  \"measurements\": [\n";
}

std::string JsonEntry(const ReportSetting& setting, int nNumber, const ImpulseResult& result,
                      const std::string& windowFile) {
    // The comma that separates it from the one before comes first, so
    // that the tail can close the array after any entry.
    return (nNumber > 1 ? ",\n" : "") + std::string(2 * kEntryDepth, ' ') +
           Dump(JsonMeasurement(setting, nNumber, result, windowFile), kEntryDepth);
}

} // namespace

// The row of OutputFormats.cpp points here.
extern const ReportWriter kJsonReportWriter = {JsonHead, JsonEntry, JsonTail};

std::string JsonEntryDocument(const ReportSetting& setting, int nNumber,
                              const ImpulseResult& result, const std::string& windowFile) {
    return Dump(JsonMeasurement(setting, nNumber, result, windowFile), 0) + "\n";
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
