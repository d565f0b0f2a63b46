// The report dispatched through the format table: each format's writer
// lives in its own file under report/.
#include "app/MeasureReport.h"

namespace {

const ReportWriter& WriterOf(const ReportSetting& setting) {
    return *OutputFormatOf(setting.format).pWriter;
}

} // namespace

std::string ReportHead(const ReportSetting& setting) {
    return WriterOf(setting).head(setting);
}

std::string ReportMeasurement(const ReportSetting& setting, int nNumber,
                              const ImpulseResult& result, const std::string& windowFile) {
    return WriterOf(setting).entry(setting, nNumber, result, windowFile);
}

std::string ReportTail(const ReportSetting& setting, const std::vector<ImpulseResult>& results) {
    return WriterOf(setting).tail(setting, results);
}
