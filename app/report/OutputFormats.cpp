#include "app/report/OutputFormats.h"

#include <iterator>

// Each writer is defined in its own file (report/Report<Format>.cpp).
extern const ReportWriter kTextReportWriter;
extern const ReportWriter kJsonReportWriter;
extern const ReportWriter kCsvReportWriter;

namespace {

// The first row is the default.
constexpr OutputFormat kFormats[] = {
    {"text", "", &kTextReportWriter},
    {"json", "", &kJsonReportWriter},
    {"csv", "(csv has one row per measurement and no summary)", &kCsvReportWriter},
};

// The formats the code names are held to their rows: a row moved or taken
// out fails to build rather than print the wrong format.
constexpr bool Names(MeasureFormat format, std::string_view word) {
    const auto nRow = static_cast<size_t>(format);
    return nRow < std::size(kFormats) && kFormats[nRow].word == word;
}
static_assert(Names(MeasureFormat::Text, "text") && Names(MeasureFormat::Json, "json") &&
              Names(MeasureFormat::Csv, "csv"));

} // namespace

std::span<const OutputFormat> OutputFormats() {
    return kFormats;
}

const OutputFormat* FindOutputFormat(std::string_view word) {
    for (const OutputFormat& row : kFormats) {
        if (row.word == word) {
            return &row;
        }
    }
    return nullptr;
}

const OutputFormat& OutputFormatOf(MeasureFormat format) {
    return kFormats[static_cast<size_t>(format)];
}

MeasureFormat FormatOf(const OutputFormat& row) {
    return static_cast<MeasureFormat>(&row - kFormats);
}
