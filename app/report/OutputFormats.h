// The formats `tarvo --measure` can print, one row each: the word that
// --format takes, what --help adds about it, and its writer. Parsing,
// the error for an unknown word, --help's line and the report itself all
// read this table, so that a format is its row and its own file (the
// writer, defined there and declared beside its row).
#pragma once

#include "measure/ImpulseResult.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// A format is its row's place in the table. The rows that code and its
// tests name have a name here, each held to its row's word; any other
// format is known by its place alone and needs no name.
enum class MeasureFormat : unsigned char { Text, Json, Csv };

// How the run is reported: its format and the devices it measures with.
struct ReportSetting {
    MeasureFormat format = MeasureFormat::Text;
    std::string inputDevice; // as DescribeDevices names it
    std::string outputDevice;
};

// A format's writer: what it prints before the first measurement, after
// each (nNumber counts from 1; windowFile names the saved window, empty when
// none was saved) and after the last. Each piece is complete when written,
// so that a run stopped between two measurements ends with a whole document.
struct ReportWriter {
    std::string (*head)(const ReportSetting& setting);
    std::string (*entry)(const ReportSetting& setting, int nNumber, const ImpulseResult& result,
                         const std::string& windowFile);
    std::string (*tail)(const ReportSetting& setting, const std::vector<ImpulseResult>& results);
};

struct OutputFormat {
    std::string_view word; // as --format takes it
    std::string_view note; // what --help says of it besides its word; may be empty
    const ReportWriter* pWriter;
};

std::span<const OutputFormat> OutputFormats();
// The row of a word --format was given; null for none.
const OutputFormat* FindOutputFormat(std::string_view word);
const OutputFormat& OutputFormatOf(MeasureFormat format);
// The format a row of OutputFormats() is.
MeasureFormat FormatOf(const OutputFormat& row);
