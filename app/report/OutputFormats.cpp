#include "app/report/OutputFormats.h"

#include "app/report/ReportWriters.h"

namespace {

constexpr OutputFormat kFormats[] = {
    {MeasureFormat::Text, "text", "", &kTextReportWriter},
    {MeasureFormat::Json, "json", "", &kJsonReportWriter},
    {MeasureFormat::Csv, "csv", "(csv has one row per measurement and no summary)",
     &kCsvReportWriter},
};

// A value without its row, or rows out of order, would fail to build
// rather than print the wrong format.
constexpr bool RowsFollowTheEnum() {
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        if (static_cast<size_t>(kFormats[i].format) != i) {
            return false;
        }
    }
    return true;
}
static_assert(RowsFollowTheEnum(), "one row per MeasureFormat, in its order");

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
