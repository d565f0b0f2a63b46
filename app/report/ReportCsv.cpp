// CSV: a header, then one row per measurement with empty fields for what
// was not measured; no summary, so that every row reads alike.
#include "app/report/ReportFigures.h"
#include "app/report/ReportWriters.h"
#include "measure/ResultText.h"

namespace {

using namespace report;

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

std::string CsvHead(const ReportSetting& /*setting*/) {
    return kCsvHeader;
}

std::string CsvTail(const ReportSetting& /*setting*/,
                    const std::vector<ImpulseResult>& /*results*/) {
    return "";
}

} // namespace

// The row of OutputFormats.cpp points here.
extern const ReportWriter kCsvReportWriter = {CsvHead, CsvMeasurement, CsvTail};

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
